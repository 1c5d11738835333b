// The paged, read-only view of one project that inspect_project answers with: its media pool,
// storyline and lifted clips a page at a time with their export settings, and on the first page
// what earlier assistant sessions left behind (footage notes and the project's AI change history).
#pragma once

#include <cstdint>
#include <string_view>

#include "common/json_text.h"

namespace lq::agent {

inline constexpr std::uint64_t kSourcesPerPage = 40;
inline constexpr std::uint64_t kClipsPerPage = 100;
inline constexpr std::string_view kFootageNotesHint =
    "Earlier AI sessions saved notes on this project's footage. Read them with "
    "get_footage_analysis for each folder and only look at clips that are new or changed.";

// The page of a loaded project from the three start indexes, without the first-page additions;
// "visualPlanBase" only for projects of at most 40 sources, 100 clips and no lifted clips. Never
// fails: lists of the wrong kind count as empty.
Json project_page(const Json& project, std::uint64_t start_index, std::uint64_t clip_start_index,
                  std::uint64_t lifted_clip_start_index);

// The first-page additions: "footageNotes" with "footageNotesHint", and "aiChanges", each only when
// there is something to say. Unreadable files only leave their member out.
Json add_project_history(const Json& project);

// Summaries {"app"?, "at", "label"} of those of the last 20 entries of an AI history's "changes"
// that carry a string "label", in stored order.
Json recent_ai_changes(const Json& changes);

}  // namespace lq::agent
