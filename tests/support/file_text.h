// A whole file read back for a test's checks.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace lq::test {

// The file's bytes; a file that cannot be opened reads as empty, which the checks then tell apart
// from the text they expect.
inline std::string read_file_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace lq::test
