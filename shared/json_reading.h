// The limits and messages of reading JSON that both the tool server and the workflow store apply.
#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace lq {

// Arrays and objects may nest this deep. Writing a value walks it recursively, so a deeper one
// (an echoed request id, a hand-edited file) could overflow the stack.
inline constexpr int kMaxJsonDepth = 128;

// A parser callback that sets `too_deep` once an array or object starts kMaxJsonDepth levels deep,
// and from then on skips what it reads without building it.
nlohmann::json::parser_callback_t json_depth_limit(bool& too_deep);

// What reading JSON from outside (a file, a peer's line) gave: the value, or why there is none.
struct OutsideJson {
  std::optional<nlohmann::json> value;
  bool too_deep = false;  // well formed, but nested deeper than kMaxJsonDepth
  std::string error;      // json_error_text of the library's error; empty when too_deep
};

// The one reader of outside JSON text: every error the library raises (a syntax error, a number
// past the range of a double such as 1e400, bad UTF-8) comes back as a failure, never as an
// exception, and nesting is limited as json_depth_limit does. A leading byte-order mark is
// skipped, as the library does.
OutsideJson read_outside_json(std::string_view text);

inline constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

// "JSON nests deeper than 128 levels": a file that is JSON, but deeper than these programs read.
std::string json_too_deep_text();

// Why a file that starts with a byte-order mark is no JSON (RFC 8259 allows none), though the
// library would skip it: "syntax error while parsing value - unexpected byte-order mark at line 1
// column 1".
std::string json_byte_order_mark_text();

// "<message> at line <line> column <column>": how every JSON error with a position reads.
std::string json_error_at(std::string_view message, std::size_t line, std::size_t column);

// The library's sentence of a JSON error in that form, without its tag
// ("[json.exception.parse_error.101] "), which means nothing to the reader:
// "syntax error while parsing value - unexpected end of input; ... at line 1 column 2". An error
// without a line and column is its message alone.
std::string json_error_text(const nlohmann::json::exception& error);

}  // namespace lq
