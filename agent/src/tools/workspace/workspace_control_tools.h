// The tools that work the open editor's workspace the way a user works its panels: fills, preset
// graphics, gaps, the timeline clipboard, relinking, background removal and audio enhancement,
// preview transport and viewports, the timeline viewport and selection, panels, the group opened
// in place, the magnetic timeline and a capture of the composed preview frame. Each sends one
// "workspace_control" command whose payload names a dotted operation; the editor checks every
// value.
#pragma once

#include <string_view>

#include "common/json_text.h"
#include "tools/tool_outcome.h"

namespace lq::agent {

ToolOutcome call_workspace_control_tool(std::string_view name, const Json& arguments);

}  // namespace lq::agent
