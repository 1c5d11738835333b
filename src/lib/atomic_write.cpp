#include "lib/atomic_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <utility>

#include "file_io.h"
#include "random_bytes.h"

namespace lq {
namespace {

using Step = AtomicWriteError::Step;

[[noreturn]] void fail(Step step, int error, const std::filesystem::path& temporary) {
  static constexpr std::array<const char*, 6> kStepNames = {"open",  "chmod", "write",
                                                            "flush", "close", "rename"};
  throw AtomicWriteError(
      step, error,
      std::string(kStepNames[static_cast<std::size_t>(step)]) + " " + temporary.string());
}

// Creates "<folder>/.tmpXXXXXX" exclusively, so that concurrent writers never share one.
std::pair<int, std::filesystem::path> create_unique(const std::filesystem::path& folder) {
  static constexpr std::string_view kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  for (;;) {
    std::array<unsigned char, 6> noise{};
    if (const int error = fill_random(noise.data(), noise.size())) {
      fail(Step::open, error, folder / ".tmpXXXXXX");
    }
    std::string name = ".tmp";
    for (const unsigned char byte : noise) name.push_back(kAlphabet[byte % kAlphabet.size()]);
    auto path = folder / name;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) return {fd, std::move(path)};
    if (errno != EEXIST) fail(Step::open, errno, path);
  }
}

std::pair<int, std::filesystem::path> create_temporary(const std::filesystem::path& path,
                                                       TemporaryFile temporary) {
  if (temporary == TemporaryFile::unique_name) return create_unique(path.parent_path());
  auto part = path;
  part += ".part";
  const int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) fail(Step::open, errno, part);
  return {fd, std::move(part)};
}

}  // namespace

void write_file_atomically(const std::filesystem::path& path, std::string_view bytes,
                           TemporaryFile temporary) {
  const auto [fd, part] = create_temporary(path, temporary);
  const auto give_up = [&, fd = fd](Step step, int error) {
    ::close(fd);
    ::unlink(part.c_str());
    fail(step, error, part);
  };
  struct stat existing {};
  if (::stat(path.c_str(), &existing) == 0 && ::fchmod(fd, existing.st_mode & 07777) != 0) {
    give_up(Step::chmod, errno);
  }
  if (const int error = write_all(fd, bytes)) give_up(Step::write, error);
  if (::fsync(fd) != 0) give_up(Step::flush, errno);
  if (::close(fd) != 0) {
    const int error = errno;
    ::unlink(part.c_str());
    fail(Step::close, error, part);
  }
  if (::rename(part.c_str(), path.c_str()) != 0) {
    const int error = errno;
    ::unlink(part.c_str());
    fail(Step::rename, error, part);
  }
}

}  // namespace lq
