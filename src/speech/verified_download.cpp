#include "speech/verified_download.h"

#include <vector>

#include "crypto/sha256.h"
#include "file_io.h"
#include "net/download_helpers.h"
#include "net/resumable_transfer.h"
#include "os/files.h"
#include "os_error.h"
#include "speech/model_pack.h"
#include "text/ascii.h"

namespace lq::speech {
namespace {

constexpr std::size_t kBlock = 65536;
constexpr long kTimeoutSeconds = 10;

Result<void> remove_part(const std::filesystem::path& part) {
  std::error_code error;
  std::filesystem::remove(part, error);
  if (error) return Failure{io_error_text(error)};
  return {};
}

Result<void> rename_into_place(const std::filesystem::path& part,
                               const std::filesystem::path& target) {
  std::error_code error;
  std::filesystem::rename(part, target, error);
  if (error) return Failure{io_error_text(error)};
  return {};
}

// Whether `path` holds exactly the expected bytes; a hashing failure is the result's failure.
Result<bool> holds_expected(const std::filesystem::path& path, const VerifiedFile& file,
                            const std::atomic<bool>& cancel) {
  auto digest = sha256_file_hex(path, cancel);
  if (!digest) return Failure{digest.error()};
  return ascii_iequals(digest.value(), file.sha256);
}

// This machine's copy, appended to the partial file from `offset` as a resumed transfer would be.
Result<void> copy_local(const VerifiedFile& file, std::uint64_t offset,
                        const std::atomic<bool>& cancel, const DownloadProgressFn& progress,
                        std::uint64_t& present) {
  auto source = os::open_file(file.local_source, {.read = true});
  if (source.error != 0) return Failure{os_error_text(source.error)};
  if (const int error = os::seek_to(source.fd.get(), offset); error != 0) {
    return Failure{os_error_text(error)};
  }
  if (auto go = check_install_cancelled(cancel); !go) return go;
  auto out = os::open_file(partial_path(file.target), {.read = false,
                                                       .write = true,
                                                       .append = offset > 0,
                                                       .truncate = offset == 0,
                                                       .create = true,
                                                       .permissions = 0644});
  if (out.error != 0) return Failure{os_error_text(out.error)};
  present = offset;
  std::vector<char> buffer(kBlock);
  for (;;) {
    if (auto go = check_install_cancelled(cancel); !go) return go;
    const auto read = os::read_some(source.fd.get(), buffer.data(), buffer.size());
    if (read.error != 0) return Failure{os_error_text(read.error)};
    if (read.bytes == 0) break;
    if (read.bytes > file.size - present) return Failure{"Download exceeds expected size"};
    if (const int error = write_all(out.fd.get(), std::string_view(buffer.data(), read.bytes))) {
      return Failure{os_error_text(error)};
    }
    present += read.bytes;
    progress(present);
  }
  if (const int error = os::sync_file(out.fd.get()); error != 0)
    return Failure{os_error_text(error)};
  if (const int error = out.fd.close(); error != 0) return Failure{os_error_text(error)};
  return {};
}

// The remote copy through the application's resumable transfer, with this file's wording.
Result<void> fetch_remote(const VerifiedFile& file, std::uint64_t offset,
                          const std::atomic<bool>& cancel, const DownloadProgressFn& progress,
                          std::uint64_t& present) {
  ResumableTransfer transfer;
  transfer.url = file.url;
  transfer.part = partial_path(file.target);
  transfer.offset = offset;
  transfer.expected_total = file.size;
  transfer.user_agent = "Lumenquill";
  transfer.connect_timeout_seconds = kTimeoutSeconds;
  transfer.idle_timeout_seconds = kTimeoutSeconds;
  transfer.buffer_size = static_cast<long>(kBlock);
  transfer.ca_file = file.ca_file;
  const std::string exact = "bytes " + std::to_string(offset) + "-" +
                            std::to_string(file.size == 0 ? 0 : file.size - 1) + "/" +
                            std::to_string(file.size);
  transfer.accepts_range = [&exact](std::string_view header) { return header == exact; };
  transfer.cancelled = [&cancel] { return cancel.load(); };
  // The transfer also reports the count at which the file opened; this file's callers hear of
  // writes only.
  bool opened = false;
  transfer.on_progress = [&](std::uint64_t bytes, std::optional<std::uint64_t>) {
    present = bytes;
    if (std::exchange(opened, true)) progress(bytes);
  };
  const TransferEnd end = run_resumable_transfer(transfer);
  present = end.present;
  using Kind = TransferEnd::Kind;
  switch (end.kind) {
    case Kind::kComplete:
      return {};
    case Kind::kNoAnswer:
    case Kind::kInterrupted:
      return Failure{download_failed_text(*end.transport)};
    case Kind::kStatus:
      return Failure{"Download failed: " + std::to_string(end.status) + " " +
                     std::string(http_reason_phrase(end.status))};
    case Kind::kRangeMissing:
      return Failure{"Resume response lacks Content-Range"};
    case Kind::kRangeMismatch:
      return Failure{"Resume Content-Range does not match the requested asset"};
    case Kind::kTooLarge:
      return Failure{"Download exceeds expected size"};
    case Kind::kCancelled:
      return Failure{"Installation canceled"};
    case Kind::kRefused:
    case Kind::kFileError:
      return Failure{end.detail};
  }
  return {};
}

}  // namespace

std::filesystem::path partial_path(const std::filesystem::path& target) {
  auto part = target;
  return part.replace_extension("part");
}

Result<void> check_install_cancelled(const std::atomic<bool>& cancel) {
  if (cancel.load()) return Failure{"Installation canceled"};
  return {};
}

Result<std::string> sha256_file_hex(const std::filesystem::path& path,
                                    const std::atomic<bool>& cancel) {
  auto opened = os::open_file(path, {.read = true});
  if (opened.error != 0) return Failure{os_error_text(opened.error)};
  Sha256 digest;
  std::vector<char> buffer(kBlock);
  for (;;) {
    if (auto go = check_install_cancelled(cancel); !go) return Failure{go.error()};
    const auto read = os::read_some(opened.fd.get(), buffer.data(), buffer.size());
    if (read.error != 0) return Failure{os_error_text(read.error)};
    if (read.bytes == 0) return digest.hex_digest();
    digest.update(std::string_view(buffer.data(), read.bytes));
  }
}

Result<void> download_verified_file(const VerifiedFile& file, const std::atomic<bool>& cancel,
                                    const DownloadProgressFn& progress) {
  if (auto go = check_install_cancelled(cancel); !go) return go;
  if (!file.url.empty()) {
    if (auto https = require_https(
            file.url, "Asset URL must use HTTPS (loopback HTTP is for development only)");
        !https) {
      return https;
    }
  }
  std::error_code error;
  if (is_file_at(file.target)) {
    const auto length = std::filesystem::file_size(file.target, error);
    if (error) return Failure{io_error_text(error)};
    if (length == file.size) {
      auto same = holds_expected(file.target, file, cancel);
      if (!same) return Failure{same.error()};
      if (same.value()) {
        progress(file.size);
        return {};
      }
    }
  }
  const auto part = partial_path(file.target);
  std::uint64_t offset = 0;
  const auto facts = std::filesystem::status(part, error);
  if (error && error != std::errc::no_such_file_or_directory) return Failure{io_error_text(error)};
  if (!error && std::filesystem::exists(facts)) {
    const auto length = std::filesystem::file_size(part, error);
    if (error) return Failure{io_error_text(error)};
    if (length < file.size) {
      offset = length;
    } else if (length > file.size) {
      if (auto removed = remove_part(part); !removed) return removed;
    } else {
      auto same = holds_expected(part, file, cancel);
      if (!same) return Failure{same.error()};
      if (same.value()) {
        if (auto moved = rename_into_place(part, file.target); !moved) return moved;
        progress(file.size);
        return {};
      }
      if (auto removed = remove_part(part); !removed) return removed;
    }
  }

  std::uint64_t present = 0;
  auto fetched = file.url.empty() ? copy_local(file, offset, cancel, progress, present)
                                  : fetch_remote(file, offset, cancel, progress, present);
  if (!fetched) return fetched;
  if (auto go = check_install_cancelled(cancel); !go) return go;
  if (present != file.size) {
    return Failure{"Download ended before the expected byte count; retry to resume"};
  }
  auto same = holds_expected(part, file, cancel);
  if (!same) return Failure{same.error()};
  if (!same.value()) {
    std::filesystem::remove(part, error);
    return Failure{"Asset SHA-256 verification failed"};
  }
  if (auto go = check_install_cancelled(cancel); !go) return go;
  return rename_into_place(part, file.target);
}

}  // namespace lq::speech
