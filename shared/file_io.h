// Whole-file reads and whole-buffer writes over POSIX descriptors, retried when a signal interrupts
// them. Failures come back as errno values so that each caller words them in its own error style.
#pragma once

#include <cerrno>
#include <filesystem>
#include <string>
#include <string_view>

namespace lq {

// A whole file's bytes, or the step that failed and its errno.
struct FileRead {
  enum class Step { none, open, read };
  Step failed = Step::none;
  int error = 0;
  std::string bytes;

  bool ok() const { return failed == Step::none; }
  // The open found nothing at the path.
  bool missing() const { return failed == Step::open && error == ENOENT; }
};

FileRead read_whole_file(const std::filesystem::path& path);

// Writes all of `bytes` to `fd`: 0, or the errno of the write that failed.
int write_all(int fd, std::string_view bytes);

}  // namespace lq
