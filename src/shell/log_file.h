// The application's log file: one file that never grows past its limit. A line that would take it
// past the limit starts a new file: the old one is deleted first; a line longer than the limit is
// cut. Qt-free; thread-safe.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string_view>

namespace lq::shell {

class LogFile {
 public:
  // Creates the folder and opens the file for appending; a file already past the limit is begun
  // anew. Throws std::system_error when the folder or the file cannot be created.
  LogFile(std::filesystem::path path, std::uintmax_t max_bytes);

  // Appends the line and a newline, and flushes.
  void write(std::string_view line);

  const std::filesystem::path& path() const { return path_; }

 private:
  void open_fresh();

  std::filesystem::path path_;
  std::uintmax_t max_bytes_;
  std::mutex mutex_;
  std::ofstream out_;
  std::uintmax_t size_ = 0;
};

}  // namespace lq::shell
