#include "shell/log_file.h"

#include <cerrno>
#include <system_error>

namespace lq::shell {
namespace {

[[noreturn]] void fail(const std::filesystem::path& path) {
  throw std::system_error(errno, std::generic_category(), "cannot open " + path.string());
}

}  // namespace

LogFile::LogFile(std::filesystem::path path, std::uintmax_t max_bytes)
    : path_(std::move(path)), max_bytes_(max_bytes) {
  std::filesystem::create_directories(path_.parent_path());
  std::error_code error;
  const auto existing = std::filesystem::file_size(path_, error);
  if (!error && existing <= max_bytes_) {
    out_.open(path_, std::ios::binary | std::ios::app);
    if (!out_) fail(path_);
    size_ = existing;
    return;
  }
  open_fresh();
}

void LogFile::open_fresh() {
  out_.close();
  std::error_code ignored;  // a file that is already gone is just as good
  std::filesystem::remove(path_, ignored);
  out_.open(path_, std::ios::binary | std::ios::trunc);
  if (!out_) fail(path_);
  size_ = 0;
}

void LogFile::write(std::string_view line) {
  std::lock_guard lock(mutex_);
  // A single line longer than the whole file is cut so the limit holds.
  if (line.size() + 1 > max_bytes_) line = line.substr(0, max_bytes_ > 0 ? max_bytes_ - 1 : 0);
  const std::uintmax_t bytes = line.size() + 1;
  if (size_ > 0 && size_ + bytes > max_bytes_) {
    try {
      open_fresh();
    } catch (const std::system_error&) {
      return;  // the log cannot report its own failure; standard output still has the line
    }
  }
  if (!out_) return;
  out_ << line << '\n';
  out_.flush();
  size_ += bytes;
}

}  // namespace lq::shell
