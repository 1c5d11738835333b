#include "os/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <system_error>
#include <utility>

#include "os/process.h"
#include "random_bytes.h"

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
                  .own = st.stx_uid == ::geteuid(),
                  .modified = time_of(st.stx_mtime),
                  .accessed = time_of(st.stx_atime)};
  if ((st.stx_mask & STATX_BTIME) != 0) facts.created = time_of(st.stx_btime);
  return facts;
}

int errno_unless(bool succeeded) {
  return succeeded ? 0 : errno;
}

std::string random_hex(std::size_t bytes) {
  std::string raw(bytes, '\0');
  if (fill_random(raw.data(), raw.size()) != 0) return {};
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (const char c : raw) {
    const auto byte = static_cast<unsigned char>(c);
    hex.push_back(kDigits[byte >> 4]);
    hex.push_back(kDigits[byte & 15]);
  }
  return hex;
}

// The process id of a temporary named "<prefix><pid>[.…].part"; none for any other name.
std::optional<std::uint32_t> temporary_owner(std::string_view name, std::string_view prefix) {
  constexpr std::string_view kSuffix = ".part";
  if (name.size() <= prefix.size() + kSuffix.size() || !name.starts_with(prefix) ||
      !name.ends_with(kSuffix)) {
    return std::nullopt;
  }
  const std::string_view middle =
      name.substr(prefix.size(), name.size() - prefix.size() - kSuffix.size());
  std::uint32_t pid = 0;
  const auto [end, error] = std::from_chars(middle.data(), middle.data() + middle.size(), pid);
  if (error != std::errc() || end == middle.data()) return std::nullopt;
  if (end != middle.data() + middle.size() && *end != '.') return std::nullopt;
  return pid;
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
  if (mode.no_follow) flags |= O_NOFOLLOW;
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

FileRead read_regular_file(const std::filesystem::path& path, std::size_t max_bytes, Links links,
                           Owner owner) {
  using Step = FileRead::Step;
  int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
  if (links == Links::no_follow) flags |= O_NOFOLLOW;
  const FileDescriptor fd(::open(path.c_str(), flags));
  if (!fd.is_open()) {
    const int error = errno;
    // O_NOFOLLOW reports a link as its last component so.
    if (error == ELOOP && links == Links::no_follow) return {Step::not_regular, error, {}};
    return {Step::open, error, {}};
  }
  const FileFacts facts = open_file_facts(fd.get());
  if (!facts.ok()) return {Step::read, facts.error, {}};
  if (owner == Owner::self && !facts.own) return {Step::open, EPERM, {}};
  if (!facts.regular) return {Step::not_regular, facts.directory ? EISDIR : 0, {}};
  if (facts.size > max_bytes) return {Step::too_large, EFBIG, {}};
  // The file may grow while it is read: one byte past the cap is enough to tell.
  const std::size_t limit = max_bytes == SIZE_MAX ? max_bytes : max_bytes + 1;
  std::string bytes;
  char chunk[64 * 1024];
  while (bytes.size() < limit) {
    const ReadBytes read = read_some(fd.get(), chunk, std::min(sizeof chunk, limit - bytes.size()));
    if (read.error != 0) return {Step::read, read.error, {}};
    if (read.bytes == 0) break;
    bytes.append(chunk, read.bytes);
  }
  if (bytes.size() > max_bytes) return {Step::too_large, EFBIG, {}};
  return {Step::none, 0, std::move(bytes)};
}

TemporaryFile create_temporary_file(const std::filesystem::path& folder, std::string_view stem,
                                    unsigned permissions) {
  const std::string prefix = std::string(stem) + "." + std::to_string(own_process_id()) + ".";
  int error = EEXIST;
  for (int attempt = 0; attempt < 8 && error == EEXIST; ++attempt) {
    const std::string suffix = random_hex(8);
    if (suffix.empty()) return {.error = EIO};
    std::filesystem::path path = folder / (prefix + suffix + ".part");
    const int fd =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, permissions);
    if (fd >= 0) return {.path = std::move(path), .fd = FileDescriptor(fd)};
    error = errno;
  }
  return {.error = error};
}

void sweep_stale_temporaries(const std::filesystem::path& folder,
                             const std::vector<std::string>& stems) {
  std::vector<std::pair<std::string, std::string>> prefixes;  // current and older form
  for (const std::string& stem : stems) {
    prefixes.emplace_back(stem + ".", std::filesystem::path(stem).stem().string() + ".");
  }
  const std::uint32_t own = own_process_id();
  DirectoryReader reader(folder);
  while (const auto name = reader.next()) {
    std::optional<std::uint32_t> owner;
    for (const auto& [current, older] : prefixes) {
      owner = temporary_owner(*name, current);
      if (!owner && older != current) owner = temporary_owner(*name, older);
      if (owner) break;
    }
    if (!owner || *owner == own || process_exists(*owner)) continue;
    const FileFacts facts = reader.entry_facts(*name, Links::no_follow);
    if (facts.ok() && (facts.regular || facts.symlink)) remove_file(folder / *name);
  }
}

void sweep_stale_temporaries(const std::filesystem::path& folder, std::string_view stem) {
  sweep_stale_temporaries(folder, std::vector<std::string>{std::string(stem)});
}

FileReplace replace_file(const std::filesystem::path& target, std::string_view bytes,
                         Replace replace, unsigned permissions, Flush flush, Sweep sweep) {
  using Step = FileReplace::Step;
  const std::filesystem::path folder =
      target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
  const std::string stem = target.filename().string();
  if (sweep == Sweep::stale) sweep_stale_temporaries(folder, stem);
  TemporaryFile temporary = create_temporary_file(folder, stem, permissions);
  if (temporary.error != 0) return {Step::create, temporary.error};
  int error = write_all(temporary.fd.get(), bytes);
  // On the disk before the rename, so a power cut leaves the old file or the new one whole.
  if (error == 0 && flush == Flush::to_disk) error = sync_file(temporary.fd.get());
  if (const int close_error = temporary.fd.close(); error == 0) error = close_error;
  if (error != 0) {
    remove_file(temporary.path);
    return {Step::write, error};
  }
  bool linked = false;
  if (replace == Replace::existing) {
    error = rename_file(temporary.path, target);
  } else {
    error = rename_no_replace(temporary.path, target);
    // A file system without the no-replace rename: a new link never replaces a name either.
    if (error == EINVAL) {
      error = link_file(temporary.path, target);
      linked = error == 0;
    }
  }
  if (error != 0 || linked) remove_file(temporary.path);
  if (error != 0) return {Step::rename, error};
  return {};
}

int make_private_folder(const std::filesystem::path& path) {
  std::error_code ec;
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
  if (ec) return ec.value();
  if (::mkdir(path.c_str(), 0700) == 0) return 0;
  if (errno != EEXIST) return errno;
  // An older run may have made it open to others: it is tightened through a descriptor, so a link
  // put in its place meanwhile is never followed.
  const FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.is_open()) return errno == ELOOP ? ENOTDIR : errno;
  const FileFacts facts = open_file_facts(fd.get());
  if (!facts.ok()) return facts.error;
  // Another user's folder is theirs to fill: whatever it holds could be forged.
  if (!facts.own) return EPERM;
  if ((facts.mode & 077u) != 0 && ::fchmod(fd.get(), 0700) != 0) return errno;
  return 0;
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
  const OpenedDescriptor opened = open_descriptor(
      path, {.read = false, .write = true, .create = true, .no_follow = true, .permissions = 0644});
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
