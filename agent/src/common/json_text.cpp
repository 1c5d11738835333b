#include "common/json_text.h"

#include <algorithm>

namespace lq::agent {

namespace {

// Whether nlohmann writes the string as it is: printable ASCII, with no quotation mark or
// backslash. Pictures go out as base64 strings of a few hundred kilobytes, and nlohmann's writer
// walks them byte by byte through its UTF-8 check; a plain scan is many times faster.
bool written_as_is(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 0x20 && byte < 0x80 && c != '"' && c != '\\';
  });
}

// nlohmann's own writing of one value: std::map-ordered keys, only what JSON requires escaped
// (ensure_ascii off), 1.0 as "1.0", NaN and Infinity as null, and invalid UTF-8 (file names
// from the disk, say) written with U+FFFD in place of the bad bytes rather than failing the reply.
void append_as_nlohmann(const Json& value, std::string& out) {
  out += value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

void append_string(const std::string& text, std::string& out) {
  if (!written_as_is(text)) {
    append_as_nlohmann(Json(text), out);
    return;
  }
  out += '"';
  out += text;
  out += '"';
}

// The same text as nlohmann writes for the whole value, built from its containers down so that
// the long plain strings are copied rather than escaped.
void append_json(const Json& value, std::string& out) {
  switch (value.type()) {
    case Json::value_t::object: {
      out += '{';
      bool first = true;
      for (const auto& [key, member] : value.items()) {
        if (!first) out += ',';
        first = false;
        append_string(key, out);
        out += ':';
        append_json(member, out);
      }
      out += '}';
      return;
    }
    case Json::value_t::array: {
      out += '[';
      bool first = true;
      for (const Json& element : value) {
        if (!first) out += ',';
        first = false;
        append_json(element, out);
      }
      out += ']';
      return;
    }
    case Json::value_t::string:
      append_string(value.get_ref<const std::string&>(), out);
      return;
    default:
      append_as_nlohmann(value, out);
      return;
  }
}

}  // namespace

std::string write_json(const Json& value) {
  std::string out;
  append_json(value, out);
  return out;
}

std::optional<Json> read_json(std::string_view text) {
  bool too_deep = false;
  Json value = Json::parse(text, json_depth_limit(too_deep), false);
  if (too_deep || value.is_discarded()) return std::nullopt;
  return value;
}

Result<Json> parse_json_text(std::string_view text) {
  OutsideJson read = read_outside_json(text);
  if (read.too_deep) return Failure{json_too_deep_text()};
  if (!read.value) return Failure{std::move(read.error)};
  return std::move(*read.value);
}

namespace {

// A cursor over JSON text already known to be well formed.
class JsonScan {
 public:
  explicit JsonScan(std::string_view text) : text_(text) {
    if (text_.starts_with(kUtf8ByteOrderMark)) at_ = kUtf8ByteOrderMark.size();
  }

  void skip_space() {
    while (at_ < text_.size() &&
           (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r')) {
      ++at_;
    }
  }
  char peek() const { return at_ < text_.size() ? text_[at_] : '\0'; }
  void take() { ++at_; }

  // A string token with its quotation marks.
  std::string_view string_token() {
    const std::size_t start = at_++;
    while (at_ < text_.size() && text_[at_] != '"') at_ += text_[at_] == '\\' ? 2 : 1;
    ++at_;
    return text_.substr(start, std::min(at_, text_.size()) - start);
  }

  // Any value: the text it spans.
  std::string_view value_token() {
    const std::size_t start = at_;
    if (peek() == '"') return string_token();
    int depth = 0;
    while (at_ < text_.size()) {
      const char c = text_[at_];
      if (c == '"') {
        string_token();
        continue;
      }
      if (c == '{' || c == '[') ++depth;
      if (c == '}' || c == ']') {
        if (depth == 0) break;
        --depth;
      }
      if (depth == 0 && (c == ',' || c == ' ' || c == '\t' || c == '\n' || c == '\r')) break;
      ++at_;
      if (depth == 0 && (c == '}' || c == ']')) break;
    }
    return text_.substr(start, at_ - start);
  }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
};

}  // namespace

std::optional<std::string_view> member_value_text(std::string_view text, std::string_view key) {
  JsonScan scan(text);
  scan.skip_space();
  if (scan.peek() != '{') return std::nullopt;
  scan.take();
  std::optional<std::string_view> found;
  for (;;) {
    scan.skip_space();
    if (scan.peek() != '"') return found;
    const std::string_view name = scan.string_token();
    scan.skip_space();
    scan.take();  // ':'
    scan.skip_space();
    const std::string_view value = scan.value_token();
    // Keys may be written with escapes; the reader compares what they stand for.
    const auto decoded = read_json(name);
    if (decoded && decoded->is_string() && decoded->get_ref<const std::string&>() == key) {
      found = value;
    }
    scan.skip_space();
    if (scan.peek() != ',') return found;
    scan.take();
  }
}

std::optional<std::string_view> member_number_text(std::string_view text, std::string_view key) {
  const auto value = member_value_text(text, key);
  const char first = value && !value->empty() ? value->front() : '\0';
  if (first == '-' || (first >= '0' && first <= '9')) return value;
  return std::nullopt;
}

bool same_json(const Json& a, const Json& b) {
  if (a.is_number_float() != b.is_number_float()) return false;
  if (a.is_array() && b.is_array()) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), same_json);
  }
  if (a.is_object() && b.is_object()) {
    if (a.size() != b.size()) return false;
    for (auto ia = a.begin(), ib = b.begin(); ia != a.end(); ++ia, ++ib) {
      if (ia.key() != ib.key() || !same_json(ia.value(), ib.value())) return false;
    }
    return true;
  }
  return a == b;
}

}  // namespace lq::agent
