#include "lib/zip_writer.h"

#include <unistd.h>
#include <zlib.h>

#include <array>
#include <cerrno>

#include "file_io.h"
#include "os_error.h"

namespace lq {

namespace {

constexpr std::uint32_t kLocalHeader = 0x04034b50;
constexpr std::uint32_t kCentralHeader = 0x02014b50;
constexpr std::uint32_t kEnd = 0x06054b50;
constexpr std::uint32_t kZip64End = 0x06064b50;
constexpr std::uint32_t kZip64Locator = 0x07064b50;
constexpr std::uint16_t kZip64Extra = 0x0001;
constexpr std::uint64_t kMaxPlainSize = 0xFFFFFFFEu;  // above it, an entry is a ZIP64 entry
constexpr std::uint32_t kSizeInZip64 = 0xFFFFFFFFu;
constexpr std::uint16_t kDosDate1980 = 0x0021;  // 1980-01-01
constexpr std::uint16_t kVersionPlain = 20;
constexpr std::uint16_t kVersionZip64 = 45;
constexpr std::uint16_t kUtf8Names = 0x0800;  // general-purpose flag bit 11
constexpr std::size_t kCrcOffsetInLocalHeader = 14;

// Little-endian fields, appended to a header under construction.
class Fields {
 public:
  Fields& u16(std::uint16_t v) {
    for (int i = 0; i < 2; ++i) bytes_.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    return *this;
  }
  Fields& u32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    return *this;
  }
  Fields& u64(std::uint64_t v) {
    for (int i = 0; i < 8; ++i) bytes_.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    return *this;
  }
  Fields& text(std::string_view s) {
    bytes_.append(s);
    return *this;
  }
  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

bool is_ascii(std::string_view s) {
  for (const char c : s) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

std::uint16_t name_flags(std::string_view name) {
  return is_ascii(name) ? 0 : kUtf8Names;
}

std::uint32_t as_u32_or_marker(std::uint64_t v, bool zip64) {
  return zip64 ? kSizeInZip64 : static_cast<std::uint32_t>(v);
}

}  // namespace

std::optional<std::string> StoredZipWriter::put(std::string_view bytes) {
  if (const int error = write_all(fd_, bytes)) return os_error_text(error);
  offset_ += bytes.size();
  return std::nullopt;
}

std::optional<std::string> StoredZipWriter::begin_entry(std::string_view name, std::uint64_t size) {
  if (name.size() > 0xFFFF) return "entry name too long";
  Entry entry{
      .name = std::string(name), .size = size, .offset = offset_, .zip64 = size > kMaxPlainSize};
  Fields header;
  header.u32(kLocalHeader)
      .u16(entry.zip64 ? kVersionZip64 : kVersionPlain)
      .u16(name_flags(name))
      .u16(0)  // stored
      .u16(0)  // 00:00:00
      .u16(kDosDate1980)
      .u32(0)  // CRC, filled in by end_entry
      .u32(as_u32_or_marker(size, entry.zip64))
      .u32(as_u32_or_marker(size, entry.zip64))
      .u16(static_cast<std::uint16_t>(name.size()))
      .u16(entry.zip64 ? 20 : 0)
      .text(name);
  if (entry.zip64) header.u16(kZip64Extra).u16(16).u64(size).u64(size);
  if (auto error = put(header.bytes())) return error;
  entries_.push_back(std::move(entry));
  written_ = 0;
  return std::nullopt;
}

std::optional<std::string> StoredZipWriter::write(std::string_view bytes) {
  Entry& entry = entries_.back();
  entry.crc = static_cast<std::uint32_t>(
      crc32_z(entry.crc, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size()));
  written_ += bytes.size();
  return put(bytes);
}

std::optional<std::string> StoredZipWriter::end_entry() {
  const Entry& entry = entries_.back();
  if (written_ != entry.size) return "entry size differs from its header";
  Fields crc;
  crc.u32(entry.crc);
  const auto at = static_cast<off_t>(entry.offset + kCrcOffsetInLocalHeader);
  if (::pwrite(fd_, crc.bytes().data(), crc.bytes().size(), at) != 4) {
    return os_error_text(errno);
  }
  return std::nullopt;
}

std::optional<std::string> StoredZipWriter::add_entry(std::string_view name,
                                                      std::string_view bytes) {
  if (auto error = begin_entry(name, bytes.size())) return error;
  if (auto error = write(bytes)) return error;
  return end_entry();
}

std::optional<std::string> StoredZipWriter::finish() {
  const std::uint64_t directory_offset = offset_;
  for (const Entry& entry : entries_) {
    const bool far = entry.offset > kMaxPlainSize;
    Fields extra;
    if (entry.zip64) extra.u64(entry.size).u64(entry.size);
    if (far) extra.u64(entry.offset);
    const bool has_extra = entry.zip64 || far;
    Fields header;
    header.u32(kCentralHeader)
        .u16(has_extra ? kVersionZip64 : kVersionPlain)  // made by: MS-DOS, no permissions
        .u16(has_extra ? kVersionZip64 : kVersionPlain)
        .u16(name_flags(entry.name))
        .u16(0)
        .u16(0)
        .u16(kDosDate1980)
        .u32(entry.crc)
        .u32(as_u32_or_marker(entry.size, entry.zip64))
        .u32(as_u32_or_marker(entry.size, entry.zip64))
        .u16(static_cast<std::uint16_t>(entry.name.size()))
        .u16(has_extra ? static_cast<std::uint16_t>(4 + extra.bytes().size()) : 0)
        .u16(0)  // comment
        .u16(0)  // disk
        .u16(0)  // internal attributes
        .u32(0)  // external attributes
        .u32(as_u32_or_marker(entry.offset, far))
        .text(entry.name);
    if (has_extra) {
      header.u16(kZip64Extra).u16(static_cast<std::uint16_t>(extra.bytes().size()));
      header.text(extra.bytes());
    }
    if (auto error = put(header.bytes())) return error;
  }
  const std::uint64_t directory_size = offset_ - directory_offset;
  const std::uint64_t count = entries_.size();
  const bool zip64_end =
      count >= 0xFFFF || directory_offset > kMaxPlainSize || directory_size > kMaxPlainSize;
  Fields end;
  if (zip64_end) {
    const std::uint64_t zip64_end_offset = offset_;
    end.u32(kZip64End)
        .u64(44)
        .u16(kVersionZip64)
        .u16(kVersionZip64)
        .u32(0)
        .u32(0)
        .u64(count)
        .u64(count)
        .u64(directory_size)
        .u64(directory_offset);
    end.u32(kZip64Locator).u32(0).u64(zip64_end_offset).u32(1);
  }
  end.u32(kEnd)
      .u16(0)
      .u16(0)
      .u16(zip64_end ? 0xFFFF : static_cast<std::uint16_t>(count))
      .u16(zip64_end ? 0xFFFF : static_cast<std::uint16_t>(count))
      .u32(as_u32_or_marker(directory_size, zip64_end))
      .u32(as_u32_or_marker(directory_offset, zip64_end))
      .u16(0);
  return put(end.bytes());
}

}  // namespace lq
