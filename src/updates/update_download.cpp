#include "updates/update_download.h"

#include <cerrno>
#include <charconv>
#include <limits>
#include <system_error>

#include "file_io.h"
#include "net/download_helpers.h"
#include "net/resumable_transfer.h"
#include "os/files.h"
#include "os_error.h"

namespace lq {
namespace {

constexpr std::string_view kResumeMismatch =
    "The resumed update download did not match. It will start again.";
constexpr std::uint64_t kUnknownSizeStep = 4 * 1024 * 1024;
constexpr long kReadBuffer = 256 * 1024;

void finish(const std::filesystem::path& folder, const UpdateOffer& offer, const std::string& key,
            const UpdateWarn& warn) {
  const auto part = folder / kInstallerPartFile;
  const FileRead file = read_whole_file(part);
  if (!file.ok()) throw UpdateError(os_error_text(file.error));
  try {
    verify_update_signature(file.bytes, offer.signature, key, offer.version);
  } catch (const UpdateError&) {
    remove_cache_file(part, warn);
    throw;
  }
  std::error_code error;
  std::filesystem::rename(part, folder / kInstallerFile, error);
  if (error) throw UpdateError(std::string(kUpdateSaveFailed) + io_error_text(error));
}

}  // namespace

void DownloadProgress::report(std::uint64_t downloaded, std::optional<std::uint64_t> total) {
  std::uint64_t key = 0;
  if (total) {
    constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
    const std::uint64_t scaled = downloaded > kMax / 100 ? kMax : downloaded * 100;
    key = scaled / std::max<std::uint64_t>(*total, 1);
  } else {
    key = downloaded / kUnknownSizeStep;
  }
  if (last_key_ == key) return;
  last_key_ = key;
  if (sink_) sink_(downloaded, total);
}

void download_update_installer(const std::filesystem::path& folder, const UpdateOffer& offer,
                               const std::string& key, DownloadProgress& progress,
                               const UpdateDownloadSettings& settings, const UpdateWarn& warn) {
  if (const auto https = require_https(offer.url, "The update must be downloaded over HTTPS");
      !https) {
    throw UpdateError(https.error());
  }
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) throw UpdateError(std::string(kUpdateSaveFailed) + io_error_text(error));

  const auto part = folder / kInstallerPartFile;
  const auto installer = folder / kInstallerFile;
  CachedDownload record{offer.version, offer.url, offer.signature, std::nullopt};
  if (auto cached = read_cached_download(folder); cached && cached->belongs_to(offer)) {
    record = *cached;
  } else {
    remove_cache_file(part, warn);
    remove_cache_file(installer, warn);
    write_cached_download(folder, record);
  }

  if (std::filesystem::is_regular_file(installer, error)) {
    try {
      const std::string bytes = verify_cached_installer(folder, offer, key, warn);
      progress.report(bytes.size(), bytes.size());
      return;
    } catch (const UpdateError&) {
      // Downloaded again below; a file that failed its signature is gone.
    }
  }

  std::uint64_t resume = 0;
  if (const auto size = std::filesystem::file_size(part, error); !error) {
    resume = size;
  } else if (error != std::errc::no_such_file_or_directory) {
    throw UpdateError(io_error_text(error));
  }
  if (record.total) {
    if (resume > *record.total) {
      remove_cache_file(part, warn);
      resume = 0;
    } else if (resume == *record.total && resume > 0) {
      finish(folder, offer, key, warn);
      return;
    }
  }

  const std::optional<std::uint64_t> known_total = record.total;
  ResumableTransfer transfer;
  transfer.url = offer.url;
  transfer.part = part;
  transfer.offset = resume;
  transfer.user_agent = "Lumenquill updater";
  transfer.connect_timeout_seconds = 20;
  transfer.idle_timeout_seconds = 60;
  transfer.buffer_size = kReadBuffer;
  transfer.ca_file = settings.ca_file;
  transfer.accepts_range = [&](std::string_view header) {
    const auto range = parse_content_range(header);
    return range && std::get<0>(*range) == resume &&
           std::get<1>(*range) < std::numeric_limits<std::uint64_t>::max() &&
           std::get<1>(*range) + 1 == std::get<2>(*range) &&
           (!known_total || *known_total == std::get<2>(*range));
  };
  transfer.on_answer = [&](std::optional<std::uint64_t> total, bool) -> Result<void> {
    record.total = total;
    try {
      write_cached_download(folder, record);
    } catch (const UpdateError& write_failure) {
      return Failure{write_failure.what()};
    }
    return {};
  };
  transfer.on_progress = [&](std::uint64_t present, std::optional<std::uint64_t> total) {
    progress.report(present, total);
  };

  const TransferEnd end = run_resumable_transfer(transfer);
  using Kind = TransferEnd::Kind;
  switch (end.kind) {
    case Kind::kComplete:
      break;
    case Kind::kNoAnswer:
      throw UpdateError(std::string("The update couldn't download: ") + end.transport->what());
    case Kind::kInterrupted:
      throw UpdateError(std::string("The update download was interrupted: ") +
                        end.transport->what());
    case Kind::kStatus:
      if (end.status == 416) remove_cache_file(part, warn);
      throw UpdateError("The update couldn't download (the server answered " +
                        std::to_string(end.status) + " " +
                        std::string(http_reason_phrase(end.status)) + ")");
    case Kind::kRangeMissing:
    case Kind::kRangeMismatch:
      remove_cache_file(part, warn);
      throw UpdateError(std::string(kResumeMismatch));
    case Kind::kTooLarge:
      remove_cache_file(part, warn);
      throw UpdateError("The update download was larger than expected. It will start again.");
    case Kind::kRefused:
    case Kind::kCancelled:
      throw UpdateError(end.detail);
    case Kind::kFileError:
      throw UpdateError(std::string(kUpdateSaveFailed) + end.detail);
  }
  if (record.total && end.present != *record.total) {
    throw UpdateError("The update download stopped early. It will continue next time.");
  }
  if (!record.total) {
    record.total = end.present;
    write_cached_download(folder, record);
  }
  finish(folder, offer, key, warn);
}

}  // namespace lq
