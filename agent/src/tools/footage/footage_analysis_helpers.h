// The small steps the footage tools are built from: one element of a "files" or "sourceIds"
// argument resolved to a clip record, the lists of them, and the facts of one footage file (size,
// picture, duration and capture time).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "common/json_text.h"
#include "media/footage_folder.h"
#include "result.h"

namespace lq::agent {

// One element of "files": a text resolved by footage_file_entry, else "files are plain file names".
Result<Json> next_footage_file(const std::string& folder, const Json& element);
// One element of "sourceIds": the first source whose "id" equals it as JSON, with its "file";
// else "Unknown source <the element as JSON>".
Result<Json> next_project_source(const Json& sources, const Json& element);

// The clip records of a whole "files" / "sourceIds" list in its order, or the first failure.
Result<std::vector<Json>> resolve_file_list(const std::string& folder, const Json& files);
Result<std::vector<Json>> resolve_source_list(const Json& sources, const Json& source_ids);

// The facts of one video of the folder, or the probe's text.
Result<FootageFileFacts> footage_file_facts(const std::filesystem::path& folder,
                                            const FolderVideoFile& file);

}  // namespace lq::agent
