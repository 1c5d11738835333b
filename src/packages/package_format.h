// The project package: a zip archive of stored entries ("project.json", the media, the fonts under
// "media/fonts/", then "manifest.json") that the export writes and the import reads. The entry-name
// rule and the limits live here so that writer, estimate and reader agree on them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "result.h"

namespace lq {

inline constexpr std::size_t kMaxPackageProjectBytes = 20'000'000;
inline constexpr std::size_t kMaxPackageManifestBytes = 20'000'000;
inline constexpr std::size_t kMaxPackageAssets = 20'000;
inline constexpr std::string_view kPackageFormat = "lumenquill";
inline constexpr std::uint32_t kPackageVersion = 1;

// One media file of a request: the file on disk and its entry name in the archive.
struct PackageAsset {
  std::string path;
  std::string entry;
};

// {"path", "entry"}, both required.
void from_json(const nlohmann::json& json, PackageAsset& asset);

// One packaged file as the manifest lists it.
struct PackageEntry {
  std::string entry;
  std::uint64_t size = 0;
  std::string sha256;  // 64 lower-case hexadecimal digits
};

// "media/" followed by non-empty segments without ".", "..", a trailing space or dot, control
// characters or any of \ " : < > | ? *; 6 to 219 bytes.
bool is_valid_media_entry(std::string_view name);

// "Too many media files in this project." or "Invalid or duplicate package media name." (the first
// asset, in order, that fails the rule or repeats an earlier name); nothing when the list passes.
Result<void> check_media_entries(const std::vector<PackageAsset>& assets);

// total += size, unless the sum would not fit in 64 bits (then false and total unchanged).
inline bool add_checked(std::uint64_t& total, std::uint64_t size) {
  if (total > UINT64_MAX - size) return false;
  total += size;
  return true;
}

// "media/fonts/<id>.font".
std::string font_entry_name(std::string_view font_id);

// The manifest as compact JSON, members in the archive's fixed order.
std::string manifest_text(std::string_view kind, const std::vector<PackageEntry>& assets,
                          const std::vector<std::string>& font_ids);

}  // namespace lq
