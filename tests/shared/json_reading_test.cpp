#include "json_reading.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lq {
namespace {

std::string error_of(const std::string& text) {
  try {
    const nlohmann::json parsed = nlohmann::json::parse(text);
    return "parsed " + parsed.dump();
  } catch (const nlohmann::json::exception& error) {
    return json_error_text(error);
  }
}

TEST(JsonErrorText, TheMessageThenItsLineAndColumn) {
  struct Case {
    std::string text;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"",
       "syntax error while parsing value - unexpected end of input; expected '[', '{', or a "
       "literal at line 1 column 1"},
      {"{\"a\": }",
       "syntax error while parsing value - unexpected '}'; expected '[', '{', or a literal at "
       "line 1 column 7"},
      {"[1,\n2",
       "syntax error while parsing array - unexpected end of input; expected ']' at "
       "line 2 column 2"},
      {"{} x",
       "syntax error while parsing value - invalid literal; last read: '{} x'; expected "
       "end of input at line 1 column 4"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of(c.text), c.expected) << c.text;
}

TEST(JsonErrorText, AnErrorWithoutAPositionIsItsMessageAlone) {
  try {
    const nlohmann::json number = 1;
    const nlohmann::json& value = number.at("key");
    FAIL() << "a number has no keys: " << value.dump();
  } catch (const nlohmann::json::exception& error) {
    EXPECT_EQ(json_error_text(error), "cannot use at() with number");
  }
  try {
    const nlohmann::json read = nlohmann::json::from_cbor(std::vector<std::uint8_t>{0x18});
    FAIL() << "a cut-off number is not CBOR: " << read.dump();
  } catch (const nlohmann::json::exception& error) {
    const std::string text = json_error_text(error);
    EXPECT_TRUE(text.starts_with("syntax error while parsing CBOR number")) << text;
    EXPECT_EQ(text.find(" at "), std::string::npos) << text;
  }
}

}  // namespace
}  // namespace lq
