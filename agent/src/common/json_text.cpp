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
  // The library would skip a byte-order mark; a file that starts with one is not JSON text.
  if (text.starts_with("\xEF\xBB\xBF")) {
    return Failure{
        json_error_at("syntax error while parsing value - unexpected byte-order mark", 1, 1)};
  }
  bool too_deep = false;
  try {
    Json value = Json::parse(text, json_depth_limit(too_deep), true);
    if (too_deep) {
      return Failure{"JSON nests deeper than " + std::to_string(kMaxJsonDepth) + " levels"};
    }
    return value;
  } catch (const Json::parse_error& e) {
    return Failure{json_error_text(e)};
  }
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
