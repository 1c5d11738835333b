// The entry of every "tools/call": asks the tool families in their fixed order and stops at the
// first that does not decline; a name no family claims is refused.
#pragma once

#include <string_view>

#include "json_text.h"
#include "result.h"

namespace lq::agent {

// The tool result, or the sentence of a failed call ("Unknown tool <name>" when no family knows
// the name). Names are compared byte for byte.
Result<Json> call_timeline_tool(std::string_view name, const Json& arguments);

}  // namespace lq::agent
