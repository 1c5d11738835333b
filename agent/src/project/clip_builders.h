// The sources and storyline clips of a project made from footage: the source record of one footage
// file, one clip per checked selection (a clip filmed turned gets the transform that turns it
// upright in the canvas), the shape and turn of a source, and the selection records the creating
// tools hand on to the plan gate, the open editor and the footage words lookup. Pure, apart from
// the probes of footage_source.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/json_text.h"
#include "media/footage_folder.h"
#include "media/orientation.h"
#include "media/transcripts.h"
#include "result.h"

namespace lq::agent {

// Clockwise turn in degrees by a source's "sourcePath" text.
using TurnMap = std::map<std::string, std::int64_t>;

struct ShapeTurn {
  std::string shape;
  std::int64_t turn = 0;
};

// One selection as the open editor's road takes it: the file inside the footage folder.
struct PlanFile {
  std::string file;
  double in = 0;
  double out = 0;
  std::int64_t turn = 0;
};

// {"rotation", "scale", "x": 0, "y": 0}: a half turn keeps the picture's size; a quarter turn of a
// picture of known size is scaled (percent, two decimals) so that, turned, it fits the canvas.
Json turn_transform(std::int64_t turn, double width, double height, CanvasSize canvas);

// One clip per selection, "c1", "c2", ... in order. import and talking clips take the source at
// the selection's position; edit clips the source whose "id" the selection names.
std::vector<Json> import_folder_clips(const std::vector<Json>& selections,
                                      const std::vector<Json>& sources,
                                      const std::vector<FolderVideoFile>& listing,
                                      const Json& analysis, CanvasSize canvas);
std::vector<Json> edit_project_clips(const std::vector<Json>& selections,
                                     const std::vector<Json>& sources, const TurnMap& turns,
                                     CanvasSize canvas);
std::vector<Json> talking_project_clips(const std::vector<Json>& selections,
                                        const std::vector<Json>& sources,
                                        const std::vector<ShapeTurn>& shapes, CanvasSize canvas);

// The project source of one file of the folder ("proxyPath" = "sourcePath", no "file"), or the
// file entry's refusal; the list stops at the first refusal.
Result<Json> footage_source(const std::filesystem::path& folder, const std::string& file);
Result<std::vector<Json>> footage_sources(const std::filesystem::path& folder,
                                          const std::vector<FolderVideoFile>& files);

// The saved check's shape and turn while the file keeps its size, else the picture's proportions
// ("unknown" without whole positive sizes) and no turn.
ShapeTurn checked_source_shape(const std::vector<FolderVideoFile>& listing, const Json& analysis,
                               const Json& source);
// Sorts the sources of `target` shape first, each group keeping its order.
void sort_target_shape_first(std::vector<Json>& sources,
                             const std::vector<FolderVideoFile>& listing, const Json& analysis,
                             std::string_view target);
// The number of orientation groups; none when the grouping refuses.
std::optional<std::size_t> orientation_group_count(const std::filesystem::path& folder,
                                                   const std::vector<FolderVideoFile>& files,
                                                   const Json& analysis);

// {"in", "out", "sourceId": "s<position of the file in `files`>"} of each {"file", "in", "out"}.
std::vector<Json> edit_selections(const Json& selections,
                                  const std::vector<FolderVideoFile>& files);
// {"in": 0.0, "out": duration, "sourceId"} of each of the sources.
std::vector<Json> whole_source_selections(const std::vector<Json>& sources);
// ("s<k>", name, size) of each file, k its position from 1.
std::vector<SourceSizeEntry> source_size_entries(const std::vector<FolderVideoFile>& files);
// (id, file name, size) of each listed source whose file is among the folder's videos.
std::vector<SourceSizeEntry> listed_source_sizes(const std::vector<Json>& sources,
                                                 const std::vector<FolderVideoFile>& files);
std::vector<PlanFile> talking_plan_files(const std::vector<Json>& selections,
                                         const std::vector<Json>& sources,
                                         const std::vector<ShapeTurn>& shapes);
std::vector<PlanFile> edit_plan_files(const std::vector<Json>& selections,
                                      const std::vector<Json>& sources, const TurnMap& turns);

}  // namespace lq::agent
