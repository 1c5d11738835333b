// How large a complete package of these media files and fonts will be, and which of them cannot be
// found: the export dialog's figures. Reads only file metadata (fonts through their store).
#pragma once

#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "packages/package_format.h"
#include "result.h"

namespace lq {

struct PackageEstimate {
  std::uint64_t total = 0;
  std::vector<std::string> missing;  // media paths as given, then "Custom font <id>"
};

void to_json(nlohmann::json& json, const PackageEstimate& estimate);

Result<PackageEstimate> estimate_package(const std::vector<PackageAsset>& assets,
                                         const std::vector<std::string>& font_ids,
                                         const std::filesystem::path& fonts_folder);

}  // namespace lq
