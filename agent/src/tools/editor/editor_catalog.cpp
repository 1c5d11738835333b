// The records of the editor's own tools, in catalog order: the export cancel, the project and media
// tools, every timeline edit, the caption, word, preset and font commands, "get_timeline" and
// "export_subtitles". Most forward one command to the application or the open editor; a few are
// answered by the editor tools' handlers.
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "tools/catalog.h"
#include "tools/editor/clip_look_settings.h"
#include "tools/editor/editor_tools.h"
#include "tools/schema.h"

namespace lq::agent {

namespace {

using Properties = std::initializer_list<std::pair<const char*, Json>>;
using Names = std::initializer_list<const char*>;

Json bounded(const char* type, std::initializer_list<std::pair<const char*, Json>> bounds) {
  Json schema = typed(type);
  for (const auto& [key, value] : bounds) schema[key] = value;
  return schema;
}

Json project_id() {
  return typed("string");
}

// A number bound written as an integer when it is whole, as the catalog writes every bound.
Json whole(int value) {
  return Json(value);
}

Json names_array(const std::vector<std::string_view>& names, std::size_t count) {
  Json values = Json::array();
  for (std::size_t i = 0; i < count && i < names.size(); ++i) values.push_back(names[i]);
  return values;
}

Json clip_settings_enum() {
  return names_array(clip_look_setting_names(), clip_look_setting_names().size());
}

Json group_settings_enum() {
  return names_array(clip_look_setting_names(), 6);
}

Json ease_enum() {
  return Json::array({"linear", "easeIn", "easeOut", "easeInOut"});
}

Json keyframe_list() {
  return Json{{"items", Json{{"properties", Json{{"at", min_number(0)},
                                                 {"ease", string_enum(ease_enum())},
                                                 {"value", typed("number")}}},
                             {"required", Json::array({"at", "value"})},
                             {"type", "object"}}},
              {"type", "array"}};
}

Json settings_array(Json names) {
  return Json{{"items", string_enum(std::move(names))}, {"type", "array"}};
}

void add_export_entries(ToolRecords& list) {
  list.push_back(
      handled_tool("cancel_export",
                   "Cancel an export started with export_video and delete its partial file. "
                   "Use only when the user asks.",
                   object_schema({{"projectId", project_id()}}, {"projectId"}), cancel_export));
}

void add_app_entries(ToolRecords& list) {
  list.push_back(
      forwarded_tool("app_status",
                     "Tell whether Lumenquill is running, which project (if any) is open in the "
                     "editor and which transcription method is set. Works while the Projects "
                     "page is shown too.",
                     object_schema({}, {}), ToolRoute::app_command, "app_status", 10));
  list.push_back(
      forwarded_tool("open_project",
                     "Open a saved project in the editor, as clicking it on the Projects page "
                     "does; the project open before is saved and closed. Every editing tool "
                     "needs its project open. Waits until the editor is ready.",
                     object_schema({{"projectId", project_id()}}, {"projectId"}),
                     ToolRoute::opening_app_command, "open_project", 20));
  list.push_back(forwarded_tool(
      "create_project",
      "Create a new, empty project whose frame follows the user's Project Defaults, named by "
      "name or else after the date and time, and open it in the editor. Then add files with "
      "add_media and place them with add_to_timeline; for a whole folder of footage, "
      "import_folder is quicker.",
      object_schema({{"name", typed("string")}}, {}), ToolRoute::opening_app_command,
      "create_project", 20));
  list.push_back(
      forwarded_tool("close_project", "Save and close the open project, back to the Projects page.",
                     object_schema({}, {}), ToolRoute::app_command, "close_project", 15));
  list.push_back(forwarded_tool(
      "rename_project", "Rename a project. Names are made unique, as in the Projects list.",
      object_schema({{"projectId", project_id()}, {"name", typed("string")}},
                    {"projectId", "name"}),
      ToolRoute::app_command, "rename_project", 15));
  list.push_back(
      forwarded_tool("duplicate_project",
                     "Copy a project with its edits and undo history, as the Projects list's "
                     "Duplicate does, and return the copy's id.",
                     object_schema({{"projectId", project_id()}}, {"projectId"}),
                     ToolRoute::app_command, "duplicate_project", 20));
  list.push_back(forwarded_tool(
      "delete_project",
      "Delete a project for good; its media files are untouched. Use only when the user "
      "explicitly asks, and confirm the project's name with the user first.",
      object_schema({{"projectId", project_id()}}, {"projectId"}), ToolRoute::app_command,
      "delete_project", 15));
  list.push_back(forwarded_tool(
      "set_transcription_method",
      "Choose the default transcription method: \"local\" (free and offline, with the Parakeet "
      "model), \"gemini\", \"scribe\" (ElevenLabs) or \"mai\" (MAI-Transcribe through "
      "OpenRouter). The paid ones use the user's own API key, which only the user can enter in "
      "Lumenquill's settings. Use only when the user asks.",
      object_schema({{"method", string_enum({"local", "gemini", "scribe", "mai"})}}, {"method"}),
      ToolRoute::app_command, "set_transcription_method", 10));
}

void add_media_and_timeline_entries(ToolRecords& list) {
  list.push_back(forwarded_tool(
      "get_media",
      "List the open project's Media pool: for each file its id, name, path, kind (video, audio "
      "or image), duration, size and frame rate, and how many times it is on the timeline.",
      object_schema({{"projectId", project_id()}}, {"projectId"}), ToolRoute::editor_command,
      "get_media", 10));
  list.push_back(forwarded_tool(
      "add_media",
      "Add files or folders, by absolute path, to the open project's Media pool, the same as "
      "dropping them on Lumenquill; a folder adds the media inside it. Each file is probed but "
      "not placed on the timeline: follow with add_to_timeline or add_at_time. The reply gives "
      "the new media ids and every skipped file with the reason.",
      object_schema({{"projectId", project_id()}, {"paths", string_array(1)}},
                    {"projectId", "paths"}),
      ToolRoute::editor_command, "add_media", 300));
  list.push_back(forwarded_tool(
      "remove_media",
      "Remove files from the Media pool together with their clips on the timeline, as one undo "
      "step. The media files on disk stay untouched.",
      object_schema({{"projectId", project_id()}, {"sourceIds", string_array(1)}},
                    {"projectId", "sourceIds"}),
      ToolRoute::editor_command, "remove_media", 20));
  list.push_back(forwarded_tool(
      "add_to_timeline",
      "Put whole files of the Media pool on the storyline in the order given, at its end or "
      "before the storyline index atIndex, as one undo step. The first clip put on an empty "
      "timeline sets the project's frame rate.",
      object_schema({{"projectId", project_id()},
                     {"sourceIds", string_array(1)},
                     {"atIndex", bounded("integer", {{"minimum", whole(0)}})}},
                    {"projectId", "sourceIds"}),
      ToolRoute::editor_command, "add_to_timeline", 20));
  list.push_back(forwarded_tool(
      "add_at_time",
      "Lay one file over the timeline at time at, as the Media pool card's + button does with "
      "the playhead there: a picture goes on the first free video track above the storyline, a "
      "sound on an audio track. On an empty timeline the file is simply appended. One undo step.",
      object_schema(
          {{"projectId", project_id()}, {"sourceId", typed("string")}, {"at", min_number(0)}},
          {"projectId", "sourceId", "at"}),
      ToolRoute::editor_command, "add_at_time", 20));
  list.push_back(forwarded_tool(
      "set_canvas",
      "Set the project canvas: its aspect (\"16:9\", \"9:16\", \"1:1\", \"4:5\", \"2.39:1\", or "
      "\"horizontal\", \"vertical\", \"square\"), its frame rate fps (for example 24, 25, 29.97, "
      "30 or 60), or both. Media is always fitted to the canvas, never cropped; the resolution "
      "is chosen at export, not here. Video projects only.",
      object_schema({{"projectId", project_id()},
                     {"aspect", typed("string")},
                     {"fps", bounded("number", {{"maximum", whole(240)}, {"minimum", whole(1)}})}},
                    {"projectId"}),
      ToolRoute::editor_command, "set_canvas", 10));
  list.push_back(handled_tool(
      "close_gap",
      "Close one gap on the storyline. Name the gap by the clip before it (afterClipId: the clip "
      "whose gapAfterSec in get_timeline shows the gap), or by null for the space before the "
      "first clip. One undo step.",
      object_schema({{"projectId", project_id()}, {"afterClipId", nullable_string()}},
                    {"projectId", "afterClipId"}),
      close_gap));
  list.push_back(forwarded_tool(
      "move_clip_to_time",
      "Drag a clip so that it starts at time at. A storyline clip lands where a drag would drop "
      "it there: into space where it fits, or swapping past its neighbours. A clip on a video "
      "track moves along its track. One undo step.",
      object_schema(
          {{"projectId", project_id()}, {"clipId", typed("string")}, {"at", min_number(0)}},
          {"projectId", "clipId", "at"}),
      ToolRoute::timeline_edit, "move_to_time", 20));
  list.push_back(forwarded_tool(
      "set_video_track",
      "Put a clip on a video track: 1 is the first track above the storyline (its picture "
      "covers the storyline), -1 the first track below it (its picture shows only where the "
      "storyline has none). A storyline clip is lifted out and leaves a gap; a clip already on a "
      "track moves to the new one. at sets the clip's start; left out, the clip keeps its start. "
      "One undo step.",
      object_schema({{"projectId", project_id()},
                     {"clipId", typed("string")},
                     {"videoTrack", typed("integer")},
                     {"at", min_number(0)}},
                    {"projectId", "clipId", "videoTrack"}),
      ToolRoute::timeline_edit, "set_video_track", 20));
  list.push_back(forwarded_tool(
      "move_to_main_track",
      "Bring a clip from a video track back into the storyline, where it lands as if dropped at "
      "time at. One undo step.",
      object_schema(
          {{"projectId", project_id()}, {"clipId", typed("string")}, {"at", min_number(0)}},
          {"projectId", "clipId", "at"}),
      ToolRoute::timeline_edit, "to_main_track", 20));
  list.push_back(forwarded_tool(
      "detach_audio",
      "Separate the sound of clips from their picture, as the clip menu's Detach audio does, so "
      "each can be moved or deleted on its own; the transcript still edits both. One undo step.",
      object_schema({{"projectId", project_id()}, {"clipIds", string_array(1)}},
                    {"projectId", "clipIds"}),
      ToolRoute::timeline_edit, "detach_audio", 20));
  list.push_back(forwarded_tool(
      "delete_clip_part",
      "Delete only a clip's picture (lane \"video\") or only its sound (lane \"audio\"). One undo "
      "step; restore_clip_part brings the part back.",
      object_schema({{"projectId", project_id()},
                     {"clipId", typed("string")},
                     {"lane", string_enum({"video", "audio"})}},
                    {"projectId", "clipId", "lane"}),
      ToolRoute::timeline_edit, "delete_lane", 20));
  list.push_back(forwarded_tool(
      "restore_clip_part",
      "Bring back a clip's deleted picture or sound, as the clip menu's Restore does. One undo "
      "step.",
      object_schema({{"projectId", project_id()},
                     {"clipId", typed("string")},
                     {"lane", string_enum({"video", "audio"})}},
                    {"projectId", "clipId", "lane"}),
      ToolRoute::timeline_edit, "restore_lane", 20));
  list.push_back(forwarded_tool(
      "move_audio",
      "Place the separated sound of a storyline clip: offsetSec from its own picture (negative "
      "is earlier) and, optionally, on audioTrack (0 the main audio track, 1 the first track "
      "below it, -1 the first above it). A clip whose sound is still attached is first detached, "
      "as an undo step of its own, and the sound is then placed, as another.",
      object_schema({{"projectId", project_id()},
                     {"clipId", typed("string")},
                     {"offsetSec", typed("number")},
                     {"audioTrack", typed("integer")}},
                    {"projectId", "clipId", "offsetSec"}),
      ToolRoute::timeline_edit, "move_audio", 20));
  list.push_back(forwarded_tool(
      "sync_audio",
      "Sync two clips by waveform, as the clip menu's Sync by waveform does: finds where the same "
      "sound lies in both files (multicam angles, or a camera and a separate recorder) and moves "
      "clipId into step with referenceClipId, as one undo step. Only a clip on a video track "
      "(moved whole, picture and sound) or the separated sound of a storyline clip can move; "
      "when clipId cannot move but the reference can, the reference moves instead. Two storyline "
      "clips with attached sound cannot be synced: first put one on a video track with "
      "set_video_track or detach its audio. A video-track clip that would start before 0 has its "
      "head trimmed. Refuses rather than guesses when the sound does not match. It decodes both "
      "whole files, so long files take a while.",
      object_schema(
          {{"projectId", project_id()},
           {"referenceClipId", with_description(typed("string"), "The clip that stays in place.")},
           {"clipId", with_description(typed("string"), "The clip to move into sync.")}},
          {"projectId", "referenceClipId", "clipId"}),
      ToolRoute::timeline_edit, "sync_audio", 300));
  list.push_back(forwarded_tool(
      "group_clips",
      "Group clips into one block that is selected, moved and deleted together; none of them may "
      "be in a group already. The clips must already lie together: no other clip may sit inside "
      "the block's time span on any of its tracks, the tracks between member tracks included. "
      "One undo step.",
      object_schema({{"projectId", project_id()}, {"clipIds", string_array(2)}},
                    {"projectId", "clipIds"}),
      ToolRoute::timeline_edit, "group", 20));
  list.push_back(forwarded_tool(
      "set_transitions",
      "Add, resize or remove fade transitions, as the Transitions panel and the Inspector do. "
      "kind \"in\" fades a clip in from black at its start, \"out\" fades it out at its end, and "
      "\"dip\" dips to black at the cut after each named storyline clip: its fade-out meets the "
      "next clip's fade-in, and the next clip must touch it with no space between. durationSec "
      "is each transition's whole length: 2 when left out, split evenly across the cut for a "
      "dip, 0 to remove the transitions, clamped to what the clips can hold. Every named clip "
      "gets the same transition, all in one undo step. pictureEase and soundEase (Linear, Ease "
      "In, Ease Out, Ease In and Out) set how every edge fades; left out, the recommended ones "
      "apply (picture \"linear\"; sound \"easeIn\" on a fade in and \"easeOut\" on a fade out). "
      "The reply lists each transition's length as set, and get_timeline lists every "
      "transition.",
      object_schema(
          {{"projectId", project_id()},
           {"kind", string_enum({"in", "out", "dip"})},
           {"clipIds", string_array(1)},
           {"durationSec", bounded("number", {{"maximum", whole(120)}, {"minimum", whole(0)}})},
           {"pictureEase", string_enum(ease_enum())},
           {"soundEase", string_enum(ease_enum())}},
          {"projectId", "kind", "clipIds"}),
      ToolRoute::timeline_edit, "transition", 20));

  Json look = object_schema(
      {{"projectId", project_id()},
       {"clipId", typed("string")},
       {"at", with_description(min_number(0),
                               "Seconds on the timeline, over the clip: needed for a setting "
                               "that has keyframes (it gets a keyframe there)")}},
      {"projectId", "clipId"});
  for (const std::string_view setting : clip_look_setting_names()) {
    look["properties"][std::string(setting)] = typed("number");
  }
  for (const char* setting : {"textBackgroundOpacity", "textBackgroundRadius"}) {
    look["properties"][setting] =
        bounded("number", {{"maximum", whole(100)}, {"minimum", whole(0)}});
  }
  for (const char* setting : {"textBackgroundPaddingX", "textBackgroundPaddingY"}) {
    look["properties"][setting] =
        bounded("number", {{"maximum", whole(200)}, {"minimum", whole(0)}});
  }
  list.push_back(forwarded_tool(
      "set_clip_look",
      "Change a clip's look as the Inspector does, in one undo step, through any of these "
      "settings: position (positionX, positionY: for a media or Keyframes clip the offset in "
      "percent of the frame, -200 to 200; for a text clip the centre in percent of the frame, 0 "
      "to 100), scale (percent, 100 = fitted), rotation (degrees clockwise), opacity and volume "
      "(percent, 0 to 100), the Blur effect's strength and region (blurStrength, blurX, blurY, "
      "blurWidth, blurHeight, percent), colour correction, crop edges, numeric audio settings "
      "and text typography. Only the settings the clip shows in the Inspector apply; get_timeline "
      "lists each clip's current look. A setting that has keyframes changes only at at, where it "
      "gets a keyframe; animate with set_keyframes, which also animates the crop edges, colour "
      "correction, numeric audio settings and text typography.",
      std::move(look), ToolRoute::timeline_edit, "look", 20));
  list.push_back(forwarded_tool(
      "set_clip_framing",
      "Set media clips to Fit or Fill the frame and switch their Blurred background (a blurred "
      "copy of the clip behind a fitted clip instead of black bars), as the Inspector does; "
      "several clips at once, in one undo step.",
      object_schema({{"projectId", project_id()},
                     {"clipIds", string_array(1)},
                     {"fit", string_enum({"fit", "fill"})},
                     {"blurBackground", typed("boolean")}},
                    {"projectId", "clipIds"}),
      ToolRoute::timeline_edit, "framing", 20));
  list.push_back(forwarded_tool(
      "reset_clip_look",
      "Put a clip's look settings back to their defaults and remove their keyframes, as the "
      "Inspector's reset buttons do: the settings named, or every setting the clip has when "
      "settings is left out. One undo step.",
      object_schema({{"projectId", project_id()},
                     {"clipId", typed("string")},
                     {"settings", settings_array(clip_settings_enum())}},
                    {"projectId", "clipId"}),
      ToolRoute::timeline_edit, "reset_look", 20));
  list.push_back(forwarded_tool(
      "set_keyframes",
      "Animate one look setting of one clip: replaces its keyframes with the list given, in one "
      "undo step. Keyframes (at: seconds on the timeline, over the clip; value) stay on their "
      "moment of the footage through trims and splits. A keyframe's ease is how the move leaves "
      "it; left out, the setting's recommended ease applies: \"easeInOut\" for position, scale, "
      "rotation and the Blur region, \"linear\" for opacity, volume and blur strength. An empty "
      "list removes the animation and the setting holds its still value again; get_timeline "
      "lists each clip's keyframes.",
      object_schema({{"projectId", project_id()},
                     {"clipId", typed("string")},
                     {"setting", string_enum(clip_settings_enum())},
                     {"keyframes", keyframe_list()}},
                    {"projectId", "clipId", "setting", "keyframes"}),
      ToolRoute::timeline_edit, "keyframes", 20));
  list.push_back(forwarded_tool(
      "set_clip_speed",
      "Change a media clip's speed as the Inspector does: speedPercent from 25 to 400, 100 being "
      "normal speed; the clip gets shorter or longer and later clips move. keepPitch false lets "
      "the voice's pitch follow the speed. On a freeze frame, freezeSec sets how long it holds. "
      "One undo step.",
      object_schema(
          {{"projectId", project_id()},
           {"clipId", typed("string")},
           {"speedPercent", bounded("number", {{"maximum", whole(400)}, {"minimum", whole(25)}})},
           {"keepPitch", typed("boolean")},
           {"freezeSec", bounded("number", {{"exclusiveMinimum", whole(0)}})}},
          {"projectId", "clipId"}),
      ToolRoute::timeline_edit, "speed", 20));
  list.push_back(forwarded_tool(
      "freeze_frame",
      "Hold the main-track frame at time at for holdSec seconds (2 when left out), as the "
      "Inspector's Freeze frame does: the clip there is split and a silent still is inserted. "
      "One undo step; the reply names the new clips.",
      object_schema({{"projectId", project_id()},
                     {"at", min_number(0)},
                     {"holdSec", bounded("number", {{"exclusiveMinimum", whole(0)}})}},
                    {"projectId", "at"}),
      ToolRoute::timeline_edit, "freeze", 20));
  list.push_back(forwarded_tool(
      "set_group_look",
      "Change a group's own look as the Inspector does for a group, applied to the whole group "
      "as one picture and one sound on top of each clip's own look: positionX and positionY "
      "(percent of the frame, -200 to 200), scale (percent), rotation (degrees clockwise), "
      "opacity and volume (percent, 0 to 100), fadeInSec, fadeOutSec, and speedPercent from 25 "
      "to 400, which speeds up or slows down every clip of the group together and stretches the "
      "space between them (keepPitch false lets voices follow). A setting that has keyframes "
      "changes only at at, where it gets a keyframe; animate with set_group_keyframes. groupId "
      "comes from the groups get_timeline lists, which also give the group's look. One undo "
      "step.",
      object_schema(
          {{"projectId", project_id()},
           {"groupId", typed("string")},
           {"at", with_description(min_number(0),
                                   "Seconds on the timeline, over the group: needed for a "
                                   "setting that has keyframes (it gets a keyframe there)")},
           {"positionX", typed("number")},
           {"positionY", typed("number")},
           {"scale", typed("number")},
           {"rotation", typed("number")},
           {"opacity", bounded("number", {{"maximum", whole(100)}, {"minimum", whole(0)}})},
           {"volume", bounded("number", {{"maximum", whole(100)}, {"minimum", whole(0)}})},
           {"fadeInSec", bounded("number", {{"minimum", whole(0)}})},
           {"fadeOutSec", bounded("number", {{"minimum", whole(0)}})},
           {"speedPercent", bounded("number", {{"maximum", whole(400)}, {"minimum", whole(25)}})},
           {"keepPitch", typed("boolean")}},
          {"projectId", "groupId"}),
      ToolRoute::timeline_edit, "group_look", 20));
  list.push_back(forwarded_tool(
      "set_group_keyframes",
      "Animate one look setting of a whole group, as the Inspector's keyframe diamonds do for a "
      "group: replaces its keyframes with the list given, in one undo step. The keyframes count "
      "from where the group starts, so they move with it. A keyframe's ease left out takes the "
      "setting's recommended ease: \"easeInOut\" for position, scale and rotation, \"linear\" "
      "for opacity and volume. An empty list removes the animation and the setting holds its "
      "still value again; get_timeline lists each group's keyframes.",
      object_schema({{"projectId", project_id()},
                     {"groupId", typed("string")},
                     {"setting", string_enum(group_settings_enum())},
                     {"keyframes", keyframe_list()}},
                    {"projectId", "groupId", "setting", "keyframes"}),
      ToolRoute::timeline_edit, "group_keyframes", 20));
  list.push_back(forwarded_tool(
      "reset_group_look",
      "Put a group's look settings back to their defaults and remove their keyframes, as the "
      "Inspector's reset buttons do for a group: the settings named, or all six when settings is "
      "left out. The group's speed and fades are not reset. One undo step.",
      object_schema({{"projectId", project_id()},
                     {"groupId", typed("string")},
                     {"settings", settings_array(group_settings_enum())}},
                    {"projectId", "groupId"}),
      ToolRoute::timeline_edit, "group_reset_look", 20));
}

Json font_ids() {
  return Json::array({"inter", "roboto", "open-sans", "google-sans", "montserrat", "poppins",
                      "lato", "roboto-condensed", "noto-sans", "playfair-display", "roboto-slab",
                      "merriweather", "lora", "noto-serif", "cormorant-garamond",
                      "libre-baskerville", "pt-serif"});
}

Json weight_enum() {
  return Json{{"enum", Json::array({100, 200, 300, 400, 500, 600, 700, 800, 900})},
              {"type", "integer"}};
}

// An imported font {id, label}; nullable with its description where it stands as "customFont".
Json font_reference(bool nullable) {
  Json schema{{"properties", Json{{"id", Json{{"pattern", "^[a-f0-9]{64}$"}, {"type", "string"}}},
                                  {"label", Json{{"maxLength", 160}, {"type", "string"}}}}},
              {"required", Json::array({"id", "label"})},
              {"type", "object"}};
  if (nullable) {
    schema["type"] = Json::array({"object", "null"});
    schema["description"] = "An imported font reference, or null to clear it.";
  }
  return schema;
}

Json nullable_enum(Json values) {
  values.push_back(nullptr);
  return Json{{"enum", std::move(values)}, {"type", Json::array({"string", "null"})}};
}

Json directions() {
  return nullable_enum({"up", "down", "left", "right"});
}

Json range_items(Properties extra, Names required) {
  Json item = object_schema({{"start", min_integer(0)}, {"end", min_integer(1)}}, required);
  for (const auto& [name, schema] : extra) item["properties"][name] = schema;
  return Json{{"items", std::move(item)}, {"maxItems", 1000}, {"type", "array"}};
}

// The 42 properties of a text clip's style beyond its text, colour, size and position.
const Json& text_style_properties() {
  static const Json properties = [] {
    Json font_family = string_enum(font_ids());
    Json props = Json::object();
    props["fontFamily"] = font_family;
    props["fontWeight"] = with_description(
        weight_enum(),
        "How thick the letters are: 100 Thin, 300 Light, 400 Regular, 500 Medium, 600 Semi Bold, "
        "700 Bold (the default), 800 Extra Bold, 900 Black. A font without the weight asked for "
        "draws its nearest one: Open Sans has 300 to 800; Google Sans, Lora and Libre "
        "Baskerville 400 to 700; Playfair Display 400 to 900; Merriweather 300 to 900; Cormorant "
        "Garamond 300 to 700; Lato 100, 300, 400, 700 and 900; PT Serif 400 and 700; every other "
        "built-in font 100 to 900. Imported custom fonts always draw their own face.");
    props["customFont"] = font_reference(true);
    props["presetId"] = with_description(
        typed("string"), "An id from list_text_presets; explicit fields override that style.");
    props["align"] = string_enum({"left", "center", "right"});
    props["letterSpacing"] = min_max(-10, 40);
    props["lineHeight"] = bounded("number", {{"maximum", 2.5}, {"minimum", 0.8}});
    props["colorRanges"] = range_items({{"color", typed("string")}}, {"start", "end", "color"});
    props["fontSizeRanges"] =
        range_items({{"fontSize", min_max(8, 600)}, {"baseFontSize", min_max(8, 600)}},
                    {"start", "end", "fontSize"});
    props["fontFamilyRanges"] = with_description(
        range_items({{"fontFamily", font_family}, {"customFont", font_reference(false)}},
                    {"start", "end"}),
        "Like fontSizeRanges: start and end are UTF-16 offsets into text, end exclusive. Each "
        "range takes a built-in fontFamily or an imported customFont; other characters use the "
        "clip's font.");
    props["fontWeightRanges"] = with_description(
        range_items({{"fontWeight", weight_enum()}}, {"start", "end", "fontWeight"}),
        "Like fontSizeRanges: a weight of its own for some characters, for example a Bold name "
        "and a Light detail line in one title. Each range draws at its font's nearest weight.");
    props["outlineColor"] = typed("string");
    props["outlineWidth"] = min_max(0, 20);
    props["dropShadow"] = typed("boolean");
    props["dropShadowColor"] = typed("string");
    props["dropShadowIntensity"] = min_max(0, 100);
    props["background"] = with_description(
        typed("boolean"),
        "A coloured box behind the text. It moves and fades with the text but stays put while "
        "the letters animate.");
    props["backgroundColor"] = typed("string");
    props["backgroundOpacity"] = min_max(0, 100);
    props["backgroundRadius"] =
        with_description(min_max(0, 100), "Corner rounding, percent: 0 square, 100 a pill.");
    props["backgroundPaddingX"] = min_max(0, 200);
    props["backgroundPaddingY"] = min_max(0, 200);
    props["animateByIn"] = nullable_enum({"word", "character", "line"});
    props["animateByOut"] = nullable_enum({"word", "character", "line"});
    props["loop"] = nullable_enum({"breathe", "float"});
    for (const char* name :
         {"slideIn", "slideOut", "slideRevealIn", "slideRevealOut", "wipeIn", "wipeOut"}) {
      props[name] = directions();
    }
    for (const char* name :
         {"popIn", "popOut", "zoomIn", "zoomOut", "blurIn", "blurOut", "typewriterIn",
          "typewriterOut", "staggerIn", "staggerOut", "outMatchesIn"}) {
      props[name] = typed("boolean");
    }
    return props;
  }();
  return properties;
}

const char* const kOverClip =
    "Seconds on the timeline, over the clip: needed for a setting that has keyframes (it gets a "
    "keyframe there)";

// The text base properties of add_text and set_text, then the text style properties.
void add_text_properties(Json& schema) {
  Json& props = schema["properties"];
  props["text"] = typed("string");
  props["color"] = with_description(typed("string"), "#rrggbb");
  props["fontSize"] = with_description(min_max(8, 600), "Pixels on a 1080-pixel short edge");
  props["x"] = with_description(min_max(0, 100), "Center of the text, percent of the frame width");
  props["y"] = with_description(min_max(0, 100), "Center of the text, percent of the frame height");
  for (const auto& [name, property] : text_style_properties().items()) props[name] = property;
}

void add_effect_properties(Json& schema) {
  Json& props = schema["properties"];
  props["zoom"] = object_schema(
      {{"amount", min_max(100, 400)},
       {"x", min_max(0, 100)},
       {"y", min_max(0, 100)},
       {"ease", string_enum(ease_enum())},
       {"autoDuration",
        with_description(typed("boolean"),
                         "Auto duration: the length follows how far it zooms (on for new zooms; "
                         "off once a length is set)")}},
      {});
  props["blur"] = object_schema({{"strength", min_max(0, 100)},
                                 {"shape", string_enum({"frame", "rect", "ellipse"})},
                                 {"x", min_max(0, 100)},
                                 {"y", min_max(0, 100)},
                                 {"width", min_max(1, 100)},
                                 {"height", min_max(1, 100)},
                                 {"mode", string_enum({"gaussian", "mosaic"})},
                                 {"rounding", min_max(0, 100)}},
                                {});
  props["spotlight"] = object_schema({{"strength", min_max(0, 100)},
                                      {"shape", string_enum({"rect", "ellipse"})},
                                      {"x", min_max(0, 100)},
                                      {"y", min_max(0, 100)},
                                      {"width", min_max(1, 100)},
                                      {"height", min_max(1, 100)},
                                      {"feather", min_max(0, 100)},
                                      {"rounding", min_max(0, 100)}},
                                     {});
  props["colorGrade"] = object_schema({{"brightness", min_max(-100, 100)},
                                       {"contrast", min_max(-100, 100)},
                                       {"saturation", min_max(0, 200)},
                                       {"temperature", min_max(-100, 100)},
                                       {"tint", min_max(-100, 100)},
                                       {"vignette", min_max(0, 100)}},
                                      {});
}

Json project_only() {
  return object_schema({{"projectId", project_id()}}, {"projectId"});
}

void add_text_effect_caption_entries(ToolRecords& list) {
  Json add_text =
      object_schema({{"projectId", project_id()},
                     {"at", min_number(0)},
                     {"durationSec", bounded("number", {{"exclusiveMinimum", whole(0)}})}},
                    {"projectId", "at"});
  add_text_properties(add_text);
  list.push_back(forwarded_tool(
      "add_text",
      "Put a text title over the video at timeline time at, on the tracks above every picture, "
      "as the editor's Text button does. It lasts durationSec (5 seconds when left out) and has "
      "its text, colour, size and position, and takes every text style setting. One undo step; "
      "the reply names the new clip. Move or trim it like any clip (move_clip_to_time, "
      "trim_clip_edge), change it with set_text, animate its position or opacity with "
      "set_keyframes and fade it with set_transitions.",
      std::move(add_text), ToolRoute::timeline_edit, "add_text", 20));
  Json set_text = object_schema({{"projectId", project_id()},
                                 {"clipId", typed("string")},
                                 {"at", with_description(min_number(0), kOverClip)}},
                                {"projectId", "clipId"});
  add_text_properties(set_text);
  list.push_back(
      forwarded_tool("set_text",
                     "Change a text clip's words, colour, size or position, as the Inspector "
                     "does, and any text style setting. One undo step. A position that has "
                     "keyframes changes only at at.",
                     std::move(set_text), ToolRoute::timeline_edit, "set_text", 20));
  Json add_effect = object_schema(
      {{"projectId", project_id()},
       {"kind", string_enum({"zoomIn", "zoomOut", "blur", "spotlight", "colorGrade", "keyframe"})},
       {"at", min_number(0)},
       {"durationSec", bounded("number", {{"exclusiveMinimum", whole(0)}})}},
      {"projectId", "kind", "at"});
  add_effect_properties(add_effect);
  list.push_back(forwarded_tool(
      "add_effect",
      "Add an effect over the video at timeline time at, as the Effects panel does, lasting "
      "durationSec; it acts on everything on the tracks below it over its span. A zoom without "
      "durationSec has Auto duration on: its length follows how far it zooms from the current "
      "view, from 1 second for a slight zoom to about 2.3 seconds between 100% and 200%; giving "
      "durationSec turns Auto duration off. A new zoom eases Ease In and Out (\"easeInOut\"). A "
      "blur lasts 3 seconds by default; a keyframe effect ends where the clip under it ends, 1 to "
      "10 seconds. Kinds: \"zoomIn\" and \"zoomOut\" make one move over the span, set by zoom "
      "(amount: destination scale in percent; x, y: destination focus in percent; ease); a Zoom "
      "Out defaults to 100% centred and can end at a closer framing. \"blur\" is Gaussian or "
      "mosaic, set by blur. \"spotlight\" is set by spotlight; new spotlights start rectangular. "
      "\"colorGrade\" is colour grading, set by colorGrade. \"keyframe\" moves everything below "
      "it and is animated with set_clip_look and set_keyframes. Blur and spotlight rounding is "
      "Corner rounding, static (no keyframes), for rectangles and ignored for other shapes. Blur "
      "settings with keyframes change only at at; Spotlight and Color Grading settings stay "
      "static. One undo step; the reply names the new clip.",
      std::move(add_effect), ToolRoute::timeline_edit, "add_effect", 20));
  Json set_effect = object_schema({{"projectId", project_id()},
                                   {"clipId", typed("string")},
                                   {"at", with_description(min_number(0), kOverClip)}},
                                  {"projectId", "clipId"});
  add_effect_properties(set_effect);
  list.push_back(forwarded_tool(
      "set_effect",
      "Change an effect's settings as the Inspector does. With Auto duration on, a new zoom "
      "amount also retimes that zoom and the zoom after it; trimming a zoom turns Auto duration "
      "off, and autoDuration true turns it back on and retimes the zoom. Blur and spotlight "
      "rounding is Corner rounding, static (no keyframes), for rectangles only. Blur settings "
      "that have keyframes change only at at; Spotlight and Color Grading settings stay static "
      "(no keyframes). One undo step.",
      std::move(set_effect), ToolRoute::timeline_edit, "set_effect", 20));
  list.push_back(forwarded_tool(
      "delete_empty_track",
      "Delete an empty video or audio track, as the track's header does, so the tracks above or "
      "below close up; track is numbered as get_timeline gives it (videoTrack, audioTrack). "
      "Refused while anything is on the track. One undo step.",
      object_schema({{"projectId", project_id()},
                     {"kind", string_enum({"video", "audio"})},
                     {"track", typed("integer")}},
                    {"projectId", "kind", "track"}),
      ToolRoute::timeline_edit, "delete_track", 20));
  const Json& style = text_style_properties();
  list.push_back(forwarded_tool(
      "set_captions",
      "Switch the captions on or off and set their full appearance: preset, font, size, a "
      "numeric vertical position (0 to 100) or \"bottom\", \"middle\", \"top\", colour, word "
      "highlight, the box and its geometry, outline and shadow. Each video uses its transcript "
      "captions unless it has subtitles of its own, which import_subtitles adds to a video (by "
      "clipId) and remove_imported_subtitles removes; captions also work before transcription "
      "when a video has subtitles of its own.",
      object_schema(
          {{"projectId", project_id()},
           {"enabled", typed("boolean")},
           {"preset", string_enum({"boxed", "outline", "highlight", "large"})},
           {"fontSize", min_max(24, 160)},
           {"position", Json{{"oneOf", Json::array({min_max(0, 100),
                                                    string_enum({"bottom", "middle", "top"})})}}},
           {"color", typed("string")},
           {"box", typed("boolean")},
           {"highlight", nullable_string()},
           {"boxColor", typed("string")},
           {"boxOpacity", min_max(0, 100)},
           {"boxRadius", min_max(0, 80)},
           {"boxPaddingX", min_max(0, 80)},
           {"boxPaddingY", min_max(0, 64)},
           {"fontFamily", style["fontFamily"]},
           {"fontWeight", with_description(weight_enum(),
                                           "How thick the letters are, as add_text's fontWeight: "
                                           "700 Bold by default; a font without that weight "
                                           "draws its nearest one.")},
           {"customFont", style["customFont"]},
           {"outline", typed("boolean")},
           {"outlineColor", style["outlineColor"]},
           {"outlineWidth", style["outlineWidth"]},
           {"dropShadow", style["dropShadow"]},
           {"dropShadowColor", style["dropShadowColor"]},
           {"dropShadowIntensity", style["dropShadowIntensity"]},
           {"imported", Json{{"type", Json::array({"object", "null"})}}}},
          {"projectId"}),
      ToolRoute::editor_command, "captions", 10));
  // A caption "style" object is passed on as well, though the schema does not offer it.
  list.back().unlisted_keys = {"style"};
  list.push_back(handled_tool(
      "export_subtitles",
      "Make a subtitle file of the kept words, timed on the edited video, as the export's SRT "
      "and VTT buttons do. With path, an absolute file path, the file is written there and an "
      "existing file is refused unless overwrite is true; without path the subtitle text is "
      "returned. Confirm the destination with the user first.",
      object_schema({{"projectId", project_id()},
                     {"format", string_enum({"srt", "vtt"})},
                     {"path", typed("string")},
                     {"overwrite", typed("boolean")}},
                    {"projectId", "format"}),
      export_subtitles_tool));
  list.push_back(
      forwarded_tool("cancel_transcription",
                     "Stop the open project's running transcription, as its Cancel button "
                     "does; the words already transcribed are kept. Use only when the user "
                     "asks.",
                     project_only(), ToolRoute::editor_command, "cancel_transcription", 10));
  list.push_back(forwarded_tool(
      "get_cut_words",
      "List the words cut from the open project (by cut_words or by the user), which the editor "
      "shows struck through, as runs: each run's key, where it sits on the timeline, its text "
      "and word count, all headed by the transcript's revision marker. Restore runs with "
      "restore_cut_words.",
      project_only(), ToolRoute::editor_command, "cut_runs", 10));
  list.push_back(forwarded_tool(
      "restore_cut_words",
      "Put cut words back, as Restore in the transcript does. keys from get_cut_words restore "
      "whole runs, each as its own undo step; parts restore only some words of a run while the "
      "rest stays cut, in one undo step, like selecting part of the struck-through text and "
      "choosing Restore. Give keys or parts, not both. marker is the revision marker of "
      "get_cut_words; the call is refused when the transcript has changed since. Afterwards the "
      "transcript has a new revision: call get_transcript before any further edit.",
      object_schema(
          {{"projectId", project_id()},
           {"marker", typed("string")},
           {"keys", Json{{"items", typed("string")}, {"type", "array"}}},
           {"parts",
            Json{{"items", object_schema(
                               {{"key", typed("string")},
                                {"fromWord", with_description(
                                                 min_integer(1),
                                                 "1-based position of the first word to restore in "
                                                 "that run")},
                                {"toWord", with_description(min_integer(1),
                                                            "Last word to restore, inclusive")}},
                               {"key", "fromWord", "toWord"})},
                 {"type", "array"}}}},
          {"projectId", "marker"}),
      ToolRoute::editor_command, "restore_cut", 60));
}

void add_timeline_clip_entries(ToolRecords& list) {
  list.push_back(forwarded_tool(
      "ungroup_clips",
      "Take clips out of their groups. A group's own position, scale, rotation, volume and fades "
      "are folded into its clips, so nothing visibly changes.",
      object_schema({{"projectId", project_id()}, {"clipIds", string_array(1)}},
                    {"projectId", "clipIds"}),
      ToolRoute::timeline_edit, "ungroup", 20));
  list.push_back(handled_tool(
      "get_timeline",
      "Read the open project's complete live timeline, storyline and lifted clips included: "
      "each clip with its source metadata and audio and video presence flags where known, its "
      "full look settings (audio switches, channels and fades, flips, chroma key, processing "
      "state and settings, text styling), its timing and its lanes; fades with their picture and "
      "sound easing, built-in picture transitions and edge transitions, the caption settings, "
      "groups, the duration, and whether undo and redo are available. Text and effect clips "
      "carry their content or kind instead of source media. Read before editing: clip ids "
      "change when clips are split or duplicated.",
      project_only(), get_timeline));
  list.push_back(forwarded_tool(
      "split_at",
      "Split every clip under timeline time at, like the Split button with the playhead there: "
      "the storyline clip, clips on video tracks and separated sound under it. A time inside a "
      "word moves to the nearest pause, so no word is cut in half. One undo step.",
      object_schema({{"projectId", project_id()}, {"at", min_number(0)}}, {"projectId", "at"}),
      ToolRoute::timeline_edit, "split", 20));
  list.push_back(forwarded_tool(
      "trim_at",
      "Ripple-trim at timeline time at, like the Q and W keys: side \"before\" removes each "
      "clip's part before the time, \"after\" the part after it, and the rest of the timeline "
      "closes up. Words in the removed part are cut, not lost. One undo step.",
      object_schema({{"projectId", project_id()},
                     {"at", min_number(0)},
                     {"side", string_enum({"before", "after"})}},
                    {"projectId", "at", "side"}),
      ToolRoute::timeline_edit, "trim", 20));
  list.push_back(forwarded_tool(
      "delete_clips",
      "Delete whole clips by id, like selecting them and pressing Delete. By default each clip's "
      "time stays as a gap; closeGap true closes the timeline over them, as Shift+Delete does. A "
      "grouped clip takes its group with it. One undo step.",
      object_schema({{"projectId", project_id()},
                     {"clipIds", string_array(1)},
                     {"closeGap", typed("boolean")}},
                    {"projectId", "clipIds"}),
      ToolRoute::timeline_edit, "delete", 20));
  list.push_back(forwarded_tool(
      "duplicate_clips",
      "Duplicate clips by id; each copy lands straight after the clip it copies and keeps that "
      "clip's cut words. One undo step.",
      object_schema({{"projectId", project_id()}, {"clipIds", string_array(1)}},
                    {"projectId", "clipIds"}),
      ToolRoute::timeline_edit, "duplicate", 20));
  list.push_back(forwarded_tool(
      "move_clip",
      "Move a storyline clip, with its group, so it starts at storyline index toIndex (0-based, "
      "as get_timeline numbers the clips after the move). Clips on video tracks have no index. "
      "One undo step.",
      object_schema(
          {{"projectId", project_id()}, {"clipId", typed("string")}, {"toIndex", min_integer(0)}},
          {"projectId", "clipId", "toIndex"}),
      ToolRoute::timeline_edit, "move", 20));
  list.push_back(forwarded_tool(
      "trim_clip_edge",
      "Move one edge of a clip, like dragging it: edge \"start\" or \"end\" goes to sourceTime, "
      "seconds in the clip's own file (as sourceIn and sourceOut in get_timeline). Narrowing "
      "cuts the words left outside; widening reveals material and brings back the cut words "
      "inside it. The storyline ripples. One undo step.",
      object_schema({{"projectId", project_id()},
                     {"clipId", typed("string")},
                     {"edge", string_enum({"start", "end"})},
                     {"sourceTime", min_number(0)}},
                    {"projectId", "clipId", "edge", "sourceTime"}),
      ToolRoute::timeline_edit, "trim_edge", 20));
  list.push_back(
      forwarded_tool("close_gaps",
                     "Remove every stretch of the timeline where nothing is on any track, like "
                     "the trash button on each empty gap. One undo step.",
                     project_only(), ToolRoute::timeline_edit, "close_gaps", 20));
  list.push_back(
      forwarded_tool("undo",
                     "Undo the last edit in the open project exactly like Ctrl+Z, whoever made "
                     "it, the user or an agent. Use it to take back an agent's edit the user "
                     "did not want.",
                     project_only(), ToolRoute::timeline_edit, "undo", 20));
  list.push_back(
      forwarded_tool("redo", "Redo the last undone edit in the open project, exactly like Ctrl+Y.",
                     project_only(), ToolRoute::timeline_edit, "redo", 20));
}

Json word_position() {
  return object_schema(
      {{"line", min_integer(1)},
       {"word", with_description(min_integer(1), "1-based position on that line")}},
      {"line", "word"});
}

Json objects_of(Json item) {
  return Json{{"items", std::move(item)}, {"type", "array"}};
}

void add_picture_audio_word_entries(ToolRecords& list) {
  list.push_back(forwarded_tool(
      "set_picture_transition",
      "Add, change or remove a built-in picture transition. Between two adjacent clips pass "
      "clipId (the outgoing clip) and partnerClipId; at one edge of a clip pass clipId and edge. "
      "Kinds: dissolve, push, wipe, zoom, whip, blur and lightLeak; durationSec, direction, ease "
      "and audioCrossfade set the rest; remove true removes it. One undo step; get_timeline "
      "reports the stored transition.",
      object_schema(
          {{"projectId", project_id()},
           {"clipId", typed("string")},
           {"partnerClipId", typed("string")},
           {"edge", string_enum({"in", "out"})},
           {"kind", string_enum({"dissolve", "push", "wipe", "zoom", "whip", "blur", "lightLeak"})},
           {"durationSec", min_max(0, 30)},
           {"direction", string_enum({"left", "right", "up", "down", "in", "out"})},
           {"ease", string_enum(ease_enum())},
           {"audioCrossfade", typed("boolean")},
           {"remove", typed("boolean")}},
          {"projectId", "clipId"}),
      ToolRoute::timeline_edit, "picture_transition", 20));
  Json audio_settings = object_schema({{"muted", typed("boolean")},
                                       {"compressor", typed("boolean")},
                                       {"compressorThreshold", min_max(-60, 0)},
                                       {"compressorRatio", min_max(1, 12)},
                                       {"compressorMakeup", min_max(0, 12)},
                                       {"noiseReduction", typed("boolean")},
                                       {"noiseThreshold", min_max(-80, -20)},
                                       {"limiter", typed("boolean")},
                                       {"limiterCeiling", min_max(-12, 0)},
                                       {"pan", min_max(-100, 100)},
                                       {"bass", min_max(-12, 12)},
                                       {"mid", min_max(-12, 12)},
                                       {"treble", min_max(-12, 12)},
                                       {"lowCut", min_max(0, 300)},
                                       {"channels", string_enum({"both", "left", "right"})},
                                       {"fadeIn", min_max(0, 60)},
                                       {"fadeOut", min_max(0, 60)}},
                                      {});
  audio_settings["minProperties"] = 1;
  list.push_back(forwarded_tool(
      "set_clip_audio",
      "Set a clip's audio switches and sound settings in one undo step: mute, the on and off "
      "switches of the compressor, noise reduction and limiter, the channel selection, the "
      "numeric controls, and fade-in and fade-out lengths that are independent of each other. "
      "When changing a numeric audio setting that is animated, add at, a time from get_timeline.",
      object_schema({{"projectId", project_id()},
                     {"clipId", typed("string")},
                     {"at", with_description(min_number(0),
                                             "required when changing a keyframed numeric audio "
                                             "setting")},
                     {"settings", std::move(audio_settings)}},
                    {"projectId", "clipId", "settings"}),
      ToolRoute::timeline_edit, "clip_audio", 20));
  list.push_back(forwarded_tool(
      "set_clip_crop",
      "Set the crop of a picture clip as percentages of its edges, flip it horizontally or "
      "vertically, or reset crop and flips. When changing a crop edge that has keyframes, add "
      "at, a time from get_timeline. One undo step.",
      object_schema(
          {{"projectId", project_id()},
           {"clipId", typed("string")},
           {"at", with_description(min_number(0), "required when changing a keyframed crop edge")},
           {"crop", object_schema({{"left", min_max(0, 99)},
                                   {"right", min_max(0, 99)},
                                   {"top", min_max(0, 99)},
                                   {"bottom", min_max(0, 99)}},
                                  {})},
           {"flipH", typed("boolean")},
           {"flipV", typed("boolean")},
           {"reset", typed("boolean")}},
          {"projectId", "clipId"}),
      ToolRoute::timeline_edit, "clip_crop", 20));
  list.push_back(forwarded_tool(
      "set_chroma_key",
      "Set or remove a clip's chroma key: key colour, range, softness, spill removal and the "
      "refinement of the matte (feather, edge shift, clean background, restore subject). reset "
      "true removes it. One undo step.",
      object_schema(
          {{"projectId", project_id()},
           {"clipId", typed("string")},
           {"reset", typed("boolean")},
           {"settings", object_schema({{"enabled", typed("boolean")},
                                       {"target", string_enum({"green", "blue", "custom"})},
                                       {"color", typed("string")},
                                       {"range", min_max(0, 100)},
                                       {"softness", min_max(0, 100)},
                                       {"spill", min_max(0, 100)},
                                       {"feather", min_max(0, 5)},
                                       {"edgeShift", min_max(-4, 4)},
                                       {"cleanBackground", min_max(0, 100)},
                                       {"restoreSubject", min_max(0, 100)}},
                                      {})}},
          {"projectId", "clipId"}),
      ToolRoute::timeline_edit, "chroma_key", 20));
  list.push_back(forwarded_tool(
      "set_text_animation",
      "Set the entrance or exit animation, and its duration, of a text clip, or of a graphic or "
      "picture on a video track. animation.kind is one of fade, slide, slideReveal, wipe, pop, "
      "zoom, blur, typewriter and stagger, with an optional direction, ease and animateBy "
      "grouping; typewriter, stagger and animateBy are for text only. durationSec 0 switches "
      "that edge's animation off. One undo step.",
      object_schema(
          {{"projectId", project_id()},
           {"clipId", typed("string")},
           {"edge", string_enum({"in", "out"})},
           {"durationSec", min_max(0, 60)},
           {"animation",
            object_schema({{"kind", string_enum({"fade", "slide", "slideReveal", "wipe", "pop",
                                                 "zoom", "blur", "typewriter", "stagger"})},
                           {"direction", string_enum({"up", "down", "left", "right"})},
                           {"ease", string_enum(ease_enum())},
                           {"animateBy", string_enum({"word", "character", "line"})}},
                          {"kind"})}},
          {"projectId", "clipId", "edge", "durationSec"}),
      ToolRoute::timeline_edit, "text_animation", 20));
  const char* const any_clip = "Any clip of the video, from get_timeline.";
  list.push_back(forwarded_tool(
      "import_subtitles",
      "Add an SRT, VTT or SBV subtitle file to one video, from UTF-8 text you supply (name ends "
      "in .srt, .vtt or .sbv). The file is timed to that video (0:00 is the start of the file, "
      "not of the edit), replaces the video's transcript captions and follows its clips through "
      "cuts; every clip of the same file shows it, and captions are switched on. The text is "
      "parsed and validated before the project changes; at most 2 MB. One undo step.",
      object_schema({{"projectId", project_id()},
                     {"clipId", with_description(typed("string"), any_clip)},
                     {"name", typed("string")},
                     {"content", Json{{"maxLength", 2000000}, {"type", "string"}}}},
                    {"projectId", "clipId", "name", "content"}),
      ToolRoute::editor_command, "import_subtitles", 10));
  list.push_back(forwarded_tool(
      "remove_imported_subtitles",
      "Return one video to transcript captions, removing its own subtitle track or subtitle "
      "file; pass clipId. Without clipId it removes the subtitle file of an older project that "
      "is timed to the whole edit. One undo step.",
      object_schema(
          {{"projectId", project_id()}, {"clipId", with_description(typed("string"), any_clip)}},
          {"projectId"}),
      ToolRoute::editor_command, "remove_imported_subtitles", 10));
  list.push_back(forwarded_tool(
      "get_caption_sources",
      "List the files on the timeline that can show captions and where each one's captions come "
      "from, as the Inspector's Captions from setting shows it: \"transcript\" (the default), "
      "\"track\" (a subtitle track inside the video, with its name and cue count), \"file\" (a "
      "subtitle file added to it) or \"none\". Each file lists its clips and its subtitle tracks "
      "with trackIndex, name, language, default and usable, which is false for picture tracks "
      "Lumenquill cannot show.",
      project_only(), ToolRoute::editor_command, "caption_sources", 30));
  list.push_back(forwarded_tool(
      "set_clip_captions",
      "Choose where one video's captions come from, as the Inspector's Captions from setting "
      "does, for every clip of that file: \"transcript\" (its transcribed words), \"track\" (a "
      "subtitle track inside the video: trackIndex from get_caption_sources, or left out for the "
      "video's default text track, as players do) or \"none\" (no captions for that video). "
      "sameLanguage true also gives every other video on the timeline its track in the same "
      "language. Picking a track switches captions on. Add a subtitle file with import_subtitles "
      "instead. One undo step.",
      object_schema({{"projectId", project_id()},
                     {"clipId", with_description(typed("string"), any_clip)},
                     {"from", string_enum({"transcript", "track", "none"})},
                     {"trackIndex", min_integer(0)},
                     {"sameLanguage", typed("boolean")}},
                    {"projectId", "clipId", "from"}),
      ToolRoute::editor_command, "clip_captions", 120));
  list.push_back(forwarded_tool(
      "get_caption_blocks",
      "Read the captions as the preview shows them: each block's start and end in seconds on the "
      "timeline, its text with its rows separated by \"/\", how many rows it takes, and its first "
      "word as {line, word} on the numbered lines of get_transcript. A block of more than two "
      "rows is tooLong unless the user or set_caption_breaks kept it. The reply carries the "
      "transcript's revision marker for set_caption_breaks.",
      project_only(), ToolRoute::editor_command, "caption_blocks", 10));
  list.push_back(forwarded_tool(
      "set_caption_breaks",
      "Choose where captions split, as typing in the Transcript does. Each element of breaks "
      "puts a break before a word, named by its line of get_transcript and its 1-based position "
      "on that line: \"paragraph\" starts a new caption there (Enter), \"line\" puts the rest on "
      "a new row of the same caption (Shift+Enter), \"join\" runs the captions on together there "
      "(Backspace), and \"auto\" returns that word to Lumenquill's own rule. Each element of "
      "keepLong keeps a tooLong block of get_caption_blocks unsplit, named by its first word, as "
      "Ignore on the block's warning does; keep false brings the warning back. marker is the "
      "revision marker from get_transcript or get_caption_blocks. One undo step; the words and "
      "the video do not change.",
      object_schema(
          {{"projectId", project_id()},
           {"marker", typed("string")},
           {"breaks",
            objects_of(object_schema({{"line", min_integer(1)},
                                      {"word", min_integer(1)},
                                      {"kind", string_enum({"paragraph", "line", "join", "auto"})}},
                                     {"line", "word", "kind"}))},
           {"keepLong",
            objects_of(object_schema(
                {{"line", min_integer(1)}, {"word", min_integer(1)}, {"keep", typed("boolean")}},
                {"line", "word"}))}},
          {"projectId", "marker"}),
      ToolRoute::editor_command, "caption_breaks", 30));
  list.push_back(forwarded_tool(
      "hide_words",
      "Remove text but keep the video, as in the Transcript: the words from from to to "
      "(inclusive) leave the Transcript, the captions and the subtitles, while their picture and "
      "sound stay in the edit, marked No words. For words the transcript shows that nobody said; "
      "hidden false brings their text back. marker is the revision marker of get_transcript. One "
      "undo step; afterwards call get_transcript before any further edit.",
      object_schema({{"projectId", project_id()},
                     {"marker", typed("string")},
                     {"from", word_position()},
                     {"to", word_position()},
                     {"hidden", typed("boolean")}},
                    {"projectId", "marker", "from", "to"}),
      ToolRoute::editor_command, "hide_words", 30));
  list.push_back(forwarded_tool(
      "copy_words",
      "Copy or cut words with their video, as Ctrl+C and Ctrl+X do on words selected in the "
      "Transcript: from and to (inclusive) are word positions. The picture and sound under the "
      "words, with the B-roll and sounds attached to them, go to Lumenquill's clipboard; cut true "
      "also removes them from the edit (one undo step). Paste them with paste_words. marker is "
      "the revision marker of get_transcript.",
      object_schema({{"projectId", project_id()},
                     {"marker", typed("string")},
                     {"from", word_position()},
                     {"to", word_position()},
                     {"cut", typed("boolean")}},
                    {"projectId", "marker", "from", "to"}),
      ToolRoute::editor_command, "copy_words", 30));
  list.push_back(forwarded_tool(
      "paste_words",
      "Paste what copy_words (or copy_timeline_clips) put on the clipboard into the edit, in the "
      "pause before a word, as Ctrl+V does at the Transcript's text cursor: before is a word "
      "position; left out, the paste goes to the end. marker is the revision marker of "
      "get_transcript, read after any cut. One undo step; afterwards call get_transcript before "
      "any further edit.",
      object_schema(
          {{"projectId", project_id()}, {"marker", typed("string")}, {"before", word_position()}},
          {"projectId", "marker"}),
      ToolRoute::editor_command, "paste_words", 60));
}

void add_preset_and_font_entries(ToolRecords& list) {
  list.push_back(
      forwarded_tool("list_text_presets",
                     "List the saved text styles available in Lumenquill, with their ids and "
                     "full styles. Apply one with presetId in add_text or set_text.",
                     project_only(), ToolRoute::editor_command, "list_text_presets", 10));
  Json style = object_schema({{"text", Json{{"maxLength", 2000}, {"type", "string"}}},
                              {"color", typed("string")},
                              {"fontSize", min_max(8, 600)},
                              {"x", min_max(0, 100)},
                              {"y", min_max(0, 100)}},
                             {});
  for (const auto& [name, property] : text_style_properties().items()) {
    style["properties"][name] = property;
  }
  list.push_back(forwarded_tool(
      "save_text_preset",
      "Save a reusable text style in Lumenquill's local library of text styles: give a name and "
      "the text style, then confirm the saved preset with list_text_presets. This changes an app "
      "preference, not the project, and is no undoable project edit.",
      object_schema({{"projectId", project_id()},
                     {"name", Json{{"maxLength", 80}, {"minLength", 1}, {"type", "string"}}},
                     {"style", std::move(style)}},
                    {"projectId", "name", "style"}),
      ToolRoute::editor_command, "save_text_preset", 10));
  list.push_back(forwarded_tool(
      "delete_text_preset",
      "Delete a saved text style by its id from list_text_presets. This changes an app "
      "preference, not the project, and is no undoable project edit.",
      object_schema({{"projectId", project_id()}, {"presetId", typed("string")}},
                    {"projectId", "presetId"}),
      ToolRoute::editor_command, "delete_text_preset", 10));
  list.push_back(
      forwarded_tool("list_custom_fonts",
                     "List the custom fonts installed in Lumenquill on this device. Use a "
                     "returned font reference {id, label} in set_text or set_captions.",
                     project_only(), ToolRoute::editor_command, "list_custom_fonts", 10));
  list.push_back(forwarded_tool(
      "import_custom_font",
      "Import a TTF, OTF, WOFF or WOFF2 font into Lumenquill's font library on this device: send "
      "the font file's bytes in base64, for a file under 10 MB, with its name ending in .ttf, "
      ".otf, .woff or .woff2. Lumenquill validates the font; the reply returns the new font's "
      "reference (customFont), to apply with set_text or set_captions.",
      object_schema({{"projectId", project_id()},
                     {"name", typed("string")},
                     {"dataBase64", Json{{"maxLength", 14000000}, {"type", "string"}}}},
                    {"projectId", "name", "dataBase64"}),
      ToolRoute::editor_command, "import_custom_font", 30));
}

}  // namespace

ToolRecords editor_tool_records() {
  ToolRecords list;
  add_export_entries(list);
  add_app_entries(list);
  add_media_and_timeline_entries(list);
  add_text_effect_caption_entries(list);
  add_timeline_clip_entries(list);
  add_picture_audio_word_entries(list);
  add_preset_and_font_entries(list);
  return list;
}

}  // namespace lq::agent
