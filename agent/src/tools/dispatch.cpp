#include "tools/dispatch.h"

#include <string>

#include "text/unicode_text.h"
#include "tools/catalog.h"
#include "tools/forwarding.h"

namespace lq::agent {

Result<Json> dispatch_tool_call(std::string_view name, const Json& arguments) {
  const ToolRecord* tool = find_tool(name);
  if (!tool || tool->route == ToolRoute::connection) {
    return Failure{"Unknown tool " + echoed(name)};
  }
  if (tool->route == ToolRoute::handler) return tool->handler(arguments);
  return forward_tool_call(*tool, arguments);
}

}  // namespace lq::agent
