// The tool-list entries of the footage tools: orientation_sheet (after the library tools), the
// four that keep the analysis (record_orientation, record_brief, get_footage_analysis,
// save_footage_analysis) and the five look tools sample_frame, clip_filmstrip, compare_clips,
// find_similar_clips and contact_sheet, in catalog order. Each call builds fresh values.
#pragma once

#include "common/json_text.h"

namespace lq::agent {

Json orientation_sheet_entry();
Json footage_analysis_tool_entries();
// sample_frame, clip_filmstrip, compare_clips, find_similar_clips, contact_sheet.
Json look_tool_entries();

}  // namespace lq::agent
