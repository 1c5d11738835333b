#include "packages/package_estimate.h"

#include "fonts/custom_fonts.h"
#include "os/files.h"

namespace lq {

void to_json(nlohmann::json& json, const PackageEstimate& estimate) {
  json = nlohmann::json{{"missing", estimate.missing}, {"total", estimate.total}};
}

Result<PackageEstimate> estimate_package(const std::vector<PackageAsset>& assets,
                                         const std::vector<std::string>& font_ids,
                                         const std::filesystem::path& fonts_folder) {
  if (auto checked = check_media_entries(assets); !checked) return Failure{checked.error()};
  PackageEstimate estimate;
  for (const PackageAsset& asset : assets) {
    const os::FileFacts facts = os::file_facts(asset.path);
    if (!facts.ok() || !facts.regular) {
      estimate.missing.push_back(asset.path);
    } else if (!add_checked(estimate.total, facts.size)) {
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
