#include "workflow_tools.h"

namespace lq::agent {

ToolOutcome call_workflow_tool(std::string_view, const Json&) {
  return ToolOutcome::declined();
}

}  // namespace lq::agent
