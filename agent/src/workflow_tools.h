// The saved-workflow tools of the library family: "list_workflows", "get_workflow",
// "save_workflow" and "delete_workflow", over "workflows.json" in the shared data folder.
#pragma once

#include <string_view>

#include "json_text.h"
#include "tool_outcome.h"

namespace lq::agent {

// Declines every name that is not one of the four workflow tools.
ToolOutcome call_workflow_tool(std::string_view name, const Json& arguments);

}  // namespace lq::agent
