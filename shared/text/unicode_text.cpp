#include "unicode_text.h"

#include <locale.h>
#include <wctype.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace lq {
namespace {

bool is_continuation(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

bool is_white_space(std::uint32_t cp) {
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F ||
         cp == 0x205F || cp == 0x3000;
}

// The code point that starts at `i` and its length in bytes; the text is taken as valid UTF-8.
std::pair<std::uint32_t, std::size_t> decode_at(std::string_view text, std::size_t i) {
  const auto c = static_cast<unsigned char>(text[i]);
  std::size_t len = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : 4;
  if (i + len > text.size()) len = text.size() - i;
  std::uint32_t cp = len == 1 ? c : c & (0x3F >> (len - 1));
  for (std::size_t k = 1; k < len; ++k) {
    cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
  }
  return {cp, len};
}

void append_utf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

locale_t utf8_locale() {
  static const locale_t utf8 = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  return utf8;
}

// The length of the well-formed character that starts at `i` (no overlong form, surrogate or value
// past U+10FFFF), or 0 when the bytes there do not start one.
std::size_t well_formed_length(std::string_view bytes, std::size_t i) {
  const auto lead = static_cast<unsigned char>(bytes[i]);
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (i + length > bytes.size()) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    const auto next = static_cast<unsigned char>(bytes[i + k]);
    if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xBF)) return 0;
  }
  return length;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    const std::size_t length = well_formed_length(bytes, i);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

std::string lossy_utf8(std::string_view bytes) {
  static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    const std::size_t length = well_formed_length(bytes, i);
    if (length == 0) {
      out.append(kReplacement);
      ++i;
    } else {
      out.append(bytes.substr(i, length));
      i += length;
    }
  }
  return out;
}

std::string truncate_chars(std::string_view text, std::size_t n) {
  std::size_t chars = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A character starts at every byte that is not a continuation byte.
    if (!is_continuation(text[i])) {
      if (chars == n) return std::string(text.substr(0, i));
      ++chars;
    }
  }
  return std::string(text);
}

std::size_t char_count(std::string_view text) {
  std::size_t chars = 0;
  for (const char c : text) {
    if (!is_continuation(c)) ++chars;
  }
  return chars;
}

std::string echoed(std::string_view text, std::size_t max_chars) {
  std::size_t chars = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Every byte but a continuation byte starts a character.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (chars++ == max_chars) return std::string(text.substr(0, i)) + "\u2026";
  }
  return std::string(text);
}

std::string_view trim_white_space(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    const auto [cp, len] = decode_at(text, begin);
    if (!is_white_space(cp)) break;
    begin += len;
  }
  std::size_t end = text.size();
  while (end > begin) {
    // Step back to the first byte of the last character.
    std::size_t start = end - 1;
    while (start > begin && is_continuation(text[start])) --start;
    if (!is_white_space(decode_at(text, start).first)) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

bool is_blank(std::string_view text) {
  return trim_white_space(text).empty();
}

std::string to_lower(std::string_view text) {
  // The C.UTF-8 locale carries the simple Unicode mappings; the one unconditional mapping to more
  // than one character (U+0130) and the final sigma are added here.
  static const locale_t utf8 = utf8_locale();
  std::vector<std::uint32_t> cps;
  for (std::size_t i = 0; i < text.size();) {
    const auto [cp, len] = decode_at(text, i);
    cps.push_back(cp);
    i += len;
  }
  const auto lower = [](std::uint32_t cp) -> std::uint32_t {
    return utf8 ? static_cast<std::uint32_t>(::towlower_l(static_cast<wint_t>(cp), utf8)) : cp;
  };
  const auto is_cased = [](std::uint32_t cp) {
    return utf8 && (::towlower_l(static_cast<wint_t>(cp), utf8) != static_cast<wint_t>(cp) ||
                    ::towupper_l(static_cast<wint_t>(cp), utf8) != static_cast<wint_t>(cp));
  };
  std::string out;
  for (std::size_t k = 0; k < cps.size(); ++k) {
    const std::uint32_t cp = cps[k];
    if (cp == 0x0130) {
      append_utf8(out, 'i');
      append_utf8(out, 0x0307);
    } else if (cp == 0x03A3) {
      const bool after_cased = k > 0 && is_cased(cps[k - 1]);
      const bool before_cased = k + 1 < cps.size() && is_cased(cps[k + 1]);
      append_utf8(out, after_cased && !before_cased ? 0x03C2 : 0x03C3);
    } else {
      append_utf8(out, lower(cp));
    }
  }
  return out;
}

std::vector<std::string> alphanumeric_words(std::string_view text) {
  const locale_t utf8 = utf8_locale();
  std::vector<std::string> words;
  std::string word;
  for (std::size_t i = 0; i < text.size();) {
    const auto [cp, len] = decode_at(text, i);
    const bool alphanumeric = utf8 ? ::iswalnum_l(static_cast<wint_t>(cp), utf8) != 0
                                   : (cp < 0x80 && ((cp | 0x20) - 'a' < 26 || cp - '0' < 10));
    if (alphanumeric) {
      word.append(text.substr(i, len));
    } else if (!word.empty()) {
      words.push_back(std::move(word));
      word.clear();
    }
    i += len;
  }
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

}  // namespace lq
