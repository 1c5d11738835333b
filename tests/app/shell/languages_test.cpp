#include "platform/languages.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace lq::platform {
namespace {

TEST(Languages, LocaleNamesBecomeLanguageTags) {
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"pt_BR.UTF-8", "pt-BR"},
      {"de_DE@euro", "de-DE"},
      {"zh_tw", "zh-TW"},
      {"es_419.UTF-8", "es-419"},
      {"fr", "fr"},
      {"EN_us", "en-US"},
      {"sr_RS@latin", "sr-RS"},
      {"C", std::nullopt},
      {"C.UTF-8", std::nullopt},
      {"POSIX", std::nullopt},
      {"", std::nullopt},
      {"ja_JPN", "ja"},
  };
  for (const auto& [locale, tag] : cases) EXPECT_EQ(locale_to_language_tag(locale), tag) << locale;
}

std::vector<std::string> languages(const std::map<std::string, std::string>& env) {
  return ui_languages_from([&](std::string_view name) -> std::optional<std::string> {
    const auto it = env.find(std::string(name));
    if (it == env.end()) return std::nullopt;
    return it->second;
  });
}

TEST(Languages, EnvironmentPrecedence) {
  using List = std::vector<std::string>;
  EXPECT_EQ(languages({{"LANG", "fr_FR.UTF-8"}}), List{"fr-FR"});
  EXPECT_EQ(languages({{"LANG", "fr_FR.UTF-8"}, {"LC_MESSAGES", "de_DE.UTF-8"}}), List{"de-DE"});
  EXPECT_EQ(languages({{"LC_ALL", "ja_JP.UTF-8"}, {"LC_MESSAGES", "de_DE"}, {"LANG", "fr_FR"}}),
            List{"ja-JP"});
  EXPECT_EQ(languages({{"LC_ALL", ""}, {"LANG", "it_IT"}}), List{"it-IT"}) << "empty means unset";
  EXPECT_EQ(languages({{"LANGUAGE", "pt_BR:pt:en"}, {"LANG", "pt_BR.UTF-8"}}),
            (List{"pt-BR", "pt", "en"}))
      << "LANGUAGE first, without repeats";
  EXPECT_EQ(languages({{"LANGUAGE", "de:fr"}, {"LANG", "C.UTF-8"}}), List{})
      << "a C locale switches translations off, LANGUAGE included";
  EXPECT_EQ(languages({{"LANGUAGE", "de"}}), List{}) << "LANGUAGE alone sets no locale";
  EXPECT_EQ(languages({}), List{});
}

}  // namespace
}  // namespace lq::platform
