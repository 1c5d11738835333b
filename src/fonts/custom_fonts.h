// The user's own fonts, one folder per user: each font's bytes under "<id>.font", where the id is
// the SHA-256 of those bytes, beside its record "<id>.json" {id, label}. The same font imported
// twice, or arriving again in a project package, is stored once; nothing here deletes a font.
#pragma once

#include <cstddef>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "result.h"

namespace lq {

inline constexpr std::size_t kMaxCustomFontBytes = 10'485'760;

struct CustomFont {
  std::string id;
  std::string label;
};

void to_json(nlohmann::json& json, const CustomFont& font);

// "fonts" in the application data folder; created only by an import.
std::filesystem::path custom_fonts_dir(const std::filesystem::path& app_data);

// Exactly 64 characters, each 0-9 or a-f.
bool is_custom_font_id(std::string_view id);

// 64 lower-case hexadecimal digits of the bytes' SHA-256.
std::string font_content_id(std::string_view bytes);

// The stored fonts whose record and font file are both in order, sorted by custom_font_order; a
// folder that does not exist lists as empty.
Result<std::vector<CustomFont>> scan_custom_fonts(const std::filesystem::path& folder);

// The font's bytes, checked against its id.
Result<std::string> read_custom_font(const std::filesystem::path& folder, std::string_view id);

// The same for the package export and estimate, with their own sentences for a bad id, a missing
// file and a file too large.
Result<std::string> read_font_for_package(const std::filesystem::path& folder, std::string_view id);

// Stores a font under its content id; `name` (the chosen file's name) gives the kind by its
// extension and the label. A font already stored keeps its label.
Result<CustomFont> store_custom_font(const std::filesystem::path& folder, std::string_view name,
                                     std::string_view bytes);

// Lower-cased labels as UTF-8 bytes, then ids.
bool custom_font_order(const CustomFont& a, const CustomFont& b);

}  // namespace lq
