// A footage folder as the tools see it: which files are videos, the folder's videos probed and put
// in capture order (embedded creation time, else a date in the name, chosen by one rule for the
// whole folder), one named file checked and probed, and the clip arguments of the look tools
// ("folder" with "file"/"files", or "projectId" with "sourceId"/"sourceIds") resolved to clip
// records.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json_text.h"
#include "result.h"

namespace lq::agent {

inline constexpr std::size_t kMaxFolderVideos = 300;

bool is_video_file(const std::filesystem::directory_entry& entry);
// 1 to 255 bytes, none of "/", "\", ":", not starting with ".".
bool is_plain_file_name(std::string_view name);

struct FolderVideoFile {
  std::string name;
  std::uint64_t size_bytes = 0;
};
// By name bytes, then size; "<folder> is not a folder" or the system's text.
Result<std::vector<FolderVideoFile>> folder_video_files(const std::filesystem::path& folder);

struct FolderListing {
  std::vector<Json> sources;  // media source objects in capture order, ids s1, s2, ...
  std::vector<Json> skipped;  // {"error", "file"}
};
Result<FolderListing> list_footage_folder(const std::filesystem::path& folder);
// File name to capture position; empty when no file has a key.
Result<std::map<std::string, std::size_t>> footage_capture_order(
    const std::filesystem::path& folder);
// {"id", "file", "sourcePath", "info", "captureOrderKey"?, "captureTimeSource"?}
Result<Json> footage_file_entry(const std::string& folder, const std::string& file);

struct FootageFileFacts {
  std::optional<double> capture_seconds;
  std::string file;
  std::uint64_t size_bytes = 0;
  std::uint64_t width = 0;
  std::uint64_t height = 0;
  double duration_sec = 0;
};
struct FootageFacts {
  std::vector<FootageFileFacts> videos;  // the readable videos, in the order of folder_video_files
  std::vector<Json> skipped;             // {"error", "file"}, as list_footage_folder has them
};
// A video that cannot be read is skipped, as the listing skips it, so one broken file leaves the
// others usable; fails only when the folder cannot be listed or none of its videos can be read.
Result<FootageFacts> footage_files_with_keys(const std::filesystem::path& folder);
// "None of the videos in this folder could be read", with the first skipped file's error.
std::string none_readable_message(const std::vector<Json>& skipped);

// The last component of a source's "sourcePath" when it is a plain name, else "".
std::string source_file_name(const Json& source);
Json source_with_file_name(const Json& source);

Result<Json> resolve_clip_arg(const Json& args);
Result<std::vector<Json>> resolve_clips_arg(const Json& args, bool whole_set);

}  // namespace lq::agent
