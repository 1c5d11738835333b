// The one resumable download of the application: a GET into a partial file, resumed from its
// length with an open-ended range request, a 200 answer restarting it from its first byte, never
// more bytes than the file may hold, flushed to disk before it counts as received. What the bytes
// must be, and what each ending means to the user, is the caller's: the update installer checks a
// signature, a model file its SHA-256.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "net/download_helpers.h"
#include "result.h"

namespace lq {

struct ResumableTransfer {
  std::string url;
  std::filesystem::path part;
  std::uint64_t offset = 0;  // bytes of `part` kept from an earlier attempt
  // The file's length when the caller knows it: a resumed answer must name it, and no more bytes
  // are taken; else the answer's own length limits the body.
  std::optional<std::uint64_t> expected_total;
  std::string user_agent;
  long connect_timeout_seconds = 10;
  long idle_timeout_seconds = 10;
  long buffer_size = 65536;
  std::optional<std::filesystem::path> ca_file;
  // Whether a resumed answer's Content-Range value continues the partial file; by default it must
  // start at the offset and end at the last byte of the whole.
  std::function<bool(std::string_view content_range)> accepts_range;
  // Checked before the partial file opens and before every write; true stops the transfer.
  std::function<bool()> cancelled;
  // Once the answer is known, before the partial file opens: the file's whole length when the
  // answer says it, and whether the file starts again from byte 0. A failure stops the transfer.
  std::function<Result<void>(std::optional<std::uint64_t> total, bool restarted)> on_answer;
  // The bytes of the file present, after the file opened and after every write.
  std::function<void(std::uint64_t present, std::optional<std::uint64_t> total)> on_progress;
};

struct TransferEnd {
  enum class Kind {
    kComplete,       // the body ended and the partial file is on disk
    kNoAnswer,       // no answer came (connection, TLS, refused redirect, time-out)
    kInterrupted,    // the body broke off
    kStatus,         // an answer other than 200 or a usable 206
    kRangeMissing,   // 206 without a visible-ASCII Content-Range
    kRangeMismatch,  // 206 whose range does not continue the file
    kTooLarge,       // more bytes than the file may hold; they were not written
    kRefused,        // on_answer failed; `detail` is its sentence
    kCancelled,
    kFileError,  // opening, writing or flushing the partial file; `detail` is the system's text
  };
  Kind kind = Kind::kComplete;
  std::string detail;
  std::optional<HttpError> transport;  // kNoAnswer and kInterrupted
  long status = 0;
  std::uint64_t present = 0;
  std::optional<std::uint64_t> total;
};

TransferEnd run_resumable_transfer(const ResumableTransfer& transfer);

// "bytes <start>-<end>/<total>" -> (start, end, total); nothing for any other form.
std::optional<std::tuple<std::uint64_t, std::uint64_t, std::uint64_t>> parse_content_range(
    std::string_view header);

}  // namespace lq
