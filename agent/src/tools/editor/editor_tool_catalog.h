// The tool-list entries of the tools that forward to the open editor or the application: the
// project and media tools, every timeline edit, the caption, word, preset and font commands,
// "get_timeline", "cancel_export" and "export_subtitles", in catalog order. Built anew per call.
#pragma once

#include "common/json_text.h"

namespace lq::agent {

Json editor_tool_entries();

}  // namespace lq::agent
