// The footage tools that keep what an assistant learned beside a footage folder: record_brief
// (what the footage is and what of it is transcribed), get_footage_analysis (everything saved,
// clip by clip against the files as they are now) and save_footage_analysis (clip notes and the
// scene sequence of one orientation group, all or nothing, guarded against stale reads).
#pragma once

#include "common/json_text.h"
#include "result.h"

namespace lq::agent {

Result<Json> record_brief(const Json& args);
Result<Json> get_footage_analysis(const Json& args);
Result<Json> save_footage_analysis_tool(const Json& args);

}  // namespace lq::agent
