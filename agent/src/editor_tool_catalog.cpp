#include "editor_tool_catalog.h"

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace lq::agent {

namespace {

using Properties = std::initializer_list<std::pair<const char*, Json>>;
using Names = std::initializer_list<const char*>;

Json typed(const char* type) {
  return Json{{"type", type}};
}

Json string_enum(Json values) {
  return Json{{"enum", std::move(values)}, {"type", "string"}};
}

Json bounded(const char* type, std::initializer_list<std::pair<const char*, Json>> bounds) {
  Json schema = typed(type);
  for (const auto& [key, value] : bounds) schema[key] = value;
  return schema;
}

Json min_number(int minimum) {
  return bounded("number", {{"minimum", minimum}});
}

Json string_array(int min_items) {
  Json schema{{"items", typed("string")}, {"type", "array"}};
  if (min_items > 0) schema["minItems"] = min_items;
  return schema;
}

Json with_description(Json schema, const char* description) {
  schema["description"] = description;
  return schema;
}

// {"properties", "required"?, "type": "object"}; no "required" key when nothing is required.
Json object_schema(Properties properties, Names required) {
  Json props = Json::object();
  for (const auto& [name, schema] : properties) props[name] = schema;
  Json schema{{"properties", std::move(props)}, {"type", "object"}};
  if (required.size() > 0) {
    Json names = Json::array();
    for (const char* name : required) names.push_back(name);
    schema["required"] = std::move(names);
  }
  return schema;
}

Json entry(const char* name, std::string description, Json schema) {
  return Json{{"description", std::move(description)},
              {"inputSchema", std::move(schema)},
              {"name", name}};
}

Json project_id() {
  return typed("string");
}

// A number bound written as an integer when it is whole, as the catalog writes every bound.
Json whole(int value) {
  return Json(value);
}

const std::vector<const char*>& clip_look_settings() {
  static const std::vector<const char*> names = {
      "positionX",       "positionY",           "scale",
      "rotation",        "opacity",             "volume",
      "blurStrength",    "blurX",               "blurY",
      "blurWidth",       "blurHeight",          "brightness",
      "contrast",        "saturation",          "temperature",
      "tint",            "cropLeft",            "cropRight",
      "cropTop",         "cropBottom",          "pan",
      "bass",            "mid",                 "treble",
      "lowCut",          "compressorThreshold", "compressorRatio",
      "compressorMakeup", "noiseThreshold",     "limiterCeiling",
      "textFontSize",    "textLetterSpacing",   "textLineHeight",
      "textOutlineWidth", "textShadowIntensity", "textBackgroundOpacity",
      "textBackgroundRadius", "textBackgroundPaddingX", "textBackgroundPaddingY"};
  return names;
}

Json names_array(const std::vector<const char*>& names, std::size_t count) {
  Json values = Json::array();
  for (std::size_t i = 0; i < count && i < names.size(); ++i) values.push_back(names[i]);
  return values;
}

Json clip_settings_enum() {
  return names_array(clip_look_settings(), clip_look_settings().size());
}

Json group_settings_enum() {
  return names_array(clip_look_settings(), 6);
}

Json ease_enum() {
  return Json::array({"linear", "easeIn", "easeOut", "easeInOut"});
}

Json keyframe_list() {
  return Json{{"items",
               Json{{"properties",
                     Json{{"at", min_number(0)},
                          {"ease", string_enum(ease_enum())},
                          {"value", typed("number")}}},
                    {"required", Json::array({"at", "value"})},
                    {"type", "object"}}},
              {"type", "array"}};
}

Json settings_array(Json names) {
  return Json{{"items", string_enum(std::move(names))}, {"type", "array"}};
}

Json nullable_string() {
  return Json{{"type", Json::array({"string", "null"})}};
}

void add_project_and_media_entries(Json& list) {
  list.push_back(entry("cancel_export",
                       "Cancel an export started with export_video and delete its partial file. "
                       "Use only when the user asks.",
                       object_schema({{"projectId", project_id()}}, {"projectId"})));
}

void add_app_entries(Json& list) {
  list.push_back(entry("app_status",
                       "Tell whether Lumenquill is running, which project (if any) is open in the "
                       "editor and which transcription method is set. Works while the Projects "
                       "page is shown too.",
                       object_schema({}, {})));
  list.push_back(entry("open_project",
                       "Open a saved project in the editor, as clicking it on the Projects page "
                       "does; the project open before is saved and closed. Every editing tool "
                       "needs its project open. Waits until the editor is ready.",
                       object_schema({{"projectId", project_id()}}, {"projectId"})));
  list.push_back(entry(
      "create_project",
      "Create a new, empty project whose frame follows the user's Project Defaults, named by "
      "name or else after the date and time, and open it in the editor. Then add files with "
      "add_media and place them with add_to_timeline; for a whole folder of footage, "
      "import_folder is quicker.",
      object_schema({{"name", typed("string")}}, {})));
  list.push_back(entry("close_project",
                       "Save and close the open project, back to the Projects page.",
                       object_schema({}, {})));
  list.push_back(entry(
      "rename_project",
      "Rename a project. Names are made unique, as in the Projects list.",
      object_schema({{"projectId", project_id()}, {"name", typed("string")}},
                    {"projectId", "name"})));
  list.push_back(entry("duplicate_project",
                       "Copy a project with its edits and undo history, as the Projects list's "
                       "Duplicate does, and return the copy's id.",
                       object_schema({{"projectId", project_id()}}, {"projectId"})));
  list.push_back(entry(
      "delete_project",
      "Delete a project for good; its media files are untouched. Use only when the user "
      "explicitly asks, and confirm the project's name with the user first.",
      object_schema({{"projectId", project_id()}}, {"projectId"})));
  list.push_back(entry(
      "set_transcription_method",
      "Choose the default transcription method: \"local\" (free and offline, with the Parakeet "
      "model), \"gemini\", \"scribe\" (ElevenLabs) or \"mai\" (MAI-Transcribe through "
      "OpenRouter). The paid ones use the user's own API key, which only the user can enter in "
      "Lumenquill's settings. Use only when the user asks.",
      object_schema({{"method", string_enum({"local", "gemini", "scribe", "mai"})}},
                    {"method"})));
}

void add_media_and_timeline_entries(Json& list) {
  list.push_back(entry(
      "get_media",
      "List the open project's Media pool: for each file its id, name, path, kind (video, audio "
      "or image), duration, size and frame rate, and how many times it is on the timeline.",
      object_schema({{"projectId", project_id()}}, {"projectId"})));
  list.push_back(entry(
      "add_media",
      "Add files or folders, by absolute path, to the open project's Media pool, the same as "
      "dropping them on Lumenquill; a folder adds the media inside it. Each file is probed but "
      "not placed on the timeline: follow with add_to_timeline or add_at_time. The reply gives "
      "the new media ids and every skipped file with the reason.",
      object_schema({{"projectId", project_id()}, {"paths", string_array(1)}},
                    {"projectId", "paths"})));
  list.push_back(entry(
      "remove_media",
      "Remove files from the Media pool together with their clips on the timeline, as one undo "
      "step. The media files on disk stay untouched.",
      object_schema({{"projectId", project_id()}, {"sourceIds", string_array(1)}},
                    {"projectId", "sourceIds"})));
  list.push_back(entry(
      "add_to_timeline",
      "Put whole files of the Media pool on the storyline in the order given, at its end or "
      "before the storyline index atIndex, as one undo step. The first clip put on an empty "
      "timeline sets the project's frame rate.",
      object_schema({{"projectId", project_id()},
                     {"sourceIds", string_array(1)},
                     {"atIndex", bounded("integer", {{"minimum", whole(0)}})}},
                    {"projectId", "sourceIds"})));
  list.push_back(entry(
      "add_at_time",
      "Lay one file over the timeline at time at, as the Media pool card's + button does with "
      "the playhead there: a picture goes on the first free video track above the storyline, a "
      "sound on an audio track. On an empty timeline the file is simply appended. One undo step.",
      object_schema({{"projectId", project_id()},
                     {"sourceId", typed("string")},
                     {"at", min_number(0)}},
                    {"projectId", "sourceId", "at"})));
  list.push_back(entry(
      "set_canvas",
      "Set the project canvas: its aspect (\"16:9\", \"9:16\", \"1:1\", \"4:5\", \"2.39:1\", or "
      "\"horizontal\", \"vertical\", \"square\"), its frame rate fps (for example 24, 25, 29.97, "
      "30 or 60), or both. Media is always fitted to the canvas, never cropped; the resolution "
      "is chosen at export, not here. Video projects only.",
      object_schema({{"projectId", project_id()},
                     {"aspect", typed("string")},
                     {"fps", bounded("number", {{"maximum", whole(240)}, {"minimum", whole(1)}})}},
                    {"projectId"})));
  list.push_back(entry(
      "close_gap",
      "Close one gap on the storyline. Name the gap by the clip before it (afterClipId: the clip "
      "whose gapAfterSec in get_timeline shows the gap), or by null for the space before the "
      "first clip. One undo step.",
      object_schema({{"projectId", project_id()}, {"afterClipId", nullable_string()}},
                    {"projectId", "afterClipId"})));
  list.push_back(entry(
      "move_clip_to_time",
      "Drag a clip so that it starts at time at. A storyline clip lands where a drag would drop "
      "it there: into space where it fits, or swapping past its neighbours. A clip on a video "
      "track moves along its track. One undo step.",
      object_schema({{"projectId", project_id()}, {"clipId", typed("string")}, {"at", min_number(0)}},
                    {"projectId", "clipId", "at"})));
  list.push_back(entry(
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
                    {"projectId", "clipId", "videoTrack"})));
  list.push_back(entry(
      "move_to_main_track",
      "Bring a clip from a video track back into the storyline, where it lands as if dropped at "
      "time at. One undo step.",
      object_schema({{"projectId", project_id()}, {"clipId", typed("string")}, {"at", min_number(0)}},
                    {"projectId", "clipId", "at"})));
  list.push_back(entry(
      "detach_audio",
      "Separate the sound of clips from their picture, as the clip menu's Detach audio does, so "
      "each can be moved or deleted on its own; the transcript still edits both. One undo step.",
      object_schema({{"projectId", project_id()}, {"clipIds", string_array(1)}},
                    {"projectId", "clipIds"})));
  list.push_back(entry(
      "delete_clip_part",
      "Delete only a clip's picture (lane \"video\") or only its sound (lane \"audio\"). One undo "
      "step; restore_clip_part brings the part back.",
      object_schema({{"projectId", project_id()},
                     {"clipId", typed("string")},
                     {"lane", string_enum({"video", "audio"})}},
                    {"projectId", "clipId", "lane"})));
  list.push_back(entry(
      "restore_clip_part",
      "Bring back a clip's deleted picture or sound, as the clip menu's Restore does. One undo "
      "step.",
      object_schema({{"projectId", project_id()},
                     {"clipId", typed("string")},
                     {"lane", string_enum({"video", "audio"})}},
                    {"projectId", "clipId", "lane"})));
  list.push_back(entry(
      "move_audio",
      "Place the separated sound of a storyline clip: offsetSec from its own picture (negative "
      "is earlier) and, optionally, on audioTrack (0 the main audio track, 1 the first track "
      "below it, -1 the first above it). A clip whose sound is still attached is first detached, "
      "as an undo step of its own, and the sound is then placed, as another.",
      object_schema({{"projectId", project_id()},
                     {"clipId", typed("string")},
                     {"offsetSec", typed("number")},
                     {"audioTrack", typed("integer")}},
                    {"projectId", "clipId", "offsetSec"})));
  list.push_back(entry(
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
          {"projectId", "referenceClipId", "clipId"})));
  list.push_back(entry(
      "group_clips",
      "Group clips into one block that is selected, moved and deleted together; none of them may "
      "be in a group already. The clips must already lie together: no other clip may sit inside "
      "the block's time span on any of its tracks, the tracks between member tracks included. "
      "One undo step.",
      object_schema({{"projectId", project_id()}, {"clipIds", string_array(2)}},
                    {"projectId", "clipIds"})));
  list.push_back(entry(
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
      object_schema({{"projectId", project_id()},
                     {"kind", string_enum({"in", "out", "dip"})},
                     {"clipIds", string_array(1)},
                     {"durationSec",
                      bounded("number", {{"maximum", whole(120)}, {"minimum", whole(0)}})},
                     {"pictureEase", string_enum(ease_enum())},
                     {"soundEase", string_enum(ease_enum())}},
                    {"projectId", "kind", "clipIds"})));

  Json look = object_schema(
      {{"projectId", project_id()},
       {"clipId", typed("string")},
       {"at", with_description(min_number(0),
                               "Seconds on the timeline, over the clip: needed for a setting "
                               "that has keyframes (it gets a keyframe there)")}},
      {"projectId", "clipId"});
  for (const char* setting : clip_look_settings()) look["properties"][setting] = typed("number");
  for (const char* setting : {"textBackgroundOpacity", "textBackgroundRadius"}) {
    look["properties"][setting] = bounded("number", {{"maximum", whole(100)}, {"minimum", whole(0)}});
  }
  for (const char* setting : {"textBackgroundPaddingX", "textBackgroundPaddingY"}) {
    look["properties"][setting] = bounded("number", {{"maximum", whole(200)}, {"minimum", whole(0)}});
  }
  list.push_back(entry(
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
      std::move(look)));
  list.push_back(entry(
      "set_clip_framing",
      "Set media clips to Fit or Fill the frame and switch their Blurred background (a blurred "
      "copy of the clip behind a fitted clip instead of black bars), as the Inspector does; "
      "several clips at once, in one undo step.",
      object_schema({{"projectId", project_id()},
                     {"clipIds", string_array(1)},
                     {"fit", string_enum({"fit", "fill"})},
                     {"blurBackground", typed("boolean")}},
                    {"projectId", "clipIds"})));
  list.push_back(entry(
      "reset_clip_look",
      "Put a clip's look settings back to their defaults and remove their keyframes, as the "
      "Inspector's reset buttons do: the settings named, or every setting the clip has when "
      "settings is left out. One undo step.",
      object_schema({{"projectId", project_id()},
                     {"clipId", typed("string")},
                     {"settings", settings_array(clip_settings_enum())}},
                    {"projectId", "clipId"})));
  list.push_back(entry(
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
                    {"projectId", "clipId", "setting", "keyframes"})));
  list.push_back(entry(
      "set_clip_speed",
      "Change a media clip's speed as the Inspector does: speedPercent from 25 to 400, 100 being "
      "normal speed; the clip gets shorter or longer and later clips move. keepPitch false lets "
      "the voice's pitch follow the speed. On a freeze frame, freezeSec sets how long it holds. "
      "One undo step.",
      object_schema({{"projectId", project_id()},
                     {"clipId", typed("string")},
                     {"speedPercent",
                      bounded("number", {{"maximum", whole(400)}, {"minimum", whole(25)}})},
                     {"keepPitch", typed("boolean")},
                     {"freezeSec", bounded("number", {{"exclusiveMinimum", whole(0)}})}},
                    {"projectId", "clipId"})));
  list.push_back(entry(
      "freeze_frame",
      "Hold the main-track frame at time at for holdSec seconds (2 when left out), as the "
      "Inspector's Freeze frame does: the clip there is split and a silent still is inserted. "
      "One undo step; the reply names the new clips.",
      object_schema({{"projectId", project_id()},
                     {"at", min_number(0)},
                     {"holdSec", bounded("number", {{"exclusiveMinimum", whole(0)}})}},
                    {"projectId", "at"})));
  list.push_back(entry(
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
          {"projectId", "groupId"})));
  list.push_back(entry(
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
                    {"projectId", "groupId", "setting", "keyframes"})));
  list.push_back(entry(
      "reset_group_look",
      "Put a group's look settings back to their defaults and remove their keyframes, as the "
      "Inspector's reset buttons do for a group: the settings named, or all six when settings is "
      "left out. The group's speed and fades are not reset. One undo step.",
      object_schema({{"projectId", project_id()},
                     {"groupId", typed("string")},
                     {"settings", settings_array(group_settings_enum())}},
                    {"projectId", "groupId"})));
}

}  // namespace

Json editor_tool_entries() {
  Json list = Json::array();
  add_project_and_media_entries(list);
  add_app_entries(list);
  add_media_and_timeline_entries(list);
  return list;
}

}  // namespace lq::agent
