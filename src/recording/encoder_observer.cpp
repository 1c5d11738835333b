#include "recording/encoder_observer.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <regex>
#include <type_traits>

#include "text/unicode_text.h"

namespace lq::recording {
namespace {

constexpr std::size_t kPendingBytes = 65536;
constexpr std::size_t kEndReportLines = 6;
constexpr std::string_view kCaptureMarker = "9090909";
constexpr std::uint64_t kMissedPerReport = 1000;
// A screen grab's first picture is taken while ffmpeg opens its inputs, seconds at most before it
// reports it.
constexpr double kLongestGrabAge = 10.0;

std::string_view trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n\f\v");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n\f\v");
  return text.substr(first, last - first + 1);
}

std::string_view trim_end(std::string_view text) {
  const auto last = text.find_last_not_of(" \t\r\n\f\v");
  return last == std::string_view::npos ? std::string_view{} : text.substr(0, last + 1);
}

// Digits with an optional leading "+" (and "-" for a signed type), no overflow.
template <typename T>
std::optional<T> parse_integer(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty() || (std::is_unsigned_v<T> && text.starts_with('-'))) return std::nullopt;
  T value = 0;
  const auto parsed = std::from_chars(text.data(), text.data() + text.size(), value);
  if (parsed.ec != std::errc() || parsed.ptr != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<double> parse_decimal(std::string_view text) {
  static const std::regex decimal(R"([+-]?([0-9]+(\.[0-9]*)?|\.[0-9]+)([eE][+-]?[0-9]+)?)");
  if (!std::regex_match(text.begin(), text.end(), decimal)) return std::nullopt;
  if (text.starts_with('+')) text.remove_prefix(1);
  double value = 0;
  const auto parsed = std::from_chars(text.data(), text.data() + text.size(), value);
  if (parsed.ec != std::errc()) return std::nullopt;
  return value;
}

// Moves every complete line out of `pending` into `lines`, cutting a runaway partial line.
template <typename Deliver>
void take_lines(std::string& pending, std::string_view chunk, Deliver deliver) {
  pending.append(chunk);
  if (pending.size() > kPendingBytes)
    pending = keep_end_at_boundary(std::move(pending), kPendingBytes);
  std::size_t start = 0;
  for (auto end = pending.find('\n'); end != std::string::npos; end = pending.find('\n', start)) {
    deliver(lossy_utf8(std::string_view(pending).substr(start, end - start)));
    start = end + 1;
  }
  pending.erase(0, start);
}

}  // namespace

bool ProgressGate::ask(Clock::time_point now) {
  if (last_ && now - *last_ < std::chrono::seconds(1)) return false;
  last_ = now;
  return true;
}

ObserverCells ObserverCells::of(const EncoderRecord& record) {
  return {.exit_state = record.exit_state,
          .output_tail = record.output_tail,
          .first_input_at = record.first_input_at,
          .stats = record.stats};
}

EncoderOutputReader::EncoderOutputReader(ObserverCells cells,
                                         std::function<void(double)> report_progress)
    : cells_(std::move(cells)), report_progress_(std::move(report_progress)) {}

void EncoderOutputReader::output_chunk(std::string_view chunk) {
  take_lines(pending_output_, chunk, [this](const std::string& text) {
    const std::string_view line = trim(text);
    if (line.starts_with("frame=") && line.size() > 6) {
      if (const auto frames = parse_integer<std::uint64_t>(trim(line.substr(6)))) {
        const std::lock_guard guard(cells_.stats->lock);
        cells_.stats->value.frames = *frames;
      }
    } else if (line.starts_with("out_time_us=") && line.size() > 12) {
      if (const auto micros = parse_integer<std::int64_t>(line.substr(12))) {
        const double elapsed = *micros < 1 ? 0.0 : static_cast<double>(*micros) / 1e6;
        if (gate_.ask(Clock::now()) && report_progress_) report_progress_(elapsed);
      }
    }
  });
}

void EncoderOutputReader::error_chunk(std::string_view chunk, Clock::time_point arrival) {
  const std::lock_guard guard(cells_.output_tail->lock);
  take_lines(pending_errors_, chunk,
             [this, arrival](const std::string& text) { error_line(text, arrival); });
}

void EncoderOutputReader::grab_start_line(std::string_view line) {
  awaiting_grab_start_ = false;
  const auto at = line.find("start: ");
  if (!line.starts_with("  Duration: ") || at == std::string_view::npos) return;
  std::string_view value = line.substr(at + 7);
  value = value.substr(0, value.find(','));
  const auto seconds = parse_decimal(trim(value));
  if (!seconds) return;
  // The grab stamps its pictures with the wall clock: the first one's age, now, on the monotonic
  // clock. A value that is not a recent past moment (a clock that jumped) is not used.
  const auto now = std::chrono::system_clock::now();
  const double age = std::chrono::duration<double>(now.time_since_epoch()).count() - *seconds;
  if (!(age >= 0.0 && age < kLongestGrabAge)) return;
  grab_start_ = Clock::now() -
                std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(age));
}

void EncoderOutputReader::error_line(const std::string& text, Clock::time_point arrival) {
  const std::string_view line = trim_end(text);
  // ffmpeg names each input as it opens it, its start time on the line after. The capture graph's
  // marker arrives only once the first picture has been through the encoder's start-up, later
  // than the picture was taken; the take's sound must start where its picture does.
  if (awaiting_grab_start_) grab_start_line(line);
  if (line.starts_with("Input #") && line.find(", x11grab, from ") != std::string_view::npos) {
    awaiting_grab_start_ = !grab_start_;
  }
  if (line.size() > 6 && line.starts_with("[Eval @")) {
    std::string_view value = line;
    if (const auto open = value.find("] "); open != std::string_view::npos) {
      value.remove_prefix(open + 2);
      if (const auto close = value.find("] "); close != std::string_view::npos) {
        value = value.substr(0, close);
      }
      if (graph_value(value, arrival)) return;
    }
  } else if (parse_decimal(trim(line)) && graph_value(trim(line), arrival)) {
    // ffmpeg 5.1 prints the capture graph's values bare, without the "[Eval @" prefix.
    return;
  }
  if (reports_full_disk(line)) disk_full_ = true;
  if (!trim(line).empty()) push_output_tail_line(cells_.output_tail->value, std::string(line));
}

bool EncoderOutputReader::graph_value(std::string_view value, Clock::time_point arrival) {
  if (value.starts_with(kCaptureMarker)) {
    const std::lock_guard guard(cells_.first_input_at->lock);
    if (!cells_.first_input_at->value) {
      cells_.first_input_at->value = grab_start_ ? std::min(*grab_start_, arrival) : arrival;
    }
    return true;
  }
  const auto number = parse_decimal(trim(value));
  if (!number || !(*number < 0)) return false;
  const double rounded = std::round(-*number);
  const std::uint64_t reported = rounded >= 18446744073709551615.0
                                     ? std::numeric_limits<std::uint64_t>::max()
                                     : static_cast<std::uint64_t>(rounded);
  const std::lock_guard guard(cells_.stats->lock);
  cells_.stats->value.missed_frames += reported % kMissedPerReport;
  return true;
}

void observe_encoder(std::shared_ptr<EncoderProcess> process, ObserverCells cells,
                     std::shared_ptr<std::atomic<bool>> stop_requested,
                     std::function<void(double)> report_progress,
                     std::function<void(const std::string&)> end_report) {
  EncoderOutputReader reader(cells, std::move(report_progress));
  // The take is claimed before a full disk's kill: its sound feeders, which then see their encoder
  // go, know that the take is ending and do not report that as a failure of their own.
  std::optional<bool> claimed_for_full_disk;
  process->pump_output([&](std::string_view chunk) { reader.output_chunk(chunk); },
                       [&](std::string_view chunk) {
                         reader.error_chunk(chunk, Clock::now());
                         if (reader.disk_full() && !claimed_for_full_disk) {
                           claimed_for_full_disk = !stop_requested->exchange(true);
                           process->kill();
                         }
                       });
  const std::optional<int> code = process->wait_for_end();
  {
    const std::lock_guard guard(cells.exit_state->lock);
    if (code) {
      cells.exit_state->value = EndedWithCode{*code};
    } else {
      cells.exit_state->value = EndedWithoutCode{};
    }
  }
  const bool claimed =
      claimed_for_full_disk ? *claimed_for_full_disk : !stop_requested->exchange(true);
  if (!claimed) return;
  std::string last_lines;
  {
    const std::lock_guard guard(cells.output_tail->lock);
    last_lines = encoder_failure_text(cells.output_tail->value, kEndReportLines);
  }
  if (end_report) end_report(last_lines);
}

}  // namespace lq::recording
