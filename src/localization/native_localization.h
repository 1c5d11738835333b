// The core's own texts in the user's language: the tray menu and tooltip, the titles of the small
// windows the core opens and some error sentences. The language is chosen from the user's stored
// preference or the system's interface language; a text missing from it falls back to English,
// then to its key.
#pragma once

#include <array>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <shared_mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "result.h"

namespace lq {

class KvStores;

// In this order, which is also the search order of tag matching.
inline constexpr std::array<std::string_view, 10> kNativeLanguages = {
    "de", "en", "es", "fr", "it", "ja", "ko", "pt-BR", "zh-Hans", "zh-Hant"};
inline constexpr std::string_view kFallbackLanguage = "en";

// The JSON value at the dotted key of a language's table, whatever its type; none for a language
// that is not exactly one of the supported codes or a key that leads nowhere.
std::optional<nlohmann::json> lookup_native_entry(std::string_view language, std::string_view key);

// The supported code that a BCP 47 tag (or a locale name with "_") asks for, if any. Chinese picks
// its script from the tag ("zh-TW" is traditional); any other explicit script must appear in the
// supported code itself, so "sr-Latn-RS" matches nothing rather than plain "sr".
std::optional<std::string> match_language_tag(std::string_view tag,
                                              std::span<const std::string_view> supported);

// The preference when it matches, else the first system tag that matches, else "en".
std::string resolve_native_language(const std::optional<std::string>& preference,
                                    const std::vector<std::string>& system_tags,
                                    std::span<const std::string_view> supported);

// The current language of the core's texts and the lock that serialises changing it.
class NativeLocalization {
 public:
  // Empty until start-up has chosen one; texts then come out in English.
  std::string read_language() const;
  void write_language(std::string language);

  // The text of `key` in the current language, else English, else the key; an empty text counts
  // as missing. Never fails; callable while any other lock is held.
  std::string text(std::string_view key) const;

  // Start-up: the stored preference (when "window-settings.json" opens) and the system's tags
  // choose the language. Fails with the store's error text when the store could not be opened; the
  // language is then English.
  Result<void> load(KvStores& stores, const std::vector<std::string>& system_tags);

  // The pages' preference: one of the supported codes, or anything else ("system") for none. It is
  // stored in "window-settings.json" (only when it changed), the language is resolved again, and
  // `relabel` runs, still under the update lock, only when the language changed. Fails with the
  // store's error text; the language then stays as it was.
  Result<void> sync(std::string_view preference, KvStores& stores,
                    const std::vector<std::string>& system_tags,
                    const std::function<void()>& relabel);

 private:
  mutable std::shared_mutex language_mutex_;
  std::string language_;
  std::mutex update_mutex_;
};

// The process's one instance, shared by the shell, the tray and every command.
NativeLocalization& native_localization();
// native_localization().text(key).
std::string native_text(std::string_view key);

}  // namespace lq
