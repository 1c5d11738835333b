#include "unicode_text.h"

namespace lq::workflows {
namespace {

bool is_continuation(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

bool is_white_space(char32_t cp) {
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F ||
         cp == 0x205F || cp == 0x3000;
}

char32_t decode(std::string_view sequence) {
  const auto lead = static_cast<unsigned char>(sequence.front());
  char32_t cp = sequence.size() == 1   ? lead
                : sequence.size() == 2 ? lead & 0x1Fu
                : sequence.size() == 3 ? lead & 0x0Fu
                                       : lead & 0x07u;
  for (const char c : sequence.substr(1)) cp = (cp << 6) | (static_cast<unsigned char>(c) & 0x3Fu);
  return cp;
}

// The first character of the text and its bytes.
std::string_view first_char(std::string_view text) {
  std::size_t length = 1;
  while (length < text.size() && is_continuation(text[length])) ++length;
  return text.substr(0, length);
}

std::string_view last_char(std::string_view text) {
  std::size_t start = text.size() - 1;
  while (start > 0 && is_continuation(text[start])) --start;
  return text.substr(start);
}

}  // namespace

std::size_t count_code_points(std::string_view text) {
  std::size_t count = 0;
  for (const char c : text) {
    if (!is_continuation(c)) ++count;
  }
  return count;
}

bool is_blank(std::string_view text) {
  return trim_white_space(text).empty();
}

std::string_view trim_white_space(std::string_view text) {
  while (!text.empty()) {
    const std::string_view c = first_char(text);
    if (!is_white_space(decode(c))) break;
    text.remove_prefix(c.size());
  }
  while (!text.empty()) {
    const std::string_view c = last_char(text);
    if (!is_white_space(decode(c))) break;
    text.remove_suffix(c.size());
  }
  return text;
}

}  // namespace lq::workflows
