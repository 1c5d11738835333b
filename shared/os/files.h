// The file-system calls of both programs, in the form file_io.h uses: each gives 0 or the system's
// error number, which the caller words in its own error style (os_error_text, path_error_text).
// Descriptors are opened close-on-exec and come back as FileDescriptor.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "file_io.h"

namespace lq::os {

struct FileTime {
  std::int64_t seconds = 0;
  std::int64_t nanoseconds = 0;
  bool operator==(const FileTime&) const = default;
};

// What the system says of one file; `error` is 0 or the errno of the failed query.
struct FileFacts {
  int error = 0;
  bool regular = false;
  bool directory = false;
  bool symlink = false;
  std::uint64_t size = 0;
  std::uint32_t mode = 0;  // the permission bits
  bool own = false;        // owned by the user this process runs as
  FileTime modified;
  FileTime accessed;
  std::optional<FileTime> created;  // only where the file system records it

  bool ok() const { return error == 0; }
};

enum class Links { follow, no_follow };
// Whose file read_regular_file takes: anyone's, or only one of the user this process runs as.
enum class Owner { anyone, self };

FileFacts file_facts(const std::filesystem::path& path, Links links = Links::follow);
FileFacts open_file_facts(int fd);

struct OpenMode {
  bool read = true;
  bool write = false;
  bool append = false;
  bool truncate = false;
  bool create = false;
  bool exclusive = false;  // with create: fails with EEXIST on an existing name
  // Opening never waits: a FIFO without a writer or a device opens at once (reads of a regular
  // file are not affected), so the caller can look at what it opened before reading it.
  bool nonblocking = false;
  bool no_follow = false;  // a link as the last component fails with ELOOP
  unsigned permissions = 0666;
};
inline constexpr OpenMode kReadOnly{};
// Write only, created when missing and truncated.
inline constexpr OpenMode write_new(unsigned permissions) {
  return {
      .read = false, .write = true, .truncate = true, .create = true, .permissions = permissions};
}

struct OpenedFile {
  FileDescriptor fd{-1};
  int error = 0;
};
OpenedFile open_file(const std::filesystem::path& path, const OpenMode& mode);
// The bare descriptor, for a library that takes it over and closes it itself: -1 and the errno on
// failure. close_descriptor closes one the library did not take.
struct OpenedDescriptor {
  int fd = -1;
  int error = 0;
};
OpenedDescriptor open_descriptor(const std::filesystem::path& path, const OpenMode& mode);
void close_descriptor(int fd);

int make_directory(const std::filesystem::path& path, unsigned permissions);
int remove_file(const std::filesystem::path& path);
int remove_directory(const std::filesystem::path& path);
int rename_file(const std::filesystem::path& from, const std::filesystem::path& to);
// A new name for an existing file: fails with EEXIST when `to` exists.
int link_file(const std::filesystem::path& from, const std::filesystem::path& to);
// Fails with EEXIST when `to` exists; with EINVAL where the file system has no such rename.
int rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to);
// Flushes the file's bytes to the disk.
int sync_file(int fd);
int seek_to(int fd, std::uint64_t position);

// A read of up to `capacity` bytes, retried when a signal interrupts it; 0 bytes is the end.
struct ReadBytes {
  std::size_t bytes = 0;
  int error = 0;
};
ReadBytes read_some(int fd, char* buffer, std::size_t capacity);

// A whole regular file of at most `max_bytes`. The open never waits (a FIFO or a device planted
// under the name cannot hold the caller) and, with Links::no_follow, a link as the last component
// is refused rather than followed; anything but a regular file fails at Step::not_regular (with
// EISDIR for a folder, ELOOP for a refused link, else 0), a file
// larger than `max_bytes` at Step::too_large before more than `max_bytes` + 1 bytes are held.
// With Owner::self a file of another user fails at Step::open with EPERM before it is read.
FileRead read_regular_file(const std::filesystem::path& path, std::size_t max_bytes,
                           Links links = Links::no_follow, Owner owner = Owner::anyone);

// A new file "<stem>.<pid>.<random>.part" in `folder`, made exclusively and without following a
// link, so that nothing planted under a guessed name is written through.
struct TemporaryFile {
  std::filesystem::path path;
  FileDescriptor fd{-1};
  int error = 0;
};
TemporaryFile create_temporary_file(const std::filesystem::path& folder, std::string_view stem,
                                    unsigned permissions);

// Removes the temporaries "<stem>.<pid>….part" of `folder` (also those of older versions,
// "<stem without extension>.<pid>.part") whose process no longer runs: what a killed writer left.
void sweep_stale_temporaries(const std::filesystem::path& folder, std::string_view stem);
// The same for the temporaries of several names, in one listing of the folder.
void sweep_stale_temporaries(const std::filesystem::path& folder,
                             const std::vector<std::string>& stems);

// How replace_file puts the new file in place.
enum class Replace {
  existing,      // over whatever file has the name
  only_missing,  // only where nothing has the name: EEXIST otherwise
};

// Whether replace_file flushes the new file to the disk before the rename. Pictures that live only
// for a moment skip it: a flush per picture costs more than making it again after a power cut.
enum class Flush {
  to_disk,
  none,
};

// Whether replace_file first removes what killed writers left beside the target. A folder that
// only this process ever writes in (a call's own work folder) holds none, and a listing of the
// folder for each of a page's pictures costs more than writing them.
enum class Sweep {
  stale,
  none,
};

// Writes `bytes` to a new temporary file beside `target` (stale temporaries of the same name are
// swept first, unless told not to), flushes it to the disk (unless told not to) and renames it to
// `target`; a link at `target` is itself replaced, never written through. On failure the temporary
// file is gone and `failed` names the step.
struct FileReplace {
  enum class Step { none, create, write, rename };
  Step failed = Step::none;
  int error = 0;
  bool ok() const { return failed == Step::none; }
};
FileReplace replace_file(const std::filesystem::path& target, std::string_view bytes,
                         Replace replace = Replace::existing, unsigned permissions = 0644,
                         Flush flush = Flush::to_disk, Sweep sweep = Sweep::stale);

// A folder made for this user only (0700), its parents as needed; an existing one is tightened to
// 0700 (a failed chmod is its errno), one of another user fails with EPERM, and a link or another
// file under the name fails with ENOTDIR. 0 or the errno.
int make_private_folder(const std::filesystem::path& path);

// The entries of a folder, without "." and "..", in the system's order.
class DirectoryReader {
 public:
  explicit DirectoryReader(const std::filesystem::path& folder);
  ~DirectoryReader();
  DirectoryReader(const DirectoryReader&) = delete;
  DirectoryReader& operator=(const DirectoryReader&) = delete;

  // 0, or the errno of opening the folder or of the last failed read.
  int error() const { return error_; }
  // The next entry's name; none at the end or after a failure.
  std::optional<std::string> next();
  // The facts of the entry `name` of this folder.
  FileFacts entry_facts(const std::string& name, Links links) const;

 private:
  struct Handle;
  std::unique_ptr<Handle> handle_;
  int error_ = 0;
};

// Opens the lock file at `path` (made when missing, 0644, never through a link) and takes its
// exclusive lock, waiting while another process holds it. The lock lasts until the descriptor is
// closed (close_descriptor).
OpenedDescriptor lock_file(const std::filesystem::path& path);

// Raises the soft limit of open descriptors towards the hard one when it is below `wanted`; a
// system that refuses leaves it as it was.
void allow_open_descriptors(std::uint64_t wanted);

}  // namespace lq::os
