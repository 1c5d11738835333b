// Character-level views of UTF-8 text: well-formedness, lengths in Unicode scalar values, cutting
// without splitting a character, and Unicode White_Space. Apart from is_valid_utf8 the texts are
// taken as well-formed (the JSON reader accepts nothing else).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace lq {

// True when the bytes are well-formed UTF-8 (no overlong forms, surrogates or values past
// U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

// The bytes as UTF-8, with U+FFFD in place of each byte that is not part of a well-formed
// character.
std::string lossy_utf8(std::string_view bytes);

// The number of Unicode scalar values of a UTF-8 text.
std::size_t char_count(std::string_view text);

// The first n Unicode scalar values of a UTF-8 text; never splits a character.
std::string truncate_chars(std::string_view text, std::size_t n);

// How much of a caller's text an error sentence repeats.
inline constexpr std::size_t kEchoChars = 200;

// The text as an error sentence repeats it: whole up to `max_chars` characters, else its first
// `max_chars` and "…", so a huge argument never makes a huge reply. A byte that is not part of a
// well-formed character counts as one.
std::string echoed(std::string_view text, std::size_t max_chars = kEchoChars);

// The text without the Unicode white space (the White_Space property) at both ends.
std::string_view trim_white_space(std::string_view text);

// Empty or made only of Unicode White_Space characters.
bool is_blank(std::string_view text);

// The full lower-case mapping of the whole text, with the final-sigma rule: "ΟΔΟΣ" gives "οδος"
// ending in "ς", "İ" gives "i" and a combining dot.
std::string to_lower(std::string_view text);

// The maximal runs of letters and digits (any script) in the text, in order; every other character
// separates them.
std::vector<std::string> alphanumeric_words(std::string_view text);

}  // namespace lq
