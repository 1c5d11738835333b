#include "fonts/custom_fonts.h"

#include <algorithm>
#include <array>
#include <optional>
#include <system_error>

#include "crypto/sha256.h"
#include "file_io.h"
#include "os/files.h"
#include "os_error.h"
#include "random_bytes.h"
#include "text/ascii.h"
#include "text/unicode_text.h"

namespace lq {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMaxRecordBytes = 2'048;
constexpr std::size_t kMaxLabelChars = 160;
constexpr std::size_t kMinFontBytes = 12;

fs::path font_file(const fs::path& folder, std::string_view id) {
  return folder / (std::string(id) + ".font");
}

fs::path record_file(const fs::path& folder, std::string_view id) {
  return folder / (std::string(id) + ".json");
}

// The size of the file behind `path` (links followed), or the system's text of the failed status.
Result<std::uint64_t> followed_size(const fs::path& path) {
  const os::FileFacts facts = os::file_facts(path);
  if (!facts.ok()) return Failure{os_error_text(facts.error)};
  return facts.size;
}

std::optional<CustomFont> parse_record(std::string_view text) {
  const auto json = nlohmann::json::parse(text, nullptr, false);
  if (!json.is_object()) return std::nullopt;
  const auto id = json.find("id");
  const auto label = json.find("label");
  if (id == json.end() || label == json.end() || !id->is_string() || !label->is_string()) {
    return std::nullopt;
  }
  return CustomFont{id->get<std::string>(), label->get<std::string>()};
}

std::optional<CustomFont> read_record(const fs::path& path) {
  const FileRead read = read_whole_file(path);
  if (!read.ok()) return std::nullopt;
  return parse_record(read.bytes);
}

bool has_font_signature(std::string_view extension, std::string_view bytes) {
  if (bytes.size() < kMinFontBytes) return false;
  const std::string_view head = bytes.substr(0, 4);
  const bool sfnt =
      head == std::string_view("\x00\x01\x00\x00", 4) || head == "true" || head == "OTTO";
  if (extension == "ttf" || extension == "otf") return sfnt;
  if (extension == "woff") return head == "wOFF";
  if (extension == "woff2") return head == "wOF2";
  return false;
}

// Drops U+0000 to U+001F and U+007F to U+009F (C1 controls are C2 80 to C2 9F in UTF-8).
std::string without_controls(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7F) continue;
    if (c == 0xC2 && i + 1 < text.size()) {
      const auto next = static_cast<unsigned char>(text[i + 1]);
      if (next >= 0x80 && next <= 0x9F) {
        ++i;
        continue;
      }
    }
    out.push_back(static_cast<char>(c));
  }
  return out;
}

std::string font_label(std::string_view name) {
  if (const auto slash = name.find_last_of("/\\"); slash != std::string_view::npos) {
    name.remove_prefix(slash + 1);
  }
  if (const auto dot = name.rfind('.'); dot != std::string_view::npos) name = name.substr(0, dot);
  std::string label = truncate_chars(without_controls(name), kMaxLabelChars);
  if (is_blank(label)) return "Custom font";
  return label;
}

Result<void> write_font_file(const fs::path& path, std::string_view bytes) {
  auto [fd, open_error] = os::open_file(path, os::write_new(0644));
  if (open_error != 0) return Failure{os_error_text(open_error)};
  if (const int error = write_all(fd.get(), bytes)) return Failure{os_error_text(error)};
  if (const int error = fd.close()) return Failure{os_error_text(error)};
  return {};
}

Result<void> write_record(const fs::path& folder, const CustomFont& font) {
  std::string uuid;
  if (const int error = random_uuid_v4(uuid)) return Failure{os_error_text(error)};
  const fs::path temporary = folder / (uuid + ".tmp");
  if (auto checked = write_font_file(temporary, nlohmann::json(font).dump()); !checked)
    return checked;
  if (const int error = os::rename_file(temporary, record_file(folder, font.id))) {
    os::remove_file(temporary);
    return Failure{os_error_text(error)};
  }
  return {};
}

}  // namespace

bool is_custom_font_id(std::string_view id) {
  return id.size() == 64 && std::all_of(id.begin(), id.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

void to_json(nlohmann::json& json, const CustomFont& font) {
  json = nlohmann::json{{"id", font.id}, {"label", font.label}};
}

fs::path custom_fonts_dir(const fs::path& app_data) {
  return app_data / "fonts";
}

std::string font_content_id(std::string_view bytes) {
  return sha256_hex(bytes);
}

Result<std::vector<CustomFont>> scan_custom_fonts(const fs::path& folder) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec == std::errc::no_such_file_or_directory) return std::vector<CustomFont>{};
  if (ec) return Failure{os_error_text(ec.value())};
  std::vector<CustomFont> fonts;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!is_valid_utf8(name) || !name.ends_with(".json")) continue;
    const std::string stem = name.substr(0, name.size() - 5);
    if (!is_custom_font_id(stem)) continue;
    const auto size = followed_size(it->path());
    if (!size || size.value() > kMaxRecordBytes) continue;
    auto record = read_record(it->path());
    if (!record || record->id != stem) continue;
    std::error_code font_ec;
    if (!fs::is_regular_file(font_file(folder, stem), font_ec)) continue;
    fonts.push_back(std::move(*record));
  }
  if (ec) return Failure{os_error_text(ec.value())};
  std::stable_sort(fonts.begin(), fonts.end(), custom_font_order);
  return fonts;
}

Result<std::string> read_custom_font(const fs::path& folder, std::string_view id) {
  if (!is_custom_font_id(id)) return Failure{"Invalid custom font reference."};
  const auto size = followed_size(font_file(folder, id));
  if (!size) return Failure{"Custom font is missing. Upload it again in the Text Inspector."};
  if (size.value() > kMaxCustomFontBytes) return Failure{"Custom font is too large."};
  FileRead read = read_whole_file(font_file(folder, id));
  if (!read.ok()) return Failure{os_error_text(read.error)};
  if (font_content_id(read.bytes) != id) {
    return Failure{"Custom font is damaged. Upload it again in the Text Inspector."};
  }
  return std::move(read.bytes);
}

Result<std::string> read_font_for_package(const fs::path& folder, std::string_view id) {
  if (!is_custom_font_id(id)) return Failure{"Invalid custom font id."};
  const auto size = followed_size(font_file(folder, id));
  if (!size) return Failure{size.error()};
  if (size.value() > kMaxCustomFontBytes) return Failure{"Project font is too large."};
  return read_custom_font(folder, id);
}

Result<CustomFont> store_custom_font(const fs::path& folder, std::string_view name,
                                     std::string_view bytes) {
  if (bytes.size() > kMaxCustomFontBytes) return Failure{"Choose a font smaller than 10 MB."};
  const auto dot = name.rfind('.');
  const std::string extension =
      ascii_lower(dot == std::string_view::npos ? name : name.substr(dot + 1));
  if (!has_font_signature(extension, bytes)) {
    return Failure{"Choose a valid TTF, OTF, WOFF or WOFF2 font file."};
  }
  CustomFont font{font_content_id(bytes), font_label(name)};
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return Failure{os_error_text(ec.value())};
  if (auto stored = read_record(record_file(folder, font.id)); stored && stored->id == font.id) {
    // Already stored: the first label stays. A font file gone or damaged since is written again.
    if (!read_custom_font(folder, font.id)) {
      if (auto checked = write_font_file(font_file(folder, font.id), bytes); !checked)
        return Failure{checked.error()};
    }
    return std::move(*stored);
  }
  if (auto checked = write_font_file(font_file(folder, font.id), bytes); !checked)
    return Failure{checked.error()};
  if (auto checked = write_record(folder, font); !checked) return Failure{checked.error()};
  return font;
}

bool custom_font_order(const CustomFont& a, const CustomFont& b) {
  const std::string la = to_lower(a.label);
  const std::string lb = to_lower(b.label);
  if (la != lb) return la < lb;
  return a.id < b.id;
}

}  // namespace lq
