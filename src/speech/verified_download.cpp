#include "speech/verified_download.h"

#include <vector>

#include "crypto/sha256.h"
#include "file_io.h"
#include "net/download_helpers.h"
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

Result<void> copy_local(const VerifiedFile& file, std::uint64_t offset,
                        const std::function<Result<void>(bool restart)>& on_start,
                        const std::function<Result<bool>(std::string_view)>& on_bytes) {
  auto opened = os::open_file(file.local_source, {.read = true});
  if (opened.error != 0) return Failure{os_error_text(opened.error)};
  if (const int error = os::seek_to(opened.fd.get(), offset); error != 0) {
    return Failure{os_error_text(error)};
  }
  if (auto started = on_start(offset == 0); !started) return started;
  std::vector<char> buffer(kBlock);
  for (;;) {
    const auto read = os::read_some(opened.fd.get(), buffer.data(), buffer.size());
    if (read.error != 0) return Failure{os_error_text(read.error)};
    if (read.bytes == 0) return {};
    auto more = on_bytes(std::string_view(buffer.data(), read.bytes));
    if (!more) return Failure{more.error()};
  }
}

Result<void> fetch_remote(const VerifiedFile& file, std::uint64_t offset,
                          const std::function<Result<void>(bool restart)>& on_start,
                          const std::function<Result<bool>(std::string_view)>& on_bytes) {
  // The client's callbacks cannot carry a failure through libcurl: they keep it and abort.
  std::optional<std::string> failure;
  HttpGet request;
  request.url = file.url;
  request.user_agent = "Lumenquill";
  request.connect_timeout_seconds = kTimeoutSeconds;
  request.idle_timeout_seconds = kTimeoutSeconds;
  request.buffer_size = static_cast<long>(kBlock);
  request.redirect_policy = download_redirect_policy;
  request.ca_file = file.ca_file;
  if (offset > 0) request.headers.push_back("Range: bytes=" + std::to_string(offset) + "-");
  request.on_headers = [&](long status, const HttpHeaders& headers) {
    if (status == 206) {
      const auto range = find_header(headers, "content-range");
      if (!range || !is_visible_header_text(*range)) {
        failure = "Resume response lacks Content-Range";
        return false;
      }
      const std::uint64_t last = file.size == 0 ? 0 : file.size - 1;
      const std::string expected = "bytes " + std::to_string(offset) + "-" + std::to_string(last) +
                                   "/" + std::to_string(file.size);
      if (*range != expected) {
        failure = "Resume Content-Range does not match the requested asset";
        return false;
      }
      auto started = on_start(offset == 0);
      if (!started) failure = started.error();
      return started.ok();
    }
    if (status == 200) {
      auto started = on_start(true);
      if (!started) failure = started.error();
      return started.ok();
    }
    failure = "Download failed: " + std::to_string(status) + " " +
              std::string(http_reason_phrase(status));
    return false;
  };
  request.on_body = [&](std::string_view bytes) {
    auto more = on_bytes(bytes);
    if (!more) failure = more.error();
    return more.ok() && more.value();
  };
  try {
    http_get(request);
  } catch (const HttpError& error) {
    if (failure) return Failure{*failure};
    return Failure{download_failed_text(error)};
  }
  if (failure) return Failure{*failure};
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

  FileDescriptor out(-1);
  std::uint64_t present = 0;
  const auto on_start = [&](bool restart) -> Result<void> {
    if (auto go = check_install_cancelled(cancel); !go) return go;
    auto opened = os::open_file(part, {.read = false,
                                       .write = true,
                                       .append = !restart,
                                       .truncate = restart,
                                       .create = true,
                                       .permissions = 0644});
    if (opened.error != 0) return Failure{os_error_text(opened.error)};
    out = std::move(opened.fd);
    present = restart ? 0 : offset;
    return {};
  };
  const auto on_bytes = [&](std::string_view bytes) -> Result<bool> {
    if (auto go = check_install_cancelled(cancel); !go) return Failure{go.error()};
    if (bytes.size() > file.size - present) return Failure{"Download exceeds expected size"};
    if (const int written = write_all(out.get(), bytes); written != 0) {
      return Failure{os_error_text(written)};
    }
    present += bytes.size();
    progress(present);
    return true;
  };
  auto fetched = file.url.empty() ? copy_local(file, offset, on_start, on_bytes)
                                  : fetch_remote(file, offset, on_start, on_bytes);
  if (!fetched) return fetched;
  if (const int synced = os::sync_file(out.get()); synced != 0) {
    return Failure{os_error_text(synced)};
  }
  if (const int closed = out.close(); closed != 0) return Failure{os_error_text(closed)};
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
