#include "packages/package_fonts.h"

#include <algorithm>

#include "file_io.h"
#include "os_error.h"
#include "packages/package_discard.h"
#include "packages/package_format.h"

namespace lq {

namespace fs = std::filesystem;

namespace {

std::string_view font_kind(std::string_view bytes) {
  const std::string_view head = bytes.substr(0, std::min<std::size_t>(4, bytes.size()));
  if (head == "OTTO") return "otf";
  if (head == "wOFF") return "woff";
  if (head == "wOF2") return "woff2";
  return "ttf";
}

// At most one byte more than a font may have, so that an oversized file fails its checks without
// being read whole.
Result<std::string> read_font_file(const fs::path& path) {
  FileRead read = read_whole_file(path, kMaxCustomFontBytes + 1);
  if (read.failed == FileRead::Step::open) return Failure{"The package is missing a custom font."};
  if (!read.ok()) return Failure{os_error_text(read.error)};
  return std::move(read.bytes);
}

}  // namespace

Result<CustomFont> add_package_font(const fs::path& fonts_folder, std::string_view id,
                                    std::string_view label, std::string_view bytes) {
  if (!is_custom_font_id(id) || font_content_id(bytes) != id)
    return Failure{"Damaged project font."};
  const std::string name = std::string(label) + "." + std::string(font_kind(bytes));
  return store_custom_font(fonts_folder, name, bytes);
}

Result<void> restore_package_fonts(const std::string& directory,
                                   const std::map<std::string, std::string>& labels,
                                   const fs::path& import_root, const fs::path& fonts_folder) {
  const auto folder = resolve_import_folder(directory, import_root);
  if (!folder) return Failure{folder.error()};
  for (const auto& [id, label] : labels) {
    if (!is_custom_font_id(id)) return Failure{"Invalid font id."};
    auto bytes = read_font_file(folder.value() / font_entry_name(id));
    if (!bytes) return Failure{bytes.error()};
    if (auto stored = add_package_font(fonts_folder, id, label, bytes.value()); !stored) {
      return Failure{stored.error()};
    }
  }
  return {};
}

}  // namespace lq
