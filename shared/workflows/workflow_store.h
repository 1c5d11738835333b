// The saved editing methods of the tool server, kept in "workflows.json" in the application data
// folder. Every operation reads the file anew and keeps nothing between calls; every change
// replaces the whole file through a temporary file and a rename. Several tool-server processes
// share the file, so each operation holds an exclusive lock on "workflows.json.lock" beside it from
// its read to its last write: two assistants saving at once both land.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "result.h"
#include "workflow_file.h"

namespace lq::workflows {

inline constexpr std::string_view kWorkflowsFileName = "workflows.json";
inline constexpr std::string_view kWorkflowsLockFileName = "workflows.json.lock";

// The whole document. A missing file is first written with the built-in workflows, stamped with
// the current time; a stored built-in that still holds an earlier release's default text is
// brought up to date and written back. A file that cannot be read or is refused by the checks is
// left as it is and fails every call with the same sentence.
Result<Json> load_workflows(const std::filesystem::path& folder);

// A copy of the first stored workflow with this id (compared exactly).
Result<Json> find_workflow(const std::filesystem::path& folder, std::string_view id);

// Creates the workflow (no expected stamp) or revises the stored one whose "updatedAt" equals the
// expected stamp; returns the record as stored, with a new "updatedAt" larger than the old one.
Result<Json> store_workflow(const std::filesystem::path& folder, Json workflow,
                            std::optional<std::uint64_t> expected_updated_at);

// Deletes the stored workflow with this id when its "updatedAt" equals the expected stamp.
Problem remove_workflow(const std::filesystem::path& folder, std::string_view id,
                        std::uint64_t expected_updated_at);

}  // namespace lq::workflows
