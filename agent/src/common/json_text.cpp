#include "common/json_text.h"

#include <algorithm>

namespace lq::agent {

std::string write_json(const Json& value) {
  // nlohmann writes std::map-ordered keys, escapes only what JSON requires when ensure_ascii is
  // off, prints 1.0 as "1.0" and NaN/Infinity as null. Strings that hold invalid UTF-8 (file names
  // from the disk, say) are written with U+FFFD in place of the bad bytes rather than failing the
  // reply.
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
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
