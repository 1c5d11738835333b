// The records of the tools that make projects from footage: start_folder_project,
// create_edit_project, create_talking_project, import_folder and apply_visual_plan.
#include <utility>

#include "tools/catalog.h"
#include "tools/project_creation/folder_project_start.h"
#include "tools/project_creation/project_creation_tools.h"
#include "tools/schema.h"

namespace lq::agent {

namespace {

// The plan's ranges; how many a plan may hold and where they lie is checked when it is made.
Json selection_list(Json item_properties, Json required) {
  return Json{{"items",
               {{"properties", std::move(item_properties)},
                {"required", std::move(required)},
                {"type", "object"}}},
              {"type", "array"}};
}

Json orientation_group() {
  return string_enum({"portrait", "landscape", "square"});
}

}  // namespace

ToolRecords project_creation_tool_records() {
  ToolRecords records;
  records.push_back(handled_tool(
      "start_folder_project",
      "Opens the project in which a folder's video is made, before the footage is looked at, so "
      "the user watches you work in it: call it right after scan_folder, for every kind of "
      "footage. It uses the project open in Lumenquill when that project's timeline is empty, "
      "reopens the project an earlier session started for this folder, or makes a new one named "
      "after the folder (name chooses another name). When the open project already holds an edit "
      "it changes nothing and asks you to ask the user, unless the user's words already settle "
      "it: use \"new\" for a new project, \"open\" to add the video after that edit. It puts "
      "every video of the folder in the project's media pool (the footage is never changed); "
      "create_edit_project and create_talking_project then make the edit in this project.",
      object_schema({{"folder", typed("string")},
                     {"name", typed("string")},
                     {"use", string_enum({"new", "open"})}},
                    {"folder"}),
      start_folder_project));
  records.push_back(handled_tool(
      "create_edit_project",
      "Makes the edit from a finished plan. It fills the project start_folder_project opened for "
      "the folder while that project is still empty (keeping its name), adds the plan after the "
      "edit already there when the user chose a project that holds one, and otherwise makes a new "
      "project (a further version or shape). selections are ordered {file, in, out} ranges in "
      "each file's own seconds; a file may appear several times. The project's media holds every "
      "video of the folder (the ones the plan leaves out stay unused so the user can review "
      "them), its clips stand in plan order on a canvas for the plan's orientation, clips "
      "recorded turned are turned upright, and the words transcribe_footage saved for the folder "
      "are attached. Refused until every file used has an orientation check, was viewed through "
      "its end (clip_filmstrip), has a current save_footage_analysis note that does not exclude "
      "it and is named in its orientation group's confirmed master sequence, and refused when the "
      "plan mixes orientations; the error lists what is missing. The project is opened in "
      "Lumenquill when it is running. Call it once per requested version: the first fills the "
      "started project, each further one is a project of its own. The footage is never changed.",
      object_schema({{"folder", typed("string")},
                     {"name", typed("string")},
                     {"selections", selection_list({{"file", typed("string")},
                                                    {"in", typed("number")},
                                                    {"out", typed("number")}},
                                                   Json::array({"file", "in", "out"}))}},
                    {"folder", "selections"}),
      create_edit_project));
  records.push_back(handled_tool(
      "create_talking_project",
      "For a talking brief only (record_brief with contentType talking): makes the project for "
      "editing from its transcript, in the project start_folder_project opened while it is still "
      "empty (otherwise in a new one), with no visual review beyond the orientation check. "
      "Refused until every video of the folder has passed orientation_sheet and "
      "record_orientation, since a phone held sideways records a talking head as the wrong "
      "shape. Every video of one shape goes on the timeline whole, in recording order (embedded "
      "time, then filename timestamp), with the folder's other videos unused in the media pool; "
      "each clip's shape and turn come from its orientation check, sideways clips are turned "
      "upright, and words already saved by transcribe_footage are attached. Then run "
      "transcribe_project and edit from the transcript. A folder that mixes shapes needs "
      "orientation (the error lists the shapes). The project is opened in Lumenquill when it is "
      "running; the footage is never changed.",
      object_schema({{"folder", typed("string")},
                     {"name", typed("string")},
                     {"orientation", orientation_group()}},
                    {"folder"}),
      create_talking_project));
  records.push_back(handled_tool(
      "import_folder",
      "Only when the user explicitly asks for a raw import: creates a project holding every video "
      "of a footage folder, or of one orientation group, on its timeline in provisional "
      "capture-time order. It is not part of an AI edit: for an edit, analyze the folder directly "
      "and create the edit's project from its plan with create_edit_project; for talking footage "
      "use create_talking_project. Refused until every video has passed orientation_sheet and "
      "record_orientation; a folder with several orientations needs orientation. Sideways clips "
      "are turned upright, saved footage transcripts are attached, the folder's other videos wait "
      "unused in the media pool, and edgeTrimSec (default 0.25) trims each edge. The project is "
      "opened in Lumenquill when it is running.",
      object_schema({{"edgeTrimSec", typed("number")},
                     {"folder", typed("string")},
                     {"name", typed("string")},
                     {"orientation", orientation_group()}},
                    {"folder"}),
      import_folder));
  records.push_back(handled_tool(
      "apply_visual_plan",
      "For an existing project only (make a new edit with create_edit_project): replaces the "
      "visual timeline of the project open in Lumenquill with selections, ordered source-local "
      "{sourceId, in, out} ranges in which a long source may appear several times, in one "
      "undoable edit that keeps the project's source-anchored transcript. Before any AI edit, "
      "analyze every clip and ask the checkpoint question of get_editing_guide; the user's answer "
      "confirms which clips to use and what to make. Refused until every source used has an "
      "orientation check, was viewed through its end (clip_filmstrip), has a current "
      "save_footage_analysis note that does not exclude it and is named in its orientation "
      "group's confirmed master sequence, and refused whenever the plan mixes orientations; the "
      "error lists what is missing. A clip recorded turned is turned in the project (rotation and "
      "fill scale on the clip), never in its file. Clips on extra tracks (B-roll, text, effects) "
      "stay and follow the moment they sat over; those whose moment the plan cuts out stay where "
      "they were and are listed in the reply, to move or delete.",
      object_schema({{"projectId", typed("string")},
                     {"selections", selection_list({{"in", typed("number")},
                                                    {"out", typed("number")},
                                                    {"sourceId", typed("string")}},
                                                   Json::array({"sourceId", "in", "out"}))}},
                    {"projectId", "selections"}),
      apply_visual_plan));
  return records;
}

}  // namespace lq::agent
