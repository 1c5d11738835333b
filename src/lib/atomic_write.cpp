#include "lib/atomic_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "file_io.h"

namespace lq {
namespace {

[[noreturn]] void throw_errno(int error, const std::string& what) {
  throw std::system_error(error, std::generic_category(), what);
}

}  // namespace

void write_file_atomically(const std::filesystem::path& path, std::string_view bytes) {
  auto part = path;
  part += ".part";
  const int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) throw_errno(errno, "open " + part.string());
  const auto fail = [&](const std::string& step, int error) {
    ::close(fd);
    ::unlink(part.c_str());
    throw_errno(error, step + " " + part.string());
  };
  struct stat existing {};
  if (::stat(path.c_str(), &existing) == 0 && ::fchmod(fd, existing.st_mode & 07777) != 0) {
    fail("chmod", errno);
  }
  if (const int error = write_all(fd, bytes)) fail("write", error);
  if (::fsync(fd) != 0) fail("flush", errno);
  if (::close(fd) != 0) {
    const int error = errno;
    ::unlink(part.c_str());
    throw_errno(error, "close " + part.string());
  }
  if (::rename(part.c_str(), path.c_str()) != 0) {
    const int error = errno;
    ::unlink(part.c_str());
    throw_errno(error, "rename " + part.string());
  }
}

}  // namespace lq
