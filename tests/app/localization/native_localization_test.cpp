#include "localization/native_localization.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "commands/command_dispatch.h"
#include "localization/native_tables.h"
#include "settings/kv_store.h"
#include "temp_dir.h"

namespace lq {
namespace {

using Json = nlohmann::json;

TEST(MatchLanguageTag, ChoosesTheSupportedCode) {
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"de-DE", "de"},
      {"en-GB", "en"},
      {"pt-PT", "pt-BR"},
      {"pt", "pt-BR"},
      {"pt_br", "pt-BR"},
      {"ja-JP", "ja"},
      {"ko-KR", "ko"},
      {"zh-TW", "zh-Hant"},
      {"zh-HK", "zh-Hant"},
      {"zh-MO", "zh-Hant"},
      {"zh-CN", "zh-Hans"},
      {"zh-SG", "zh-Hans"},
      {"zh", "zh-Hans"},
      // The script decides before the region.
      {"zh-Hant-CN", "zh-Hant"},
      {"zh-Hans-TW", "zh-Hans"},
      {"ZH_hant", "zh-Hant"},
      {"zh-Latn", std::nullopt},
      // Another explicit script must be in the code itself; the bare language is not tried.
      {"sr-Latn-RS", std::nullopt},
      {"de-Latn-DE", std::nullopt},
      {"sv-SE", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [tag, expected] : cases) {
    EXPECT_EQ(match_language_tag(tag, kNativeLanguages), expected) << tag;
  }
}

TEST(MatchLanguageTag, ChineseCandidatesComeFromTheGivenList) {
  const std::vector<std::string_view> plain = {"en", "zh"};
  EXPECT_EQ(match_language_tag("zh-CN", plain), "zh");
  const std::vector<std::string_view> traditional_only = {"en", "zh-Hant"};
  EXPECT_EQ(match_language_tag("zh-CN", traditional_only), std::nullopt);
  EXPECT_EQ(match_language_tag("zh-HK", traditional_only), "zh-Hant");
  const std::vector<std::string_view> latin_serbian = {"en", "sr-Latn"};
  EXPECT_EQ(match_language_tag("sr-Latn-RS", latin_serbian), "sr-Latn");
}

TEST(ResolveNativeLanguage, PreferenceThenSystemThenEnglish) {
  struct Case {
    std::optional<std::string> preference;
    std::vector<std::string> system;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"fr", {"de-DE"}, "fr"},
      {"system", {"de-DE"}, "de"},
      {std::nullopt, {"sv-SE", "ja-JP"}, "ja"},
      {std::nullopt, {"sv-SE"}, "en"},
      {std::nullopt, {}, "en"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(resolve_native_language(c.preference, c.system, kNativeLanguages), c.expected)
        << c.preference.value_or("(none)");
  }
}

std::set<std::string> keys_of(const Json& table) {
  std::set<std::string> keys;
  for (const auto& [section, members] : table.items()) {
    for (const auto& [name, text] : members.items()) {
      EXPECT_TRUE(text.is_string() && !text.get<std::string>().empty()) << section << "." << name;
      keys.insert(section + "." + name);
    }
  }
  return keys;
}

TEST(NativeTables, EveryLanguageHasEveryEnglishText) {
  const std::set<std::string> plural_many = {"es", "fr", "it", "pt-BR"};
  const auto english_table = std::find_if(kNativeTables.begin(), kNativeTables.end(),
                                          [](const NativeTable& t) { return t.code == "en"; });
  ASSERT_NE(english_table, kNativeTables.end());
  const auto english = keys_of(Json::parse(english_table->json));
  ASSERT_EQ(english.size(), 88u);
  ASSERT_EQ(kNativeTables.size(), kNativeLanguages.size());
  for (std::size_t i = 0; i < kNativeTables.size(); ++i) {
    const auto& table = kNativeTables[i];
    EXPECT_EQ(table.code, kNativeLanguages[i]);
    auto expected = english;
    if (plural_many.contains(std::string(table.code))) {
      expected.insert("drawHint.drawingsFadeAfterSeconds_many");
    }
    EXPECT_EQ(keys_of(Json::parse(table.json)), expected) << table.code;
  }
}

TEST(NativeText, FallsBackToEnglishThenToTheKey) {
  NativeLocalization localization;
  struct Case {
    std::string language, key, expected;
  };
  const std::vector<Case> cases = {
      {"", "tray.open", "Open Lumenquill"},
      {"de", "tray.open", "Lumenquill öffnen"},
      {"ja", "errors.appClosed", "Lumenquill は終了しています。"},
      {"en", "errors.onlyMainWindowCanFinishClosing",
       "Only the main window can finish closing itself."},
      // A whole section is not a text.
      {"en", "tray", "tray"},
      {"en", "errors.noSuchKey", "errors.noSuchKey"},
      {"en", "tray.open.more", "tray.open.more"},
      // Only four tables carry this plural form, and English is not one of them.
      {"de", "drawHint.drawingsFadeAfterSeconds_many", "drawHint.drawingsFadeAfterSeconds_many"},
      {"fr", "drawHint.drawingsFadeAfterSeconds_many",
       "Les dessins s'estompent après {{count}} de secondes sans dessin"},
      // Codes are case-sensitive: an unsupported current language gives English.
      {"DE", "tray.exit", "Exit"},
  };
  for (const auto& c : cases) {
    localization.write_language(c.language);
    EXPECT_EQ(localization.text(c.key), c.expected) << c.language << " " << c.key;
  }
}

class NativeLanguageSync : public ::testing::Test {
 protected:
  std::filesystem::path settings_path() const { return dir_.path() / "window-settings.json"; }
  void write_settings(const Json& value) { std::ofstream(settings_path()) << value.dump(); }
  Json saved() const { return Json::parse(std::ifstream(settings_path())); }

  // Syncs and reports how often the windows were relabelled.
  int sync(std::string_view preference, const std::vector<std::string>& system) {
    int relabels = 0;
    const auto synced = localization_.sync(preference, stores_, system, [&] { ++relabels; });
    EXPECT_TRUE(synced) << synced.error();
    return relabels;
  }

  test::TempDir dir_;
  KvStores stores_{dir_.path(), [](const StoreChange&) {}};
  NativeLocalization localization_;
};

TEST_F(NativeLanguageSync, SystemRemovesTheStoredPreference) {
  write_settings({{"nativeLanguagePreference", "fr"}, {"other", 1}});
  localization_.write_language("fr");
  EXPECT_EQ(sync("system", {"de-DE"}), 1);
  EXPECT_EQ(localization_.read_language(), "de");
  EXPECT_EQ(saved(), Json({{"other", 1}}));
}

TEST_F(NativeLanguageSync, ALanguageIsStoredWhateverTheSystem) {
  localization_.write_language("de");
  EXPECT_EQ(sync("fr", {"de-DE"}), 1);
  EXPECT_EQ(localization_.read_language(), "fr");
  EXPECT_EQ(saved(), Json({{"nativeLanguagePreference", "fr"}}));
}

TEST_F(NativeLanguageSync, AnUnchangedLanguageRelabelsNothingEvenWhenTheStoreChanges) {
  localization_.write_language("de");
  EXPECT_EQ(sync("de", {"de-DE"}), 0);
  EXPECT_EQ(saved(), Json({{"nativeLanguagePreference", "de"}}));
  EXPECT_EQ(sync("system", {"de-DE"}), 0);
  EXPECT_EQ(saved(), Json::object());
  EXPECT_EQ(localization_.read_language(), "de");
}

TEST_F(NativeLanguageSync, OnlyExactCodesArePreferences) {
  write_settings({{"nativeLanguagePreference", "ja"}});
  localization_.write_language("ja");
  // "FR" is not one of the codes: it counts as no preference.
  EXPECT_EQ(sync("FR", {"ko-KR"}), 1);
  EXPECT_EQ(localization_.read_language(), "ko");
  EXPECT_EQ(saved(), Json::object());
}

TEST_F(NativeLanguageSync, AFailedSaveChangesNeitherLanguageNorStore) {
  localization_.write_language("en");
  auto settings = stores_.open("window-settings.json");
  // A folder in the file's place refuses the save's rename.
  std::filesystem::create_directories(settings_path() / "blocker");
  const auto synced = localization_.sync("fr", stores_, {"en-US"}, [] {});
  ASSERT_FALSE(synced) << "the sync succeeded";
  EXPECT_FALSE(synced.error().empty());
  EXPECT_EQ(localization_.read_language(), "en");
  EXPECT_FALSE(settings->has("nativeLanguagePreference"));
}

TEST_F(NativeLanguageSync, StartUpLoadsTheStoredPreferenceOrFollowsTheSystem) {
  write_settings({{"nativeLanguagePreference", "zh_TW"}});
  EXPECT_TRUE(localization_.load(stores_, {"de-DE"}));
  EXPECT_EQ(localization_.read_language(), "zh-Hant");

  // A settings file that cannot be read, or is damaged, is no store of the user's choice: the
  // core's texts fall back to English and the store's text says why, for the start-up warning.
  std::filesystem::remove(settings_path());
  std::filesystem::create_directories(settings_path());
  NativeLocalization unreadable;
  KvStores fresh(dir_.path(), [](const StoreChange&) {});
  const auto loaded = unreadable.load(fresh, {"de-DE"});
  ASSERT_FALSE(loaded);
  EXPECT_NE(loaded.error().find("window-settings.json"), std::string::npos) << loaded.error();
  EXPECT_EQ(unreadable.read_language(), "en");

  std::filesystem::remove(settings_path());
  std::ofstream(settings_path()) << "{\"nativeLanguagePreference\": \"fr\",";
  NativeLocalization damaged;
  KvStores again(dir_.path(), [](const StoreChange&) {});
  EXPECT_FALSE(damaged.load(again, {"de-DE"}));
  EXPECT_EQ(damaged.read_language(), "en");
}

}  // namespace
}  // namespace lq
