// Writing a project package: everything is checked and every source opened before a byte is
// written; the archive is built in a temporary file beside the target and moved onto it only when
// complete and verified, so an export leaves either a whole package or the target as it was.
#pragma once

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "packages/package_format.h"
#include "packages/package_jobs.h"
#include "result.h"

namespace lq {

struct PackageExportRequest {
  std::string target;
  std::string kind;  // "complete" or "project-only"
  std::string project_json;
  std::vector<PackageAsset> assets;
  std::vector<std::string> font_ids;
  std::vector<std::string> protected_paths;
  bool no_overwrite = false;
};

// Fails with the sentence that ended the export.
Result<void> pack_package(const PackageExportRequest& request,
                          const std::filesystem::path& fonts_folder,
                          const std::atomic<bool>& canceled, ProgressSend progress);

}  // namespace lq
