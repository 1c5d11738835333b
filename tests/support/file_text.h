// Whole files written for a test's fixtures and read back for its checks.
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

// Writes `bytes` as the whole file, making its folders first.
inline void write_file_text(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace lq::test
