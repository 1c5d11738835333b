// The tool server's one JSON writer: compact text, object keys in name order (byte order), strings
// escaped as JSON requires (quotation mark, backslash, control characters) and every other
// character written as itself in UTF-8; numbers with a fraction in their shortest round-trip form,
// whole-valued doubles with ".0", and non-finite numbers as null. Its one reader takes exactly one
// JSON value of bounded nesting.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "json_reading.h"
#include "result.h"

namespace lq::agent {

using Json = nlohmann::json;

std::string write_json(const Json& value);

// The one JSON value the text holds, white space around it allowed; none when the text is not
// JSON, holds more than one value, or nests deeper than kMaxJsonDepth.
std::optional<Json> read_json(std::string_view text);

// The one JSON value of a file's text, like read_json (a leading byte-order mark is skipped), or
// the reader's message naming the problem and where it lies ("syntax error ... at line 1 column
// 1"), or json_too_deep_text().
Result<Json> parse_json_text(std::string_view text);

// The text of the number that the member `key` of the object `text` holds, exactly as written
// there (the reader keeps only a double of an integer past 64 bits); the last such member, as the
// reader keeps the last of repeated keys. None when `text` is no object or the member holds no
// number. `text` must be JSON that read_json accepts.
std::optional<std::string_view> member_number_text(std::string_view text, std::string_view key);
// The text of any value that the member `key` holds, exactly as written, under the same rules.
// `text` need only be well formed: it may nest deeper than read_json reads.
std::optional<std::string_view> member_value_text(std::string_view text, std::string_view key);

// Equality of JSON values in which a floating-point number never equals an integer (1.0 is not 1);
// integers compare by value however they are stored.
bool same_json(const Json& a, const Json& b);

}  // namespace lq::agent
