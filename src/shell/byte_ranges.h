// Byte ranges of the shell's own schemes (pages and local files), answered as HTTP answers them.
// The page engine reads the request's Range header itself and serves the part of the device it is
// given; it cannot answer a range that starts at or past the end (it dies), and it reads a suffix
// range ("bytes=-3") from the start of the device. So every answer is decided here first, and the
// engine is only ever handed a range it serves right.
#pragma once

#include <QByteArray>
#include <QMap>
#include <cstdint>
#include <optional>
#include <string_view>

class QIODevice;
class QWebEngineUrlRequestJob;

namespace lq::shell {

struct RangeAnswer {
  enum class Kind {
    kWhole,          // 200: no range asked, or one HTTP says to ignore
    kPart,           // 206: the bytes [first, first + length)
    kUnsatisfiable,  // 416: nothing of the file can be served for it
  };
  Kind kind = Kind::kWhole;
  std::int64_t first = 0;
  std::int64_t length = 0;

  bool operator==(const RangeAnswer&) const = default;
};

// The answer to a request with this Range header (none when the request has none) for a body of
// `size` bytes. Several ranges in one header are answered whole, as the engine serves only one. A
// single range the engine would read but whose form is not plain digits is unsatisfiable, so that
// the engine never acts on a range whose meaning it may read otherwise.
RangeAnswer answer_range(std::optional<std::string_view> header, std::int64_t size);

// The request's Range header, whatever the case of its name.
std::optional<QByteArray> range_header(const QMap<QByteArray, QByteArray>& headers);

// Replies to the job with `body` (open for reading, owned by the job) for its Range header, or
// fails it when the range cannot be served.
void reply_in_ranges(QWebEngineUrlRequestJob& job, const QByteArray& content_type, QIODevice* body);

}  // namespace lq::shell
