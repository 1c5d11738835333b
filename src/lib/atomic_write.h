// The one way the core replaces a file whole: readers see the old file or the new one, never a torn
// one.
#pragma once

#include <filesystem>
#include <string_view>

namespace lq {

// Writes `bytes` to "<path>.part", flushes it to the disk and renames it over `path`, so a reader
// sees the old file or the new one, never a torn one. The mode of a file it replaces is kept.
// Throws std::system_error with the errno of the step that failed (the part file is removed).
void write_file_atomically(const std::filesystem::path& path, std::string_view bytes);

}  // namespace lq
