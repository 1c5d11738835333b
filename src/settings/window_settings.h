// "window-settings.json": the settings the core needs before any page has loaded (the main window's
// background colour, the language of the core's own texts, minimise to tray, whether the main
// window was maximised when it was last seen). The store facility
// holds the file; these readers turn one key's stored value (none when the key is absent) into the
// setting, with the defaults that an absent or malformed value gives.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace lq {

inline constexpr std::string_view kWindowSettingsFile = "window-settings.json";
inline constexpr std::string_view kWindowBackgroundKey = "windowBackground";
inline constexpr std::string_view kMinimizeToTrayKey = "minimizeToTray";
inline constexpr std::string_view kNativeLanguagePreferenceKey = "nativeLanguagePreference";
inline constexpr std::string_view kMainWindowMaximizedKey = "mainWindowMaximized";

struct Rgba {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  std::uint8_t a = 255;

  // "#rrggbb" in lower case; the alpha byte is left out.
  std::string hex() const;
  bool operator==(const Rgba&) const = default;
};

// "#0f1115", opaque.
inline constexpr Rgba kDefaultWindowBackground{0x0f, 0x11, 0x15, 0xff};

// Only a string of "#" and exactly six hexadecimal digits (either case) counts; always opaque.
Rgba window_background(const std::optional<nlohmann::json>& value);
// Only the JSON value true turns it on.
bool minimize_to_tray(const std::optional<nlohmann::json>& value);
// Only the JSON value true opens the main window maximised.
bool main_window_maximized(const std::optional<nlohmann::json>& value);
// Any JSON string is a preference, matched later like a language tag; anything else is none.
std::optional<std::string> native_language_preference(const std::optional<nlohmann::json>& value);

}  // namespace lq
