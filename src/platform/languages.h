// The user's interface languages, most preferred first, as BCP 47 tags ("pt-BR", "de").
// On Linux they come from the locale environment: LANGUAGE (a colon-separated list, honoured only
// when a real locale is set, as gettext does), then the first set of LC_ALL, LC_MESSAGES and LANG.
// "C" and "POSIX" name no language.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lq::platform {

using EnvReader = std::function<std::optional<std::string>(std::string_view name)>;

// From the process environment.
std::vector<std::string> system_ui_languages();
// From the given reader (tests pass a table).
std::vector<std::string> ui_languages_from(const EnvReader& env);

// "pt_BR.UTF-8@euro" -> "pt-BR"; none for "C", "POSIX" or an empty value.
std::optional<std::string> locale_to_language_tag(std::string_view locale);

}  // namespace lq::platform
