#include "tools/footage/footage_tools.h"

#include "media/similarity.h"
#include "tools/footage/footage_analysis_tools.h"
#include "tools/footage/look_tools.h"
#include "tools/footage/orientation_tools.h"

namespace lq::agent {

namespace {

using FootageTool = Result<Json> (*)(const Json&);

struct NamedTool {
  std::string_view name;
  FootageTool run;
};

constexpr NamedTool kFootageTools[] = {
    {"sample_frame", sample_frame},
    {"contact_sheet", contact_sheet},
    {"compare_clips", compare_clips},
    {"clip_filmstrip", clip_filmstrip},
    {"orientation_sheet", orientation_sheet},
    {"find_similar_clips", find_similar_clips},
    {"record_orientation", record_orientation_tool},
    {"record_brief", record_brief},
    {"get_footage_analysis", get_footage_analysis},
    {"save_footage_analysis", save_footage_analysis_tool},
};

}  // namespace

ToolOutcome call_footage_tool(std::string_view name, const Json& arguments) {
  // Every footage tool name is 12 to 21 bytes long; anything else is declined at once.
  if (name.size() < 12 || name.size() > 21) return ToolOutcome::declined();
  for (const auto& tool : kFootageTools) {
    if (tool.name == name) return ToolOutcome::from(tool.run(arguments));
  }
  return ToolOutcome::declined();
}

}  // namespace lq::agent
