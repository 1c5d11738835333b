// Whole-file reads and whole-buffer writes over POSIX descriptors, retried when a signal interrupts
// them. Failures come back as errno values so that each caller words them in its own error style.
#pragma once

#include <cerrno>
#include <cstddef>
#include <filesystem>
#include <limits>
#include <string>
#include <string_view>
#include <utility>

namespace lq {

// A whole file's bytes, or the step that failed and its errno.
struct FileRead {
  // not_regular: a link where none may be, a folder, a FIFO or a device; too_large: over the cap.
  enum class Step { none, open, read, not_regular, too_large };
  Step failed = Step::none;
  int error = 0;
  std::string bytes;

  bool ok() const { return failed == Step::none; }
  // The open found nothing at the path.
  bool missing() const { return failed == Step::open && error == ENOENT; }
};

// An open descriptor that closes itself.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  // Takes the other descriptor over, closing the one held.
  FileDescriptor& operator=(FileDescriptor&& other) noexcept;
  ~FileDescriptor();
  int get() const { return fd_; }
  bool is_open() const { return fd_ >= 0; }
  // Closes now, so a failure to close (a late write error) can be reported: 0 or the errno.
  int close();

 private:
  int fd_;
};

// At most `max_bytes` of the file: a caller that refuses files above a size reads one byte more and
// never holds a larger file whole.
FileRead read_whole_file(const std::filesystem::path& path,
                         std::size_t max_bytes = std::numeric_limits<std::size_t>::max());

// What went wrong with a failed read, in the words of os_error_text for a failed open or read.
std::string file_read_error_text(const FileRead& read);

// Writes all of `bytes` to `fd`: 0, or the errno of the write that failed.
int write_all(int fd, std::string_view bytes);

}  // namespace lq
