// The one form of the names that come from outside and become parts of paths or registry keys:
// session ids of the pages and folder names of pack receipts.
#pragma once

#include <string_view>

namespace lq::speech {

// 1 to 128 bytes, each an ASCII letter or digit, "-", "." or "_", and no "..".
bool is_safe_name_form(std::string_view name);

// A session id of the pages; "Invalid session id" is the refusal.
inline bool is_valid_session_id(std::string_view id) {
  return is_safe_name_form(id);
}

}  // namespace lq::speech
