#include "platform/atomic_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <utility>

#include "file_io.h"
#include "os_error.h"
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

UniqueTemporary create_part_file(const std::filesystem::path& path) {
  auto part = path;
  part += ".part";
  FileDescriptor fd(::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (!fd.is_open()) fail(Step::open, errno, part);
  return {std::move(fd), std::move(part)};
}

}  // namespace

std::filesystem::path make_unique_name(
    const std::filesystem::path& folder,
    const std::function<int(const std::filesystem::path&)>& make) {
  static constexpr std::string_view kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  static constexpr int kMaxAttempts = 65'536;
  for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
    std::array<unsigned char, 6> noise{};
    if (const int error = fill_random(noise.data(), noise.size())) {
      fail(Step::open, error, folder / ".tmpXXXXXX");
    }
    std::string name = ".tmp";
    for (const unsigned char byte : noise) name.push_back(kAlphabet[byte % kAlphabet.size()]);
    auto path = folder / name;
    const int error = make(path);
    if (error == 0) return path;
    if (error != EEXIST) fail(Step::open, error, path);
  }
  fail(Step::open, EEXIST, folder / ".tmpXXXXXX");
}

std::string unique_name_error_text(const AtomicWriteError& error) {
  if (error.code().value() == EEXIST) return "too many temporary files exist";
  return os_error_text(error.code().value());
}

UniqueTemporary create_unique_temporary(const std::filesystem::path& folder) {
  int fd = -1;
  auto path = make_unique_name(folder, [&fd](const std::filesystem::path& candidate) {
    fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    return fd < 0 ? errno : 0;
  });
  return {FileDescriptor(fd), std::move(path)};
}

void write_file_atomically(const std::filesystem::path& path, std::string_view bytes,
                           TemporaryFile temporary) {
  auto [fd, part] = temporary == TemporaryFile::unique_name
                        ? create_unique_temporary(path.parent_path())
                        : create_part_file(path);
  const auto give_up = [&part](Step step, int error) {
    ::unlink(part.c_str());
    fail(step, error, part);
  };
  struct stat existing {};
  if (::stat(path.c_str(), &existing) == 0 && ::fchmod(fd.get(), existing.st_mode & 07777) != 0) {
    give_up(Step::chmod, errno);
  }
  if (const int error = write_all(fd.get(), bytes)) give_up(Step::write, error);
  if (::fsync(fd.get()) != 0) give_up(Step::flush, errno);
  if (const int error = fd.close()) give_up(Step::close, error);
  if (::rename(part.c_str(), path.c_str()) != 0) give_up(Step::rename, errno);
}

}  // namespace lq
