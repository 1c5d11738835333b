#include "analysis/notes.h"

#include <system_error>

#include "helpers.h"

namespace lq::agent {

namespace {

// The store as its reader accepts it: version the integer 1 and "clips" an object.
std::optional<Json> read_analysis(const std::filesystem::path& folder) {
  const auto file = folder / kFootageStoreFolder / kAnalysisFile;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) return std::nullopt;
  const auto bytes = read_file_bytes(file);
  if (!bytes) return std::nullopt;
  auto value = read_json(bytes.value());
  if (!value || !value->is_object()) return std::nullopt;
  const auto version = value->find("version");
  const bool version_one =
      version != value->end() && version->is_number_integer() && version->get<std::int64_t>() == 1;
  const auto clips = value->find("clips");
  if (!version_one || clips == value->end() || !clips->is_object()) return std::nullopt;
  return value;
}

}  // namespace

std::vector<Json> folder_analysis_summary(const std::vector<std::filesystem::path>& folders,
                                          std::size_t limit) {
  std::vector<Json> notes;
  for (const auto& folder : folders) {
    if (notes.size() >= limit) break;
    const auto analysis = read_analysis(folder);
    if (!analysis) continue;
    const std::size_t noted = (*analysis)["clips"].size();
    const auto sequences = analysis->find("sequences");
    const bool has_plan =
        sequences != analysis->end() && sequences->is_object() && !sequences->empty();
    if (noted == 0 && !has_plan) continue;
    // write_json replaces bytes that are not UTF-8, so any path can be shown.
    notes.push_back(
        Json{{"folder", folder.string()}, {"hasPlan", has_plan}, {"notedClips", noted}});
  }
  return notes;
}

}  // namespace lq::agent
