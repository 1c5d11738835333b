#include "packages/package_format.h"

#include <nlohmann/json.hpp>
#include <unordered_set>

namespace lq {

namespace {

constexpr std::size_t kMinEntryBytes = 6;
constexpr std::size_t kMaxEntryBytes = 219;

bool is_forbidden_character(std::uint32_t cp) {
  if (cp <= 0x1F || (cp >= 0x7F && cp <= 0x9F)) return true;
  switch (cp) {
    case '\\':
    case '"':
    case ':':
    case '<':
    case '>':
    case '|':
    case '?':
    case '*':
      return true;
    default:
      return false;
  }
}

// True when the text holds a character that entry names may not hold.
bool has_forbidden_character(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      if (is_forbidden_character(c)) return true;
      ++i;
      continue;
    }
    // U+0080 to U+009F are the only forbidden characters outside ASCII: C2 80 to C2 9F.
    if (c == 0xC2 && i + 1 < text.size()) {
      const auto next = static_cast<unsigned char>(text[i + 1]);
      if (next >= 0x80 && next <= 0x9F) return true;
    }
    ++i;
  }
  return false;
}

bool is_valid_segment(std::string_view segment) {
  return !segment.empty() && segment != "." && segment != ".." && !segment.ends_with(' ') &&
         !segment.ends_with('.');
}

}  // namespace

bool is_valid_media_entry(std::string_view name) {
  if (name.size() < kMinEntryBytes || name.size() > kMaxEntryBytes) return false;
  if (!name.starts_with("media/")) return false;
  if (has_forbidden_character(name)) return false;
  std::size_t start = 0;
  while (true) {
    const std::size_t slash = name.find('/', start);
    const std::string_view segment = name.substr(
        start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    if (!is_valid_segment(segment)) return false;
    if (slash == std::string_view::npos) return true;
    start = slash + 1;
  }
}

Result<void> check_media_entries(const std::vector<PackageAsset>& assets) {
  if (assets.size() > kMaxPackageAssets) return Failure{"Too many media files in this project."};
  std::unordered_set<std::string_view> seen;
  for (const PackageAsset& asset : assets) {
    if (!is_valid_media_entry(asset.entry) || !seen.insert(asset.entry).second) {
      return Failure{"Invalid or duplicate package media name."};
    }
  }
  return {};
}

void from_json(const nlohmann::json& json, PackageAsset& asset) {
  json.at("path").get_to(asset.path);
  json.at("entry").get_to(asset.entry);
}

std::string font_entry_name(std::string_view font_id) {
  return "media/fonts/" + std::string(font_id) + ".font";
}

std::string manifest_text(std::string_view kind, const std::vector<PackageEntry>& assets,
                          const std::vector<std::string>& font_ids) {
  // The members keep the order the format fixes, which an ordered_json writes as inserted.
  nlohmann::ordered_json entries = nlohmann::ordered_json::array();
  for (const PackageEntry& asset : assets) {
    entries.push_back({{"entry", asset.entry}, {"size", asset.size}, {"sha256", asset.sha256}});
  }
  const nlohmann::ordered_json manifest = {{"format", kPackageFormat},
                                           {"version", kPackageVersion},
                                           {"kind", kind},
                                           {"assets", std::move(entries)},
                                           {"fontIds", font_ids}};
  return manifest.dump();
}

}  // namespace lq
