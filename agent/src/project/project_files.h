// Project files as the tool server reads them: the file of a project id in the shared data folder,
// loading and checking one project, and small read-only tests over a loaded project. The desktop
// application owns and writes these files; nothing here writes or caches them.
#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "common/json_text.h"
#include "result.h"

namespace lq::agent {

inline constexpr std::string_view kInvalidProjectId = "Invalid project ID";
inline constexpr std::string_view kProjectIdMismatch = "Project ID does not match its file name";
// The editor refuses to save far smaller projects; the cap only keeps a planted file from being
// read without end.
inline constexpr std::size_t kMaxProjectBytes = 128u << 20;

// <data folder>/projects/<id>.json, or "Invalid project ID", or the data folder's own error.
Result<std::filesystem::path> project_path(std::string_view id);

// The project file's one JSON value, an object whose "id" equals `id`; else the path's error, the
// system's reading error, the JSON reader's message (the file format has no byte-order mark) or
// "Project ID does not match its file name".
Result<Json> load_project(std::string_view id);

// load_project's answer with what kind of failure it was: `damaged` when the file was read but its
// text is no JSON this program reads (broken, nested too deep, a byte-order mark, a number past a
// double's range), the one failure a project list names rather than leaves out.
struct ProjectRead {
  Result<Json> project;
  bool damaged = false;
};
ProjectRead read_project(std::string_view id);

// True when the project keeps one transcript over the whole timeline: "transcript" is an object
// whose "projectTranscript" is absent, null or an object, whose "clips" is an array and none of
// whose clips carries a "transcript" other than null.
bool uses_project_transcript(const Json& project);

// "portrait", "landscape", "square", or "unknown" unless "info"."width" and "info"."height" are
// both positive integers.
std::string source_shape(const Json& source);

// Entries whose "sourcePath" ends in a file name of `names` move to the front; the order within the
// two groups stays.
void sort_named_first(std::vector<Json>& entries, const std::set<std::string>& names);

}  // namespace lq::agent
