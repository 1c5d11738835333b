#include "timeline_tools.h"

#include <string>

#include "footage_tools.h"
#include "library_tools.h"
#include "tool_outcome.h"

namespace lq::agent {

namespace {

using ToolFamily = ToolOutcome (*)(std::string_view, const Json&);

// The order in which the families are asked; the library tools come last.
constexpr ToolFamily kToolFamilies[] = {
    call_footage_tool,
    call_library_tool,
};

}  // namespace

Result<Json> call_timeline_tool(std::string_view name, const Json& arguments) {
  for (const ToolFamily family : kToolFamilies) {
    ToolOutcome outcome = family(name, arguments);
    if (outcome.is_declined()) continue;
    if (outcome.is_failed()) return Failure{outcome.error()};
    return outcome.result();
  }
  return Failure{"Unknown tool " + std::string(name)};
}

}  // namespace lq::agent
