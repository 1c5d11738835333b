#include "tools/tool_catalog.h"

#include <string>

#include "tools/app_control/app_control_catalog.h"
#include "tools/catalog_schema.h"
#include "tools/editor/editor_tool_catalog.h"
#include "tools/footage/footage_catalog.h"
#include "tools/workspace/workspace_control_catalog.h"

namespace lq::agent {

namespace {

Json object_schema(Json properties, Json required = Json::array()) {
  Json schema{{"properties", std::move(properties)}, {"type", "object"}};
  if (!required.empty()) schema["required"] = std::move(required);
  return schema;
}

Json record_turn_state_entry() {
  Json schema = object_schema({{"sessionId", typed("string")},
                               {"state", string_enum({"working", "waiting", "resumed", "stopped"})},
                               {"toolName", typed("string")}},
                              {"sessionId", "state"});
  schema["additionalProperties"] = false;
  return tool_entry(
      "record_turn_state",
      "Reports the lifecycle status of an assistant's turn (working, waiting, resumed or "
      "stopped) from the hooks configured in the AI client, so Lumenquill can show "
      "whether the assistant is still at work. For the host application only.",
      std::move(schema));
}

Json get_editing_guide_entry() {
  return tool_entry(
      "get_editing_guide",
      "Returns one of Lumenquill's guides, one per kind of job; no separate skill needs to be "
      "installed. Read a guide only when its job comes up. Without part: the guide to a whole edit "
      "from raw footage, or to rebuilding a project's whole sequence (what the footage is, the "
      "orientation check, the order of work, and the checkpoint where the user chooses what to "
      "make). \"tasks\": single steps on a project and new videos built up from scratch, which is "
      "how most requests go. \"help\": what to tell a user who asks what they can do. "
      "\"analysis\": how to analyze the clips (notes, duplicates, order); record_brief's reply "
      "also carries it for footage that is not all talking. \"titles\": adding text titles to any "
      "project, on one clip or many (when, what, where, style, size, timing, animation); read it "
      "once the user wants text.",
      object_schema({{"part", string_enum({"tasks", "help", "analysis", "titles"})}}));
}

Json list_workflows_entry() {
  return tool_entry(
      "list_workflows",
      "Lists the saved editing methods (called workflows here), such as the Nonverbal "
      "video and Talking video methods. Call it before editing to choose the method that "
      "applies. Methods persist across chats.",
      object_schema(Json::object()));
}

Json get_workflow_entry() {
  return tool_entry(
      "get_workflow",
      "Reads one saved editing method with its instructions and settings. Follow it when "
      "planning edits.",
      object_schema({{"workflowId", typed("string")}}, {"workflowId"}));
}

Json save_workflow_entry() {
  const Json workflow =
      object_schema({{"description", typed("string")},
                     {"id", typed("string")},
                     {"instructions", typed("string")},
                     {"kind", string_enum({"visual", "talking", "custom"})},
                     {"name", typed("string")},
                     {"settings", object_schema(Json::object())}},
                    {"id", "name", "kind", "description", "instructions", "settings"});
  return tool_entry(
      "save_workflow",
      "Saves a new or revised editing method. Use it only when the user asks to save or "
      "change one. For a revision, pass expectedUpdatedAt from get_workflow so that "
      "concurrent changes are rejected.",
      object_schema({{"expectedUpdatedAt", typed("integer")}, {"workflow", workflow}},
                    {"workflow"}));
}

Json delete_workflow_entry() {
  return tool_entry(
      "delete_workflow",
      "Deletes a saved editing method. Use it only when the user explicitly asks. Pass "
      "expectedUpdatedAt from get_workflow.",
      object_schema({{"expectedUpdatedAt", typed("integer")}, {"workflowId", typed("string")}},
                    {"workflowId", "expectedUpdatedAt"}));
}

Json list_projects_entry() {
  return tool_entry(
      "list_projects",
      "Lists Lumenquill's saved projects with their media counts (sources and clips). "
      "openInEditor marks the project open in Lumenquill now; the transcript tools and "
      "apply_visual_plan need the project open there.",
      object_schema(Json::object()));
}

Json inspect_project_entry() {
  return tool_entry(
      "inspect_project",
      "Reads a project's media pool, storyline, lifted video-track clips and complete output "
      "settings. Pages 40 sources and 100 clips per list: follow nextStartIndex, "
      "nextClipStartIndex and nextLiftedClipStartIndex. The first page also lists what earlier AI "
      "sessions left: footageNotes (folders with saved notes; read them with get_footage_analysis "
      "instead of analyzing again) and aiChanges (the latest changes AI apps made to this "
      "project).",
      object_schema({{"clipStartIndex", start_index()},
                     {"liftedClipStartIndex", start_index()},
                     {"projectId", typed("string")},
                     {"startIndex", start_index()}},
                    {"projectId"}));
}

}  // namespace

Json tools_list() {
  Json tools =
      Json::array({record_turn_state_entry(), get_editing_guide_entry(), list_workflows_entry(),
                   get_workflow_entry(), save_workflow_entry(), delete_workflow_entry(),
                   list_projects_entry(), inspect_project_entry()});
  // The footage tools, in catalog order after the library tools.
  tools.push_back(orientation_sheet_entry());
  for (Json& tool : footage_analysis_tool_entries()) tools.push_back(std::move(tool));
  for (Json& look : look_tool_entries()) tools.push_back(std::move(look));
  // The forwarded tools' own entries, then the workspace, application and media lists whole.
  for (Json list : {editor_tool_entries(), workspace_control_tools_list(), app_control_tools_list(),
                    media_control_tools_list()}) {
    for (Json& tool : list) tools.push_back(std::move(tool));
  }
  return Json{{"tools", std::move(tools)}};
}

}  // namespace lq::agent
