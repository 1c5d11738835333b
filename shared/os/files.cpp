#include "os/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace lq::os {
namespace {

FileTime time_of(const statx_timestamp& stamp) {
  return {.seconds = stamp.tv_sec, .nanoseconds = stamp.tv_nsec};
}

FileFacts facts_at(int folder, const char* path, int flags) {
  struct statx st {};
  if (::statx(folder, path, flags, STATX_BASIC_STATS | STATX_BTIME, &st) != 0) {
    return {.error = errno};
  }
  FileFacts facts{.regular = S_ISREG(st.stx_mode),
                  .directory = S_ISDIR(st.stx_mode),
                  .symlink = S_ISLNK(st.stx_mode),
                  .size = st.stx_size,
                  .mode = st.stx_mode & 07777u,
                  .modified = time_of(st.stx_mtime),
                  .accessed = time_of(st.stx_atime)};
  if ((st.stx_mask & STATX_BTIME) != 0) facts.created = time_of(st.stx_btime);
  return facts;
}

int errno_unless(bool succeeded) {
  return succeeded ? 0 : errno;
}

}  // namespace

FileFacts file_facts(const std::filesystem::path& path, Links links) {
  return facts_at(AT_FDCWD, path.c_str(), links == Links::follow ? 0 : AT_SYMLINK_NOFOLLOW);
}

FileFacts open_file_facts(int fd) {
  return facts_at(fd, "", AT_EMPTY_PATH);
}

OpenedDescriptor open_descriptor(const std::filesystem::path& path, const OpenMode& mode) {
  int flags = O_CLOEXEC;
  flags |= mode.read && mode.write ? O_RDWR : (mode.write ? O_WRONLY : O_RDONLY);
  if (mode.append) flags |= O_APPEND;
  if (mode.truncate) flags |= O_TRUNC;
  if (mode.create) flags |= O_CREAT;
  if (mode.create && mode.exclusive) flags |= O_EXCL;
  if (mode.nonblocking) flags |= O_NONBLOCK;
  const int fd = ::open(path.c_str(), flags, mode.permissions);
  if (fd < 0) return {.error = errno};
  return {.fd = fd};
}

void close_descriptor(int fd) {
  ::close(fd);
}

OpenedFile open_file(const std::filesystem::path& path, const OpenMode& mode) {
  const OpenedDescriptor opened = open_descriptor(path, mode);
  if (opened.fd < 0) return {.error = opened.error};
  return {.fd = FileDescriptor(opened.fd)};
}

int make_directory(const std::filesystem::path& path, unsigned permissions) {
  return errno_unless(::mkdir(path.c_str(), permissions) == 0);
}

int remove_file(const std::filesystem::path& path) {
  return errno_unless(::unlink(path.c_str()) == 0);
}

int remove_directory(const std::filesystem::path& path) {
  return errno_unless(::rmdir(path.c_str()) == 0);
}

int rename_file(const std::filesystem::path& from, const std::filesystem::path& to) {
  return errno_unless(::rename(from.c_str(), to.c_str()) == 0);
}

int rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to) {
  return errno_unless(::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) ==
                      0);
}

int link_file(const std::filesystem::path& from, const std::filesystem::path& to) {
  return errno_unless(::link(from.c_str(), to.c_str()) == 0);
}

int sync_file(int fd) {
  return errno_unless(::fsync(fd) == 0);
}

int seek_to(int fd, std::uint64_t position) {
  return errno_unless(::lseek(fd, static_cast<off_t>(position), SEEK_SET) >= 0);
}

ReadBytes read_some(int fd, char* buffer, std::size_t capacity) {
  for (;;) {
    const ssize_t n = ::read(fd, buffer, capacity);
    if (n >= 0) return {.bytes = static_cast<std::size_t>(n)};
    if (errno != EINTR) return {.error = errno};
  }
}

struct DirectoryReader::Handle {
  DIR* dir = nullptr;
  ~Handle() {
    if (dir != nullptr) ::closedir(dir);
  }
};

DirectoryReader::DirectoryReader(const std::filesystem::path& folder)
    : handle_(std::make_unique<Handle>()) {
  handle_->dir = ::opendir(folder.c_str());
  if (handle_->dir == nullptr) error_ = errno;
}

DirectoryReader::~DirectoryReader() = default;

std::optional<std::string> DirectoryReader::next() {
  if (handle_->dir == nullptr || error_ != 0) return std::nullopt;
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(handle_->dir);
    if (entry == nullptr) {
      error_ = errno;
      return std::nullopt;
    }
    const std::string name = entry->d_name;
    if (name != "." && name != "..") return name;
  }
}

FileFacts DirectoryReader::entry_facts(const std::string& name, Links links) const {
  if (handle_->dir == nullptr) return {.error = EBADF};
  return facts_at(::dirfd(handle_->dir), name.c_str(),
                  links == Links::follow ? 0 : AT_SYMLINK_NOFOLLOW);
}

OpenedDescriptor lock_file(const std::filesystem::path& path) {
  const OpenedDescriptor opened =
      open_descriptor(path, {.read = false, .write = true, .create = true, .permissions = 0644});
  if (opened.fd < 0) return opened;
  while (::flock(opened.fd, LOCK_EX) != 0) {
    if (errno == EINTR) continue;
    const int error = errno;
    ::close(opened.fd);
    return {.error = error};
  }
  return opened;
}

void allow_open_descriptors(std::uint64_t wanted) {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return;
  const auto want = static_cast<rlim_t>(wanted);
  if (limit.rlim_cur >= want) return;
  limit.rlim_cur = limit.rlim_max == RLIM_INFINITY ? want : std::min(want, limit.rlim_max);
  ::setrlimit(RLIMIT_NOFILE, &limit);
}

}  // namespace lq::os
