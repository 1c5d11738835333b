#include "localization/native_localization.h"

#include <algorithm>

#include "localization/native_tables.h"
#include "settings/kv_store.h"
#include "settings/window_settings.h"
#include "text/ascii.h"

namespace lq {
namespace {

bool is_ascii_letters(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return is_ascii_alpha(c); });
}

std::vector<std::string_view> subtags(std::string_view tag) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t dash = tag.find('-', start);
    parts.push_back(tag.substr(start, dash == std::string_view::npos ? dash : dash - start));
    if (dash == std::string_view::npos) return parts;
    start = dash + 1;
  }
}

bool is_supported(std::string_view language) {
  return std::find(kNativeLanguages.begin(), kNativeLanguages.end(), language) !=
         kNativeLanguages.end();
}

// The script a Chinese tag asks for, "zh-Hans" or "zh-Hant"; none when it names another script.
// A script subtag decides before a region, so "zh-Hant-CN" is traditional.
std::optional<std::string_view> chinese_variant(std::string_view lower_tag) {
  const auto parts = subtags(lower_tag);
  for (const auto part : parts) {
    if (part.size() != 4) continue;
    if (part == "hans") return "zh-Hans";
    if (part == "hant") return "zh-Hant";
    return std::nullopt;
  }
  for (const auto part : parts) {
    if (part.size() != 2 || part == "zh") continue;
    if (part == "tw" || part == "hk" || part == "mo") return "zh-Hant";
    return "zh-Hans";
  }
  return "zh-Hans";
}

std::optional<std::string> match_chinese(std::string_view lower_tag,
                                         std::span<const std::string_view> supported) {
  const auto chosen = chinese_variant(lower_tag);
  if (!chosen) return std::nullopt;
  std::vector<std::string_view> candidates;
  for (const auto code : supported) {
    if (subtags(code).front() != "zh") continue;
    if (chinese_variant(ascii_lower(code)) == chosen) candidates.push_back(code);
  }
  for (const auto code : candidates) {
    if (ascii_iequals(code, *chosen)) return std::string(code);
  }
  for (const auto code : candidates) {
    if (ascii_iequals(code, "zh")) return std::string(code);
  }
  if (!candidates.empty()) return std::string(candidates.front());
  return std::nullopt;
}

}  // namespace

std::optional<nlohmann::json> lookup_native_entry(std::string_view language, std::string_view key) {
  const auto table = std::find_if(kNativeTables.begin(), kNativeTables.end(),
                                  [&](const NativeTable& t) { return t.code == language; });
  if (table == kNativeTables.end()) return std::nullopt;
  // Parsed anew each time: lookups are rare and the tables small. A table is part of the program,
  // yet a lookup still never throws.
  nlohmann::json value = nlohmann::json::parse(table->json, nullptr, false);
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = key.find('.', start);
    const std::string part(key.substr(start, dot == std::string_view::npos ? dot : dot - start));
    if (!value.is_object()) return std::nullopt;
    const auto member = value.find(part);
    if (member == value.end()) return std::nullopt;
    nlohmann::json next = std::move(*member);
    value = std::move(next);
    if (dot == std::string_view::npos) return value;
    start = dot + 1;
  }
}

std::optional<std::string> match_language_tag(std::string_view tag,
                                              std::span<const std::string_view> supported) {
  if (tag.empty()) return std::nullopt;
  std::string normalised(tag);
  std::replace(normalised.begin(), normalised.end(), '_', '-');
  const std::string lower = ascii_lower(normalised);

  for (const auto code : supported) {
    if (ascii_iequals(code, normalised)) return std::string(code);
  }
  if (lower.starts_with("zh")) return match_chinese(lower, supported);

  const auto parts = subtags(lower);
  const auto script = std::find_if(parts.begin(), parts.end(), [](std::string_view part) {
    return part.size() == 4 && is_ascii_letters(part);
  });
  if (script != parts.end()) {
    // The bare language is not tried: a Latin-script Serbian user is better served by the fallback
    // than by a Cyrillic table.
    for (const auto code : supported) {
      const auto code_parts = subtags(code);
      if (!ascii_iequals(code_parts.front(), parts.front())) continue;
      if (std::any_of(code_parts.begin() + 1, code_parts.end(),
                      [&](std::string_view part) { return ascii_iequals(part, *script); })) {
        return std::string(code);
      }
    }
    return std::nullopt;
  }

  const std::string_view language = parts.front();
  for (const auto code : supported) {
    if (ascii_iequals(code, language)) return std::string(code);
  }
  const std::string prefix = std::string(language) + "-";
  for (const auto code : supported) {
    if (ascii_lower(code).starts_with(prefix)) return std::string(code);
  }
  return std::nullopt;
}

std::string resolve_native_language(const std::optional<std::string>& preference,
                                    const std::vector<std::string>& system_tags,
                                    std::span<const std::string_view> supported) {
  if (preference) {
    if (auto code = match_language_tag(*preference, supported)) return *code;
  }
  for (const auto& tag : system_tags) {
    if (auto code = match_language_tag(tag, supported)) return *code;
  }
  return std::string(kFallbackLanguage);
}

std::string NativeLocalization::read_language() const {
  const std::shared_lock lock(language_mutex_);
  return language_;
}

void NativeLocalization::write_language(std::string language) {
  const std::unique_lock lock(language_mutex_);
  language_ = std::move(language);
}

std::string NativeLocalization::text(std::string_view key) const {
  for (const std::string& language : {read_language(), std::string(kFallbackLanguage)}) {
    const auto entry = lookup_native_entry(language, key);
    if (entry && entry->is_string() && !entry->get_ref<const std::string&>().empty()) {
      return entry->get<std::string>();
    }
  }
  return std::string(key);
}

Result<void> NativeLocalization::load(KvStores& stores,
                                      const std::vector<std::string>& system_tags) {
  try {
    const auto settings = stores.open_intact(std::string(kWindowSettingsFile));
    const auto preference =
        native_language_preference(settings->get(std::string(kNativeLanguagePreferenceKey)));
    write_language(resolve_native_language(preference, system_tags, kNativeLanguages));
    return {};
  } catch (const StoreError& error) {
    write_language(std::string(kFallbackLanguage));
    return Failure{error.what()};
  }
}

Result<void> NativeLocalization::sync(std::string_view preference, KvStores& stores,
                                      const std::vector<std::string>& system_tags,
                                      const std::function<void()>& relabel) {
  const std::lock_guard update(update_mutex_);
  std::shared_ptr<KvStore> settings;
  try {
    settings = stores.open(std::string(kWindowSettingsFile));
  } catch (const StoreError& error) {
    return Failure{error.what()};
  }
  const std::string key(kNativeLanguagePreferenceKey);
  const std::optional<std::string> language =
      is_supported(preference) ? std::optional<std::string>(preference) : std::nullopt;
  const std::optional<nlohmann::json> stored = settings->get(key);
  const bool stored_string = stored && stored->is_string();
  const bool unchanged = language
                             ? (stored_string && stored->get_ref<const std::string&>() == *language)
                             : !stored_string;
  if (!unchanged) {
    try {
      settings->save_value(key, language ? std::optional<nlohmann::json>(*language) : std::nullopt);
    } catch (const StoreError& error) {
      return Failure{error.what()};
    }
  }
  std::string resolved = resolve_native_language(language, system_tags, kNativeLanguages);
  const bool changed = resolved != read_language();
  write_language(std::move(resolved));
  if (changed && relabel) relabel();
  return {};
}

NativeLocalization& native_localization() {
  static NativeLocalization instance;
  return instance;
}

std::string native_text(std::string_view key) {
  return native_localization().text(key);
}

}  // namespace lq
