// The saved-workflow tools of the library family: "list_workflows", "get_workflow",
// "save_workflow" and "delete_workflow", over "workflows.json" in the shared data folder.
#pragma once

#include <string_view>

#include "common/json_text.h"
#include "tools/tool_outcome.h"

namespace lq::agent {

// Declines every name that is not one of the four workflow tools.
ToolOutcome call_workflow_tool(std::string_view name, const Json& arguments);

// One brief record per element of a document's "workflows" array, in order: "description", "id",
// "kind", "name" and "updatedAt" copied (null where missing), the long texts and settings left out.
Json workflow_summaries(const Json& workflows);

}  // namespace lq::agent
