#include "settings/window_settings.h"

#include <gtest/gtest.h>

namespace lq {
namespace {

using Json = nlohmann::json;

TEST(WindowBackground, ReadsOnlyAHashAndSixHexDigits) {
  struct Case {
    std::optional<Json> stored;
    Rgba expected;
  };
  const Case cases[] = {
      {Json("#FFA500"), {255, 165, 0, 255}},
      {Json("#abcdef"), {0xab, 0xcd, 0xef, 255}},
      {Json("#000000"), {0, 0, 0, 255}},
      {Json("#0f111"), kDefaultWindowBackground},
      {Json("0f1115"), kDefaultWindowBackground},
      {Json("#0f1115ff"), kDefaultWindowBackground},
      {Json("#0g1115"), kDefaultWindowBackground},
      {Json("#FFA500 "), kDefaultWindowBackground},
      {Json("#ffa5\xc3\xa9"), kDefaultWindowBackground},  // seven bytes, not all digits
      {Json("ffa500#"), kDefaultWindowBackground},
      {Json(0x0f1115), kDefaultWindowBackground},
      {Json(nullptr), kDefaultWindowBackground},
      {Json::array({255, 165, 0}), kDefaultWindowBackground},
      {std::nullopt, kDefaultWindowBackground},
  };
  for (const auto& c : cases) {
    const Rgba got = window_background(c.stored);
    EXPECT_EQ(got, c.expected) << (c.stored ? c.stored->dump() : "absent") << " gave " << got.hex();
  }
}

TEST(WindowBackground, HexIsTheLowerCaseFormThePagesStore) {
  EXPECT_EQ(kDefaultWindowBackground.hex(), "#0f1115");
  EXPECT_EQ(window_background(Json("#FFA500")).hex(), "#ffa500");
}

TEST(WindowFlags, OnlyTheJsonValueTrueTurnsOnMinimizeToTrayOrAMaximisedStart) {
  EXPECT_TRUE(minimize_to_tray(Json(true)));
  EXPECT_TRUE(main_window_maximized(Json(true)));
  for (const std::optional<Json>& stored :
       {std::optional<Json>(Json("true")), std::optional<Json>(Json(1)),
        std::optional<Json>(Json(false)), std::optional<Json>(Json(nullptr)),
        std::optional<Json>()}) {
    EXPECT_FALSE(minimize_to_tray(stored)) << (stored ? stored->dump() : "absent");
    EXPECT_FALSE(main_window_maximized(stored)) << (stored ? stored->dump() : "absent");
  }
}

TEST(NativeLanguagePreference, AnyStringIsAPreference) {
  EXPECT_EQ(native_language_preference(Json("de-AT")), "de-AT");
  EXPECT_EQ(native_language_preference(Json("pt-BR")), "pt-BR");
  EXPECT_EQ(native_language_preference(Json(5)), std::nullopt);
  EXPECT_EQ(native_language_preference(Json::array({"de"})), std::nullopt);
  EXPECT_EQ(native_language_preference(std::nullopt), std::nullopt);
}

}  // namespace
}  // namespace lq
