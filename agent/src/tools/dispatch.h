// The entry of every "tools/call": the name is looked up in the tool catalog (byte for byte) and
// the call goes to the record's handler or is forwarded to the application as the record says.
#pragma once

#include <string_view>

#include "common/json_text.h"
#include "result.h"

namespace lq::agent {

// The tool result, or the sentence of a failed call ("Unknown tool <name>" when the catalog has
// no tool of that name that the dispatcher answers).
Result<Json> dispatch_tool_call(std::string_view name, const Json& arguments);

}  // namespace lq::agent
