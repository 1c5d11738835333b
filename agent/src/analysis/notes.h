// What earlier sessions noted about footage folders: the summary of each folder's analysis store
// ("analysis.json" in the hidden ".lumenquill" folder beside the footage) that the project view
// shows. Reads only; never fails.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string_view>
#include <vector>

#include "json_text.h"

namespace lq::agent {

inline constexpr std::string_view kFootageStoreFolder = ".lumenquill";
inline constexpr std::string_view kAnalysisFile = "analysis.json";

// In folder order, at most `limit` FootageNote objects {"folder", "hasPlan", "notedClips"} for the
// folders whose analysis store is a readable version 1 file with at least one clip note or a
// non-empty "sequences" object. Other folders are skipped silently.
std::vector<Json> folder_analysis_summary(const std::vector<std::filesystem::path>& folders,
                                          std::size_t limit);

}  // namespace lq::agent
