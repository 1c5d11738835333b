// The library tools, which the tool server answers by itself without the running application: the
// editing guides, the saved workflows (answered by workflow_tools), the project list and the paged
// inspection of one project. The last tool family the dispatcher asks.
#pragma once

#include <string_view>

#include "common/json_text.h"
#include "tools/tool_outcome.h"

namespace lq::agent {

// Declines every name that is not one of the library tools; names are matched byte for byte.
ToolOutcome call_library_tool(std::string_view name, const Json& arguments);

}  // namespace lq::agent
