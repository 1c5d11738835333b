#include "lib/package_estimate.h"

#include <sys/stat.h>

#include "lib/custom_fonts.h"

namespace lq {

void to_json(nlohmann::json& json, const PackageEstimate& estimate) {
  json = nlohmann::json{{"missing", estimate.missing}, {"total", estimate.total}};
}

Result<PackageEstimate> estimate_package(const std::vector<PackageAsset>& assets,
                                         const std::vector<std::string>& font_ids,
                                         const std::filesystem::path& fonts_folder) {
  if (auto error = check_media_entries(assets)) return Failure{*error};
  PackageEstimate estimate;
  for (const PackageAsset& asset : assets) {
    struct stat info {};
    if (::stat(asset.path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
      estimate.missing.push_back(asset.path);
    } else if (!add_checked(estimate.total, static_cast<std::uint64_t>(info.st_size))) {
      return Failure{"Project size overflow"};
    }
  }
  for (const std::string& id : font_ids) {
    const auto font = read_font_for_package(fonts_folder, id);
    if (!font) {
      estimate.missing.push_back("Custom font " + id);
    } else if (!add_checked(estimate.total, font.value().size())) {
      return Failure{"Project size overflow"};
    }
  }
  return estimate;
}

}  // namespace lq
