// The library tools' records: the turn-state hook, the editing guides, the saved workflows, the
// project list, the paged inspection of one project and the folder scan, answered without the
// running application.
#include <utility>

#include "tools/catalog.h"
#include "tools/library/folder_scan.h"
#include "tools/library/library_tools.h"
#include "tools/library/workflow_tools.h"
#include "tools/schema.h"

namespace lq::agent {

namespace {

ToolRecord record_turn_state_entry() {
  // The connection answers the hook itself; the dispatcher never sees it.
  return connection_tool(
      "record_turn_state",
      "Reports the lifecycle status of an assistant's turn (working, waiting, resumed or "
      "stopped) from the hooks configured in the AI client, so Lumenquill can show "
      "whether the assistant is still at work. For the host application only.",
      closed_object_schema({{"sessionId", typed("string")},
                            {"state", string_enum({"working", "waiting", "resumed", "stopped"})},
                            {"toolName", typed("string")}},
                           {"sessionId", "state"}));
}

ToolRecord get_editing_guide_entry() {
  return handled_tool(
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
      object_schema({{"part", string_enum({"tasks", "help", "analysis", "titles"})}}),
      get_editing_guide);
}

ToolRecord list_workflows_entry() {
  return handled_tool(
      "list_workflows",
      "Lists the saved editing methods (called workflows here), such as the Nonverbal "
      "video and Talking video methods. Call it before editing to choose the method that "
      "applies. Methods persist across chats.",
      object_schema(Json::object()), list_workflows);
}

ToolRecord get_workflow_entry() {
  return handled_tool(
      "get_workflow",
      "Reads one saved editing method with its instructions and settings. Follow it when "
      "planning edits.",
      object_schema({{"workflowId", typed("string")}}, {"workflowId"}), get_workflow);
}

ToolRecord save_workflow_entry() {
  const Json workflow =
      object_schema({{"description", typed("string")},
                     {"id", typed("string")},
                     {"instructions", typed("string")},
                     {"kind", string_enum({"visual", "talking", "custom"})},
                     {"name", typed("string")},
                     {"settings", typed("object")}},
                    {"id", "name", "kind", "description", "instructions", "settings"});
  return handled_tool(
      "save_workflow",
      "Saves a new or revised editing method. Use it only when the user asks to save or "
      "change one. For a revision, pass expectedUpdatedAt from get_workflow so that "
      "concurrent changes are rejected.",
      object_schema({{"expectedUpdatedAt", typed("integer")}, {"workflow", workflow}},
                    {"workflow"}),
      save_workflow);
}

ToolRecord delete_workflow_entry() {
  return handled_tool(
      "delete_workflow",
      "Deletes a saved editing method. Use it only when the user explicitly asks. Pass "
      "expectedUpdatedAt from get_workflow.",
      object_schema({{"expectedUpdatedAt", typed("integer")}, {"workflowId", typed("string")}},
                    {"workflowId", "expectedUpdatedAt"}),
      delete_workflow);
}

ToolRecord list_projects_entry() {
  return handled_tool(
      "list_projects",
      "Lists Lumenquill's saved projects with their media counts (sources and clips). "
      "openInEditor marks the project open in Lumenquill now; the transcript tools and "
      "apply_visual_plan need the project open there.",
      object_schema(Json::object()), list_projects);
}

ToolRecord inspect_project_entry() {
  return handled_tool(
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
                    {"projectId"}),
      inspect_project);
}

ToolRecord scan_folder_entry() {
  return handled_tool(
      "scan_folder",
      "Probes every video of a folder and listens to each for someone talking, on this computer, "
      "within seconds and without transcription. Returns the sources in recording order, which is "
      "the edit's order (a source without captureOrderKey has no recording time), with "
      "captureOrderKey and captureTimeSource where known, their displayed width and height (phone "
      "rotation applied), a count per orientation with a warning when the folder mixes them, and a "
      "speech label per clip: \"talking\" (someone talking close to the camera), \"background\" "
      "(only voices in a crowd, street or caf\u00e9), \"none\", \"noSound\" or \"unchecked\". From "
      "that it records the folder's brief (what the footage is and which clips to transcribe) "
      "unless the user set one with record_brief, and its next says what to do and what to tell "
      "the user. Speech results are saved beside the footage (\".lumenquill/speech.json\") and "
      "reused until a file changes.",
      object_schema({{"folder", typed("string")}}, {"folder"}), scan_folder);
}

}  // namespace

ToolRecords library_tool_records() {
  ToolRecords records;
  records.push_back(record_turn_state_entry());
  records.push_back(get_editing_guide_entry());
  records.push_back(list_workflows_entry());
  records.push_back(get_workflow_entry());
  records.push_back(save_workflow_entry());
  records.push_back(delete_workflow_entry());
  records.push_back(list_projects_entry());
  records.push_back(inspect_project_entry());
  records.push_back(scan_folder_entry());
  return records;
}

}  // namespace lq::agent
