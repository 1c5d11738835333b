// The one way the core replaces a file whole: readers see the old file or the new one, never a torn
// one.
#pragma once

#include <filesystem>
#include <functional>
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

// Makes "<folder>/.tmp" followed by 6 random letters or digits with `make`, which creates that name
// exclusively and gives 0 or an errno; a name that exists (EEXIST) is drawn again, up to 65,536
// times. Gives the path made; throws AtomicWriteError(open, errno), with EEXIST when every name
// drawn was taken.
std::filesystem::path make_unique_name(
    const std::filesystem::path& folder,
    const std::function<int(const std::filesystem::path&)>& make);

// "too many temporary files exist" when make_unique_name ran out of names, else the system's text.
std::string unique_name_error_text(const AtomicWriteError& error);

// A new empty file made by make_unique_name, open for writing.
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
