// The snapshot of a project's storyline that a visual plan is made against: its sources (id, path,
// duration), its storyline clips (id, source, in, out, gap after) and the head gap. The editor
// compares it with its own snapshot of the open project; the tool server only builds it.
#pragma once

#include "common/json_text.h"

namespace lq::agent {

// {"clips": [...], "headGapSec": float, "sources": [...]} of a loaded project. Stored values are
// copied unchanged (null when missing); gaps are floats, 0 when missing or not numbers. Lifted
// clips are no part of it. Never fails.
Json project_timeline(const Json& project);

}  // namespace lq::agent
