// The records of the editor's own tools, in catalog order: the export cancel, the project and media
// tools, every timeline edit, the caption, word, preset and font commands, "get_timeline" and
// "export_subtitles". Most forward one command to the application or the open editor; a few are
// answered by the editor tools' handlers. This file holds the project, media and clip tools; the
// text, effect, caption, word, preset and font tools are in text_catalog.cpp.
#include <string>
#include <utility>
#include <vector>

#include "tools/catalog.h"
#include "tools/editor/clip_look_settings.h"
#include "tools/editor/editor_records.h"
#include "tools/editor/editor_tools.h"
#include "tools/schema.h"

namespace lq::agent::editor_records {

Json bounded(const char* type, std::initializer_list<std::pair<const char*, Json>> bounds) {
  Json schema = typed(type);
  for (const auto& [key, value] : bounds) schema[key] = value;
  return schema;
}

Json project_id() {
  return typed("string");
}

Json whole(int value) {
  return Json(value);
}

Json ease_enum() {
  return Json::array({"linear", "easeIn", "easeOut", "easeInOut"});
}

Json project_only() {
  return object_schema({{"projectId", project_id()}}, {"projectId"});
}

namespace {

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

void add_clip_picture_entries(ToolRecords& list) {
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
}

}  // namespace
}  // namespace lq::agent::editor_records

namespace lq::agent {

ToolRecords editor_tool_records() {
  using namespace editor_records;
  ToolRecords list;
  add_export_entries(list);
  add_app_entries(list);
  add_media_and_timeline_entries(list);
  add_text_effect_caption_entries(list);
  add_timeline_clip_entries(list);
  add_clip_picture_entries(list);
  add_text_animation_caption_word_entries(list);
  add_preset_and_font_entries(list);
  return list;
}

}  // namespace lq::agent
