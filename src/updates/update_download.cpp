#include "updates/update_download.h"

#include <cerrno>
#include <charconv>
#include <limits>
#include <system_error>

#include "file_io.h"
#include "net/download_helpers.h"
#include "os/files.h"
#include "os_error.h"

namespace lq {
namespace {

constexpr std::string_view kSaveFailed = "Could not save the update download: ";
constexpr std::string_view kResumeMismatch =
    "The resumed update download did not match. It will start again.";
constexpr std::uint64_t kUnknownSizeStep = 4 * 1024 * 1024;
constexpr long kReadBuffer = 256 * 1024;

std::optional<std::uint64_t> parse_number(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return std::nullopt;
  text = text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
  if (text.starts_with('+')) text.remove_prefix(1);
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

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
  if (error) throw UpdateError(std::string(kSaveFailed) + io_error_text(error));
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

std::optional<std::tuple<std::uint64_t, std::uint64_t, std::uint64_t>> parse_content_range(
    std::string_view header) {
  if (!header.starts_with("bytes ")) return std::nullopt;
  header.remove_prefix(6);
  const std::size_t slash = header.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  const std::string_view range = header.substr(0, slash);
  const std::size_t dash = range.find('-');
  if (dash == std::string_view::npos) return std::nullopt;
  const auto start = parse_number(range.substr(0, dash));
  const auto end = parse_number(range.substr(dash + 1));
  const auto total = parse_number(header.substr(slash + 1));
  if (!start || !end || !total) return std::nullopt;
  return std::tuple{*start, *end, *total};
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
  if (error) throw UpdateError(std::string(kSaveFailed) + io_error_text(error));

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

  // The transfer's callbacks cannot throw through the HTTP client: they keep the failure here and
  // abort, and it is thrown once the client has returned.
  std::optional<UpdateError> failure;
  bool answered = false;
  FileDescriptor file(-1);
  std::uint64_t count = 0;
  auto fail = [&failure](std::string text) {
    failure.emplace(std::move(text));
    return false;
  };

  HttpGet request;
  request.url = offer.url;
  request.user_agent = "Lumenquill updater";
  request.connect_timeout_seconds = 20;
  request.idle_timeout_seconds = 60;
  request.buffer_size = kReadBuffer;
  request.redirect_policy = download_redirect_policy;
  request.ca_file = settings.ca_file;
  if (resume > 0) request.headers.push_back("Range: bytes=" + std::to_string(resume) + "-");
  request.on_headers = [&](long status, const HttpHeaders& headers) {
    answered = true;
    bool append = false;
    if (resume > 0 && status == 206) {
      const auto header = find_header(headers, "content-range");
      const auto range =
          header && is_visible_header_text(*header) ? parse_content_range(*header) : std::nullopt;
      const bool matches = range && std::get<0>(*range) == resume &&
                           std::get<1>(*range) < std::numeric_limits<std::uint64_t>::max() &&
                           std::get<1>(*range) + 1 == std::get<2>(*range) &&
                           (!record.total || *record.total == std::get<2>(*range));
      if (!matches) {
        remove_cache_file(part, warn);
        return fail(std::string(kResumeMismatch));
      }
      record.total = std::get<2>(*range);
      append = true;
    } else if (status == 200) {
      resume = 0;
      const auto length = find_header(headers, "content-length");
      record.total = length ? parse_number(*length) : std::nullopt;
    } else {
      if (status == 416) remove_cache_file(part, warn);
      return fail("The update couldn't download (the server answered " + std::to_string(status) +
                  " " + std::string(http_reason_phrase(status)) + ")");
    }
    try {
      write_cached_download(folder, record);
    } catch (const UpdateError& write_failure) {
      return fail(write_failure.what());
    }
    auto opened = os::open_file(part, {.read = false,
                                       .write = true,
                                       .append = append,
                                       .truncate = !append,
                                       .create = true,
                                       .permissions = 0644});
    if (opened.error != 0) return fail(std::string(kSaveFailed) + os_error_text(opened.error));
    file = std::move(opened.fd);
    count = resume;
    progress.report(count, record.total);
    return true;
  };
  request.on_body = [&](std::string_view bytes) {
    if (bytes.empty()) return true;
    count += bytes.size();
    if (record.total && count > *record.total) {
      file.close();
      remove_cache_file(part, warn);
      return fail("The update download was larger than expected. It will start again.");
    }
    if (const int written = write_all(file.get(), bytes); written != 0) {
      return fail(std::string(kSaveFailed) + os_error_text(written));
    }
    progress.report(count, record.total);
    return true;
  };

  try {
    http_get(request);
  } catch (const HttpError& client) {
    if (failure) throw *failure;
    if (!answered) throw UpdateError(std::string("The update couldn't download: ") + client.what());
    throw UpdateError(std::string("The update download was interrupted: ") + client.what());
  }
  if (failure) throw *failure;
  if (const int sync_error = os::sync_file(file.get())) {
    throw UpdateError(os_error_text(sync_error));
  }
  file.close();
  if (record.total && count != *record.total) {
    throw UpdateError("The update download stopped early. It will continue next time.");
  }
  if (!record.total) {
    record.total = count;
    write_cached_download(folder, record);
  }
  finish(folder, offer, key, warn);
}

}  // namespace lq
