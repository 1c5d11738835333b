#include "shell/byte_ranges.h"

#include <QIODevice>
#include <QWebEngineUrlRequestJob>
#include <charconv>
#include <string>

#include "text/ascii.h"

namespace lq::shell {
namespace {

using Kind = RangeAnswer::Kind;

constexpr RangeAnswer kWhole{};
constexpr RangeAnswer kUnsatisfiable{.kind = Kind::kUnsatisfiable};

std::string_view trimmed(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// Plain decimal digits that fit in 63 bits.
std::optional<std::int64_t> position(std::string_view text) {
  if (text.empty()) return std::nullopt;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

RangeAnswer answer_range(std::optional<std::string_view> header, std::int64_t size) {
  if (!header) return kWhole;
  const auto equals = header->find('=');
  if (equals == std::string_view::npos ||
      !ascii_iequals(trimmed(header->substr(0, equals)), "bytes"))
    return kWhole;  // another unit: HTTP ignores the header, and so does the engine
  const std::string_view set = header->substr(equals + 1);
  if (set.find(',') != std::string_view::npos) return kWhole;
  const std::string_view spec = trimmed(set);
  const auto dash = spec.find('-');
  if (dash == std::string_view::npos) return kWhole;  // not a range: HTTP ignores it
  const std::string_view first_text = trimmed(spec.substr(0, dash));
  const std::string_view last_text = trimmed(spec.substr(dash + 1));
  if (first_text.empty()) {
    const auto suffix = position(last_text);
    if (!suffix || *suffix == 0 || size == 0) return kUnsatisfiable;
    const std::int64_t length = std::min(*suffix, size);
    return {.kind = Kind::kPart, .first = size - length, .length = length};
  }
  const auto first = position(first_text);
  if (!first) return kUnsatisfiable;
  std::optional<std::int64_t> last;
  if (!last_text.empty()) {
    last = position(last_text);
    if (!last) return kUnsatisfiable;
    if (*last < *first) return kWhole;  // not a valid range: HTTP ignores it
  }
  if (*first >= size) return kUnsatisfiable;
  const std::int64_t end = last ? std::min(*last, size - 1) : size - 1;
  return {.kind = Kind::kPart, .first = *first, .length = end - *first + 1};
}

std::optional<QByteArray> range_header(const QMap<QByteArray, QByteArray>& headers) {
  for (auto it = headers.cbegin(); it != headers.cend(); ++it) {
    if (it.key().compare("range", Qt::CaseInsensitive) == 0) return it.value();
  }
  return std::nullopt;
}

void reply_in_ranges(QWebEngineUrlRequestJob& job, const QByteArray& content_type,
                     QIODevice* body) {
  const std::optional<QByteArray> header = range_header(job.requestHeaders());
  const RangeAnswer answer =
      answer_range(header ? std::optional<std::string_view>(std::string_view(
                                header->constData(), static_cast<std::size_t>(header->size())))
                          : std::nullopt,
                   body->size());
  if (answer.kind == Kind::kUnsatisfiable) {
    // The engine has no way to send a 416 from here; a failed request is what it then reports.
    job.fail(QWebEngineUrlRequestJob::RequestFailed);
    return;
  }
  // The engine seeks to the range's start itself, except for a suffix range, which it would read
  // from wherever the device stands: stand there first. Its own length limit ends the part.
  if (answer.kind == Kind::kPart && !body->seek(answer.first)) {
    job.fail(QWebEngineUrlRequestJob::RequestFailed);
    return;
  }
  job.reply(content_type, body);
}

}  // namespace lq::shell
