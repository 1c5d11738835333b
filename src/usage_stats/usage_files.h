// How the usage files are read and replaced. Every file is replaced whole: the text goes into a
// uniquely named ".tmpXXXXXX" file in the target's folder, is flushed to the disk and renamed over
// the target, so a reader (in this process or another) never sees a torn file. The strict reader
// also reports where a JSON object named a key twice, which the usage records refuse.
#pragma once

#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace lq::usage {

using Json = nlohmann::json;

// Replaces the file through write_file_atomically with a unique temporary name, creating its
// folder. Throws UsageError: "Missing usage directory" for a path without a folder, the system's
// text of creating the folder or writing and flushing the temporary file, and "failed to persist
// temporary file: <system's text>" when the rename fails (the temporary file is removed).
void persist_usage_file(const std::filesystem::path& path, std::string_view bytes);

// The whole file; throws UsageError with the system's text.
std::string read_usage_file(const std::filesystem::path& path);

// A parsed document and the JSON pointers ("/sessions/0") of every object in which a key stood
// twice; the later value is the one kept.
struct StrictDocument {
  Json value;
  std::set<std::string> repeated_keys;
};

// None when the text is not one JSON value (surrounding whitespace allowed, a byte-order mark not),
// or nests arrays and objects deeper than max_depth.
std::optional<StrictDocument> parse_strict(std::string_view text, std::size_t max_depth);

// The pointer of `key` or `index` under `parent`, as parse_strict writes them.
std::string child_pointer(const std::string& parent, std::string_view key);
std::string child_pointer(const std::string& parent, std::size_t index);

// 32 lower-case hexadecimal digits of a random version 4 UUID.
std::string random_uuid_hex();

}  // namespace lq::usage
