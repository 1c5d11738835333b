#include "platform/languages.h"

#include <algorithm>
#include <cstdlib>

#include "text/ascii.h"

namespace lq::platform {
namespace {

bool is_alpha(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return is_ascii_alpha(c); });
}

bool is_digits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return is_ascii_digit(c); });
}

std::optional<std::string> first_set(const EnvReader& env,
                                     std::initializer_list<std::string_view> names) {
  for (const auto name : names) {
    if (auto value = env(name); value && !value->empty()) return value;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> locale_to_language_tag(std::string_view locale) {
  // language[_territory][.codeset][@modifier]
  locale = locale.substr(0, std::min(locale.find('.'), locale.find('@')));
  const auto underscore = locale.find('_');
  const auto language = locale.substr(0, underscore);
  if (language == "C" || language == "POSIX" || !is_alpha(language) || language.size() > 8) {
    return std::nullopt;
  }
  std::string tag = ascii_lower(language);
  if (underscore != std::string_view::npos) {
    // A region is two letters or three digits ("es_419"); anything else is left out.
    const auto territory = locale.substr(underscore + 1);
    if ((is_alpha(territory) && territory.size() == 2) ||
        (is_digits(territory) && territory.size() == 3)) {
      tag += "-" + ascii_upper(territory);
    }
  }
  return tag;
}

std::vector<std::string> ui_languages_from(const EnvReader& env) {
  std::vector<std::string> tags;
  const auto add = [&](std::string_view locale) {
    auto tag = locale_to_language_tag(locale);
    if (tag && std::find(tags.begin(), tags.end(), *tag) == tags.end()) tags.push_back(*tag);
  };
  const auto locale = first_set(env, {"LC_ALL", "LC_MESSAGES", "LANG"});
  // A C locale switches message translation off, LANGUAGE included.
  if (!locale || !locale_to_language_tag(*locale)) return tags;
  if (const auto list = env("LANGUAGE")) {
    std::string_view rest = *list;
    while (!rest.empty()) {
      const auto end = std::min(rest.find(':'), rest.size());
      add(rest.substr(0, end));
      rest.remove_prefix(std::min(end + 1, rest.size()));
    }
  }
  add(*locale);
  return tags;
}

std::vector<std::string> system_ui_languages() {
  return ui_languages_from([](std::string_view name) -> std::optional<std::string> {
    const char* value = std::getenv(std::string(name).c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  });
}

}  // namespace lq::platform
