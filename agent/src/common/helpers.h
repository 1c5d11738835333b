// Small operations every tool family relies on: the shared data folder, tool results, required text
// arguments, reading a whole file and one page of a JSON list. Stateless; safe from any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/json_text.h"
#include "os/files.h"
#include "result.h"

namespace lq::agent {

inline constexpr std::string_view kAppDataOverrideVar = "LUMENQUILL_APP_DATA_DIR";
inline constexpr std::string_view kAppDataUnavailable = "APPDATA is unavailable";

// The folder the desktop application and the tool server share, read from the environment each
// time: LUMENQUILL_APP_DATA_DIR as it stands when set and valid UTF-8; else the application's
// folder in $XDG_DATA_HOME (default ~/.local/share), where the desktop application keeps it.
Result<std::filesystem::path> app_data_dir();

// {"content":[{"text": <value as compact JSON>,"type":"text"}]}
Json json_text_result(Json value);
Json text_part(std::string text);
// {"content":[{"text": <text>,"type":"text"}]}
Json text_result(std::string text);
// The result of a failed call: its one text part and "isError": true.
Json error_result(std::string message);

// The value under `key` when `object` is an object holding it; else a JSON null (so a value that is
// not an object reads as an object without keys).
const Json& json_member(const Json& object, std::string_view key);
// The number `value` holds, or 0 when it holds none.
double number_or_zero(const Json& value);
// `value` as a JSON number when it is finite; else null.
Json finite_or_null(double value);
// True for a regular file, or a link to one; false when the path cannot be looked at.
bool is_regular(const std::filesystem::path& path);

// The string under `key` when `args` is an object holding a string there; else "Missing <key>".
Result<std::string> required_string_arg(const Json& args, std::string_view key);

// The whole content of a regular file of at most `max_bytes`, opened without waiting on a FIFO or
// device, or what went wrong (file_read_error_text).
Result<std::string> read_file_bytes(const std::filesystem::path& path, std::size_t max_bytes);

// A file made only where the name is free, never through a link.
inline constexpr os::OpenMode kNewFile{.read = false,
                                       .write = true,
                                       .create = true,
                                       .exclusive = true,
                                       .no_follow = true,
                                       .permissions = 0644};
// A file made or truncated, never through a link.
inline constexpr os::OpenMode kReplacedFile{.read = false,
                                            .write = true,
                                            .truncate = true,
                                            .create = true,
                                            .no_follow = true,
                                            .permissions = 0644};

// Opens the file as `mode` says, writes all of `bytes` and closes it: 0, or the errno of the step
// that failed (EEXIST for an exclusive create over an existing name).
int write_file_with(const std::filesystem::path& path, const os::OpenMode& mode,
                    std::string_view bytes);

// True when a component of the path is ".."; "/" and the backslash both separate components, so a
// Windows-form path is read the same way. Looks only at the text.
bool has_parent_component(std::string_view path);

// True for "srt" and "vtt" in any ASCII letter case (the extension without its point).
bool is_subtitle_extension(std::string_view extension);

// Copies of at most `count` elements of `list` from `start` on; empty when `list` is not an array
// or `start` is at or past its end.
Json json_page(const Json& list, std::uint64_t start, std::uint64_t count);

}  // namespace lq::agent
