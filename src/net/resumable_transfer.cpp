#include "net/resumable_transfer.h"

#include <charconv>
#include <limits>
#include <tuple>

#include "file_io.h"
#include "os/files.h"
#include "os_error.h"

namespace lq {
namespace {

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

bool continues(std::string_view header, std::uint64_t offset,
               std::optional<std::uint64_t> expected_total) {
  const auto range = parse_content_range(header);
  return range && std::get<0>(*range) == offset &&
         std::get<1>(*range) < std::numeric_limits<std::uint64_t>::max() &&
         std::get<1>(*range) + 1 == std::get<2>(*range) &&
         (!expected_total || *expected_total == std::get<2>(*range));
}

}  // namespace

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

TransferEnd run_resumable_transfer(const ResumableTransfer& transfer) {
  TransferEnd end;
  // The client's callbacks cannot throw through libcurl: they keep the ending here and abort.
  std::optional<TransferEnd::Kind> stop;
  bool answered = false;
  FileDescriptor file(-1);
  std::optional<std::uint64_t> limit = transfer.expected_total;
  const auto halt = [&](TransferEnd::Kind kind, std::string detail = {}) {
    stop = kind;
    end.detail = std::move(detail);
    return false;
  };
  const auto is_cancelled = [&] { return transfer.cancelled && transfer.cancelled(); };

  HttpGet request;
  request.url = transfer.url;
  request.user_agent = transfer.user_agent;
  request.connect_timeout_seconds = transfer.connect_timeout_seconds;
  request.idle_timeout_seconds = transfer.idle_timeout_seconds;
  request.buffer_size = transfer.buffer_size;
  request.redirect_policy = download_redirect_policy;
  request.ca_file = transfer.ca_file;
  if (transfer.offset > 0) {
    request.headers.push_back("Range: bytes=" + std::to_string(transfer.offset) + "-");
  }
  request.on_headers = [&](long status, const HttpHeaders& headers) {
    answered = true;
    end.status = status;
    bool restart = true;
    std::optional<std::uint64_t> total;
    if (status == 206 && transfer.offset > 0) {
      const auto header = find_header(headers, "content-range");
      if (!header || !is_visible_header_text(*header))
        return halt(TransferEnd::Kind::kRangeMissing);
      const bool accepted = transfer.accepts_range
                                ? transfer.accepts_range(*header)
                                : continues(*header, transfer.offset, transfer.expected_total);
      if (!accepted) return halt(TransferEnd::Kind::kRangeMismatch);
      total = std::get<2>(*parse_content_range(*header));
      restart = false;
    } else if (status == 200) {
      const auto length = find_header(headers, "content-length");
      total = length ? parse_number(*length) : std::nullopt;
    } else {
      return halt(TransferEnd::Kind::kStatus);
    }
    if (!limit) limit = total;
    if (transfer.on_answer) {
      if (auto accepted = transfer.on_answer(total, restart); !accepted) {
        return halt(TransferEnd::Kind::kRefused, accepted.error());
      }
    }
    if (is_cancelled()) return halt(TransferEnd::Kind::kCancelled);
    auto opened = os::open_file(transfer.part, {.read = false,
                                                .write = true,
                                                .append = !restart,
                                                .truncate = restart,
                                                .create = true,
                                                .permissions = 0644});
    if (opened.error != 0) return halt(TransferEnd::Kind::kFileError, os_error_text(opened.error));
    file = std::move(opened.fd);
    end.present = restart ? 0 : transfer.offset;
    end.total = total;
    if (transfer.on_progress) transfer.on_progress(end.present, total);
    return true;
  };
  request.on_body = [&](std::string_view bytes) {
    if (bytes.empty()) return true;
    if (is_cancelled()) return halt(TransferEnd::Kind::kCancelled);
    if (limit && bytes.size() > *limit - end.present) return halt(TransferEnd::Kind::kTooLarge);
    if (const int written = write_all(file.get(), bytes); written != 0) {
      return halt(TransferEnd::Kind::kFileError, os_error_text(written));
    }
    end.present += bytes.size();
    if (transfer.on_progress) transfer.on_progress(end.present, end.total);
    return true;
  };

  try {
    http_get(request);
  } catch (const HttpError& error) {
    if (stop) {
      end.kind = *stop;
      return end;
    }
    end.kind = answered ? TransferEnd::Kind::kInterrupted : TransferEnd::Kind::kNoAnswer;
    end.transport = error;
    return end;
  }
  if (stop) {
    end.kind = *stop;
    return end;
  }
  if (const int synced = os::sync_file(file.get()); synced != 0) {
    end.kind = TransferEnd::Kind::kFileError;
    end.detail = os_error_text(synced);
    return end;
  }
  if (const int closed = file.close(); closed != 0) {
    end.kind = TransferEnd::Kind::kFileError;
    end.detail = os_error_text(closed);
    return end;
  }
  end.kind = TransferEnd::Kind::kComplete;
  return end;
}

}  // namespace lq
