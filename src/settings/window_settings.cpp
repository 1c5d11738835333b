#include "settings/window_settings.h"

#include <array>

namespace lq {
namespace {

std::optional<std::uint8_t> hex_digit(char c) {
  if (c >= '0' && c <= '9') return static_cast<std::uint8_t>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<std::uint8_t>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<std::uint8_t>(c - 'A' + 10);
  return std::nullopt;
}

bool only_true(const std::optional<nlohmann::json>& value) {
  return value && value->is_boolean() && value->get<bool>();
}

}  // namespace

std::string Rgba::hex() const {
  constexpr std::string_view kDigits = "0123456789abcdef";
  std::string text = "#";
  for (const std::uint8_t byte : {r, g, b}) {
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0x0f];
  }
  return text;
}

Rgba window_background(const std::optional<nlohmann::json>& value) {
  if (!value || !value->is_string()) return kDefaultWindowBackground;
  const auto& text = value->get_ref<const std::string&>();
  if (text.size() != 7 || text[0] != '#') return kDefaultWindowBackground;
  std::array<std::uint8_t, 3> bytes{};
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto high = hex_digit(text[1 + 2 * i]);
    const auto low = hex_digit(text[2 + 2 * i]);
    if (!high || !low) return kDefaultWindowBackground;
    bytes[i] = static_cast<std::uint8_t>(*high << 4 | *low);
  }
  return Rgba{bytes[0], bytes[1], bytes[2], 0xff};
}

bool minimize_to_tray(const std::optional<nlohmann::json>& value) {
  return only_true(value);
}

bool main_window_maximized(const std::optional<nlohmann::json>& value) {
  return only_true(value);
}

std::optional<std::string> native_language_preference(const std::optional<nlohmann::json>& value) {
  if (!value || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

}  // namespace lq
