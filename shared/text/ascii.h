// ASCII-only character rules for texts whose form is ASCII by definition (file extensions, language
// tags, device names, header names): other bytes pass through unchanged and never match a letter.
#pragma once

#include <string>
#include <string_view>

namespace lq {

constexpr bool is_ascii_digit(char c) {
  return c >= '0' && c <= '9';
}
constexpr bool is_ascii_alpha(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
constexpr bool is_ascii_alnum(char c) {
  return is_ascii_digit(c) || is_ascii_alpha(c);
}
constexpr char ascii_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
constexpr char ascii_upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string ascii_lower(std::string_view text);
std::string ascii_upper(std::string_view text);

// Equal when compared with ASCII letters folded to one case.
bool ascii_iequals(std::string_view a, std::string_view b);

}  // namespace lq
