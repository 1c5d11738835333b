#include "text/unicode_text.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace lq {
namespace {

TEST(IsValidUtf8, Table) {
  struct Case {
    std::string bytes;
    bool valid;
  };
  const Case cases[] = {
      {"plain", true},
      {"\xC3\xA9", true},           // é
      {"\xF0\x9F\x8E\xAC", true},   // 🎬
      {"\xC3", false},              // cut short
      {"\xC0\xAF", false},          // overlong "/"
      {"\xED\xA0\x80", false},      // surrogate
      {"\xF4\x90\x80\x80", false},  // past U+10FFFF
      {"\xFF", false},
      {"\x80", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << c.bytes;
}

TEST(Echoed, WholeUpToTheLimitElseCutWithAnEllipsis) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"abcd", "abcd"},
      {"abcde", "abcd\u2026"},
      {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9",
       "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\u2026"},          // never splits é
      {"\xFF\xFF\xFF\xFF\xFF", "\xFF\xFF\xFF\xFF\u2026"},  // a bad byte counts as one
  };
  for (const auto& [text, shown] : cases) EXPECT_EQ(echoed(text, 4), shown) << text;
  const std::string huge(10 << 20, 'n');
  EXPECT_EQ(echoed(huge), std::string(kEchoChars, 'n') + "\u2026");
}

TEST(LossyUtf8, ReplacesEachBadByteAndKeepsEveryGoodCharacter) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain", "plain"},
      {"caf\xC3\xA9", "caf\xC3\xA9"},
      {"a\xFF"
       "b",
       "a\xEF\xBF\xBD"
       "b"},
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // overlong: each byte replaced
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
      {"end\xC3", "end\xEF\xBF\xBD"},
  };
  for (const auto& [bytes, text] : cases) {
    EXPECT_EQ(lossy_utf8(bytes), text) << bytes;
    EXPECT_TRUE(is_valid_utf8(lossy_utf8(bytes)));
  }
}

TEST(TruncateChars, CountsCharactersNotBytes) {
  const std::string ascii81(81, 'a');
  EXPECT_EQ(truncate_chars(ascii81, 80), std::string(80, 'a'));

  std::string multi;
  for (int i = 0; i < 80; ++i) multi += "é";
  EXPECT_EQ(truncate_chars(multi, 80), multi);
  EXPECT_EQ(truncate_chars(multi + "🎬", 80), multi);
  EXPECT_EQ(truncate_chars("🎬🎬", 1), "🎬");
  EXPECT_EQ(truncate_chars("abc", 0), "");
  EXPECT_EQ(truncate_chars("", 3), "");
}

TEST(TrimWhiteSpace, RemovesUnicodeWhiteSpaceAtBothEndsOnly) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"  a b  ", "a b"},
      {"\t\n\v\f\r x \r\n", "x"},
      {"\xC2\xA0x\xE3\x80\x80", "x"},      // no-break space, ideographic space
      {"\xE2\x80\xA8x\xE2\x80\x8A", "x"},  // line separator, hair space
      {"\xE2\x80\x8Bx", "\xE2\x80\x8Bx"},  // a zero-width space is not white space
      {"\xC3\xA9 ", "\xC3\xA9"},
      {"   ", ""},
      {"", ""},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(trim_white_space(text), expected) << text;
  }
}

TEST(AlphanumericWords, SplitsOnEverythingButLettersAndDigitsOfAnyScript) {
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
      {"bread, rolls & 2 cakes", {"bread", "rolls", "2", "cakes"}},
      {"crème-brûlée", {"crème", "brûlée"}},
      {"οδός—東京", {"οδός", "東京"}},
      {"snake_case", {"snake", "case"}},
      {" .,; ", {}},
      {"", {}},
  };
  for (const auto& [text, words] : cases) {
    EXPECT_EQ(alphanumeric_words(text), words) << text;
  }
}

}  // namespace
}  // namespace lq
