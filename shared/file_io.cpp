#include "file_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "os_error.h"

namespace lq {

FileDescriptor::~FileDescriptor() {
  if (fd_ >= 0) ::close(fd_);
}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

int FileDescriptor::close() {
  if (fd_ < 0) return 0;
  return ::close(std::exchange(fd_, -1)) == 0 ? 0 : errno;
}

FileRead read_whole_file(const std::filesystem::path& path, std::size_t max_bytes) {
  const FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.is_open()) return {FileRead::Step::open, errno, {}};
  std::string bytes;
  char chunk[64 * 1024];
  while (bytes.size() < max_bytes) {
    const std::size_t want = std::min(sizeof chunk, max_bytes - bytes.size());
    const ssize_t n = ::read(fd.get(), chunk, want);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return {FileRead::Step::read, errno, {}};
    if (n == 0) break;
    bytes.append(chunk, static_cast<std::size_t>(n));
  }
  return {FileRead::Step::none, 0, std::move(bytes)};
}

std::string file_read_error_text(const FileRead& read) {
  switch (read.failed) {
    case FileRead::Step::not_regular:
      if (read.error == EISDIR) return os_error_text(read.error);
      if (read.error == ELOOP) return "a link, which is not followed here";
      return "not a regular file";
    case FileRead::Step::too_large:
      return "file too large";
    default:
      return os_error_text(read.error);
  }
}

int write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

}  // namespace lq
