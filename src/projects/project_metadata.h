// The core's list of projects for the projects home: each "<id>.json" of the projects folder is
// read only as far as its summary keys (the keys before "transcript"), on up to 4 threads, and
// listed as
// {"fileId", "meta"}. A file that is no JSON this system reads (the same rule as the tool server's:
// no byte-order mark, no number past the range of a double, at most 128 levels deep) is listed as
// {"fileId", "error"} with the reason, so that the home screen can say why it does not open; other
// files that cannot be used are left out with a warning. Nothing is written.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "result.h"

namespace lq {

// Receives each warning line ("[project-metadata] ..."); it may be called from worker threads.
using MetadataWarn = std::function<void(std::string_view)>;

// One listed project: the id from the file name and the summary keys found in the file, each with
// its JSON value as stored; or, for an unreadable file, why it cannot be read.
struct ProjectMetadata {
  std::string file_id;
  nlohmann::json meta;  // object; keys in name order
  std::optional<std::string> error;
};

nlohmann::json to_json(const ProjectMetadata& entry);

// How a scan reads its files: all on the calling thread, or one worker per chunk of consecutive
// files (chunk sizes in file order).
struct MetadataReadPlan {
  bool on_workers = false;
  std::vector<std::size_t> chunks;
};

// From 32 files and 2 processors on, min(processors, 4) workers share the files in chunks of
// ceil(files / workers); otherwise one pass on the calling thread.
MetadataReadPlan metadata_read_plan(std::size_t files, unsigned processors);

// Reads one project file's summary, or why it is unreadable; nothing when the file is left out
// (the reason was warned).
std::optional<ProjectMetadata> read_project_metadata(const std::filesystem::path& path,
                                                     const std::string& file_id,
                                                     const MetadataWarn& warn);

// Lists `folder` and reads every project file in it, in the folder's enumeration order. A missing
// folder is the empty list; a folder that cannot be listed fails with the system's error text.
// `processors` is the count the system reports (0 when unknown).
Result<std::vector<ProjectMetadata>> scan_projects_folder(const std::filesystem::path& folder,
                                                          unsigned processors,
                                                          const MetadataWarn& warn);

}  // namespace lq
