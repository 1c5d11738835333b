// The two checks a plan passes before its clips are built: its selections against the project's
// sources (count, video sources, usable ranges, four hours in all), and the shared preparation of
// the footage behind it, folder by folder (brief and transcripts, orientation checks, exclusions,
// viewing, current notes, a confirmed master sequence in recording order). Both only read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/json_text.h"
#include "project/clip_builders.h"
#include "result.h"

namespace lq::agent {

inline constexpr double kMaxTimelineSec = 14'400.0;
// The most selections one plan holds.
inline constexpr std::size_t kMaxPlanSelections = 300;

struct CheckedSelections {
  std::vector<Json> selections;  // as given, every key kept
  double total_sec = 0;
};

// The first failing check's text, or the selections with their summed length.
Result<CheckedSelections> validate_selections(const std::vector<Json>& sources,
                                              const Json& selections);

struct PlanOrientation {
  std::string shape;
  TurnMap turns;  // by "sourcePath", for the sources with a current orientation check
};

// The plan's one shape and the saved turns of its sources; else one text naming every missing
// preparation of every folder ("In <folder>:" before each when there are several), or the first
// failure to read a source path, a folder's analysis or listing, or a mix of shapes.
Result<PlanOrientation> require_shared_preparation(const std::vector<Json>& sources);

}  // namespace lq::agent
