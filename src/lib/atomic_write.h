// The one way the core replaces a file whole: readers see the old file or the new one, never a torn
// one.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "file_io.h"

namespace lq {

// Where the bytes wait until they are complete.
enum class TemporaryFile {
  part_suffix,  // "<path>.part", truncated if an earlier write left one behind
  unique_name,  // a new ".tmp" and 6 random letters or digits in the target's folder
};

// A failed replacement: the errno as its code, and the step that failed so that a caller can word
// it in its own error style. what() is "<step> <temporary path>".
class AtomicWriteError : public std::system_error {
 public:
  enum class Step { open, chmod, write, flush, close, rename };
  AtomicWriteError(Step step, int error, const std::string& what)
      : std::system_error(error, std::generic_category(), what), step_(step) {}
  Step step() const { return step_; }

 private:
  Step step_;
};

// A new empty file "<folder>/.tmp" followed by 6 random letters or digits, created exclusively so
// that concurrent writers never share one, and open for writing. After 65,536 names in a row that
// exist it throws AtomicWriteError(open, EEXIST); other failures throw with their errno.
struct UniqueTemporary {
  FileDescriptor fd;
  std::filesystem::path path;
};
UniqueTemporary create_unique_temporary(const std::filesystem::path& folder);

// Writes `bytes` to a temporary file beside `path`, flushes it to the disk and renames it over
// `path`. The mode of a file it replaces is kept. Throws AtomicWriteError (the temporary file is
// removed).
void write_file_atomically(const std::filesystem::path& path, std::string_view bytes,
                           TemporaryFile temporary = TemporaryFile::part_suffix);

}  // namespace lq
