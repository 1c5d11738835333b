#include "project_id.h"

#include <algorithm>

#include "text/ascii.h"

namespace lq {

bool is_safe_project_id(std::string_view id) {
  if (id.empty() || id == "..") return false;
  std::size_t units = 0;
  for (const char c : id) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte & 0xC0) != 0x80) ++units;  // one unit per character ...
    if (byte >= 0xF0) ++units;           // ... and two above U+FFFF
    if (byte < 0x20 || byte == 0x7F || c == '/' || c == '\\' || c == ':') return false;
  }
  return units <= kMaxProjectIdUnits;
}

bool is_plain_project_id(std::string_view id) {
  return !id.empty() && std::all_of(id.begin(), id.end(), [](char c) {
    return is_ascii_alnum(c) || c == '-' || c == '_';
  });
}

}  // namespace lq
