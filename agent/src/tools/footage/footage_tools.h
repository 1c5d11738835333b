// The footage tool family of "tools/call": the tools that show an assistant its footage as
// pictures (sample_frame, contact_sheet, orientation_sheet, clip_filmstrip, compare_clips) and
// measure it (find_similar_clips), and the tools that record what the assistant learned about it
// and read it back (record_orientation, record_brief, save_footage_analysis,
// get_footage_analysis). Names are matched whole, byte for byte; any other is declined.
#pragma once

#include <string_view>

#include "common/json_text.h"
#include "tools/tool_outcome.h"

namespace lq::agent {

ToolOutcome call_footage_tool(std::string_view name, const Json& arguments);

}  // namespace lq::agent
