// Reading a project package into a new folder of the import root. The whole archive is checked
// before anything is written (manifest, names, sizes, types, the full list of entries, and that no
// two entries land on one file); then each media entry is copied with its SHA-256 checked against
// the manifest. Nothing in the package names a place on disk: every file lands inside the folder,
// and the folder goes again when the import fails.
#pragma once

#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "packages/package_jobs.h"
#include "result.h"

namespace lq {

struct ImportResult {
  std::string project_json;  // the package's project text, unchanged
  std::string kind;
  std::map<std::string, std::string> paths;  // entry name -> unpacked file
  std::string directory;                     // the import folder
};

void to_json(nlohmann::json& json, const ImportResult& result);

Result<ImportResult> unpack_package(const std::filesystem::path& package,
                                    const std::filesystem::path& import_root,
                                    const std::atomic<bool>& canceled, ProgressSend progress);

}  // namespace lq
