// The character classes the device-fact name rules share. All are ASCII: no other character is a
// digit, a letter or white space here.
#pragma once

#include <string>
#include <string_view>

#include "text/ascii.h"

namespace lq::usage::text_rules {

// Tab, line feed, form feed, carriage return and space; not the vertical tab.
inline bool is_space(char c) {
  return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}
inline bool is_separator(char c) {
  return is_space(c) || c == '-';
}

inline std::string_view skip_spaces(std::string_view text) {
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  return text;
}

inline std::string_view skip_separators(std::string_view text) {
  while (!text.empty() && is_separator(text.front())) text.remove_prefix(1);
  return text;
}

// The longest leading run of ASCII digits.
inline std::string_view digit_run(std::string_view text) {
  std::size_t n = 0;
  while (n < text.size() && is_ascii_digit(text[n])) ++n;
  return text.substr(0, n);
}

// The text after the first occurrence of `word`, or none when it does not occur.
inline bool after(std::string_view text, std::string_view word, std::string_view& rest) {
  const auto at = text.find(word);
  if (at == std::string_view::npos) return false;
  rest = text.substr(at + word.size());
  return true;
}

}  // namespace lq::usage::text_rules
