// Bringing one model file of known size and SHA-256 to its place: a complete earlier copy is
// reused after its digest is checked, a partial one is resumed with a range request, anything
// that does not add up to exactly the expected bytes is refused, and the file takes its final name
// only once verified. A raised cancel flag stops it at the next read.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "result.h"

namespace lq::speech {

struct VerifiedFile {
  std::string url;                     // https, or empty to copy `local_source`
  std::filesystem::path local_source;  // a file of this machine holding the same bytes
  std::filesystem::path target;
  std::uint64_t size = 0;
  std::string sha256;
  std::optional<std::filesystem::path> ca_file;
};

// "Installation canceled" once the flag is raised.
Result<void> check_install_cancelled(const std::atomic<bool>& cancel);

// 64 lowercase hexadecimal digits, read in 65,536-byte blocks with a cancel check before each.
Result<std::string> sha256_file_hex(const std::filesystem::path& path,
                                    const std::atomic<bool>& cancel);

// The bytes of this file present so far, after every write.
using DownloadProgressFn = std::function<void(std::uint64_t present)>;

Result<void> download_verified_file(const VerifiedFile& file, const std::atomic<bool>& cancel,
                                    const DownloadProgressFn& progress);

// downloads/<digest> -> downloads/<digest>.part; "x.bin" -> "x.part".
std::filesystem::path partial_path(const std::filesystem::path& target);

}  // namespace lq::speech
