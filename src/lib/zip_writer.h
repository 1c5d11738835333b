// Writes a zip archive of stored (uncompressed) entries in one forward pass over an open file, so
// that each entry's bytes can be copied, hashed and checked by the caller as they are written.
// Every entry is dated 1980-01-01 00:00:00 and carries no permissions; an entry larger than
// 4,294,967,294 bytes, and the archive's end once it needs it, take the ZIP64 forms.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/package_jobs.h"

namespace lq {

class StoredZipWriter : public CopySink {
 public:
  // `fd` stays the caller's; it must be open for writing at offset 0 of an empty file.
  explicit StoredZipWriter(int fd) : fd_(fd) {}

  // Starts an entry whose size is known in advance; its bytes follow through write().
  std::optional<std::string> begin_entry(std::string_view name, std::uint64_t size);
  std::optional<std::string> write(std::string_view bytes) override;
  // Ends the entry begun last: its CRC goes into its local header.
  std::optional<std::string> end_entry();
  // A whole small entry at once.
  std::optional<std::string> add_entry(std::string_view name, std::string_view bytes);
  // Writes the central directory and the end records. The file then holds the whole archive.
  std::optional<std::string> finish();

 private:
  struct Entry {
    std::string name;
    std::uint64_t size = 0;
    std::uint64_t offset = 0;
    std::uint32_t crc = 0;
    bool zip64 = false;
  };

  std::optional<std::string> put(std::string_view bytes);

  int fd_;
  std::uint64_t offset_ = 0;
  std::uint64_t written_ = 0;  // bytes of the open entry so far
  std::vector<Entry> entries_;
};

}  // namespace lq
