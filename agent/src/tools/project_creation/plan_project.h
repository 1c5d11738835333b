// What the project-creating tools share once their clips are built: the project written with the
// footage words attached (into the folder's empty started project, or as a new one), the plan
// appended after the edit of the folder's bound project instead, and the texts that list a
// folder's orientation groups.
#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/json_text.h"
#include "media/orientation.h"
#include "media/transcripts.h"
#include "project/clip_builders.h"
#include "result.h"

namespace lq::agent {

struct PlanProject {
  std::filesystem::path folder;
  std::vector<Json> sources;
  std::vector<Json> clips;
  // The sources whose saved words are looked up.
  std::vector<SourceSizeEntry> sizes;
  CanvasSize canvas;
  std::string shape;
  double total_sec = 0;
  // How many sources the clips use.
  std::size_t used_sources = 0;
  std::string default_name;
  std::optional<std::string> name;
  std::vector<Json> skipped;
};

// Writes the plan's project as the folder binding says (into the empty started project, else a
// new one) and opens it in the application; the reply {"clips", "durationSec",
// "filledStartedProject", "name", "orientation", "projectId", "skippedFiles"?, "sources",
// "transcriptWords", "unusedSources", "note" | "editorReady"}.
Result<Json> write_plan_project_reply(PlanProject plan);

// Appends the plan after the bound project's edit; the reply {"addedAfterExistingEdit": true,
// "clips", "durationSec", "message", "name", "orientation", "projectId"}.
Result<Json> append_plan_reply(const std::string& project_id, const std::filesystem::path& folder,
                               const std::vector<PlanFile>& plan, double total_sec,
                               const std::string& shape);

// "landscape, portrait"
std::string orientation_group_keys(const std::map<std::string, std::size_t>& counts);
// orientation "landscape" (3 Horizontal), orientation "portrait" (2 Vertical)
std::string orientation_group_items(const std::map<std::string, std::size_t>& counts);

}  // namespace lq::agent
