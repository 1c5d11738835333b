#include "tools/workspace/workspace_control_catalog.h"

#include "tools/catalog_schema.h"

namespace lq::agent {

namespace {

Json clip_ids(int max_items, bool unique, bool at_least_one) {
  Json schema{{"items", typed("string")}, {"maxItems", max_items}, {"type", "array"}};
  if (at_least_one) schema["minItems"] = 1;
  if (unique) schema["uniqueItems"] = true;
  return schema;
}

}  // namespace

Json schema_number_property() {
  return Json{{"type", "number"}};
}

Json schema_project_id_property() {
  return Json{{"projectId", Json{{"description", "Open project ID."}, {"type", "string"}}}};
}

Json add_project_id_property(SchemaExtras extras) {
  Json properties = schema_project_id_property();
  for (const auto& [name, schema] : extras) properties[name] = schema;
  return properties;
}

Json schema_clip_id_property(SchemaExtras extras) {
  Json properties = add_project_id_property({{"clipId", typed("string")}});
  for (const auto& [name, schema] : extras) properties[name] = schema;
  return properties;
}

Json workspace_tool_entry(std::string name, std::string description, Json properties,
                          std::initializer_list<const char*> required) {
  Json names = Json::array();
  for (const char* property : required) names.push_back(property);
  return Json{{"description", std::move(description)},
              {"inputSchema", Json{{"properties", std::move(properties)},
                                   {"required", std::move(names)},
                                   {"type", "object"}}},
              {"name", std::move(name)}};
}

Json workspace_control_tools_list() {
  const Json bypassed = typed("boolean");
  Json list = Json::array();
  auto add = [&](const char* name, const char* description, Json properties,
                 std::initializer_list<const char*> required) {
    list.push_back(workspace_tool_entry(name, description, std::move(properties), required));
  };

  add("list_fills", "List existing solid-color and gradient fill sources in the open project.",
      schema_project_id_property(), {"projectId"});
  add("create_fill", "Create a solid-color or gradient fill clip at an assembly-timeline time.",
      add_project_id_property(
          {{"fill", described("object",
                              "{kind:'color',color:'#RRGGBB'} or "
                              "{kind:'gradient',gradient:{type,angle,centerX,centerY,stops}}")},
           {"at", schema_number_property()}}),
      {"projectId", "fill", "at"});
  add("set_fill", "Change a fill clip to a solid color or gradient through the editor history.",
      schema_clip_id_property({{"fill", typed("object")}}), {"projectId", "clipId", "fill"});
  add("list_graphics", "List bundled Elements artwork presets and categories that can be inserted.",
      schema_project_id_property(), {"projectId"});
  add("insert_graphic", "Insert a bundled graphic preset at an assembly-timeline time.",
      add_project_id_property({{"presetId", typed("string")}, {"at", schema_number_property()}}),
      {"projectId", "presetId", "at"});
  add("set_graphic_look",
      "Change the color, line thickness, shape, outline and drop shadow of a graphic clip through "
      "the editor history. Works on graphics that list_graphics shows with a look.",
      schema_clip_id_property(
          {{"look",
            described(
                "object",
                "{color:'#RRGGBB',thickness:0-100,outline?:{color:'#RRGGBB',thickness:1-100},"
                "shadow?:{color:'#RRGGBB',intensity:0-200},shape?:{...}}; 50 is the usual line, "
                "100 the usual shadow, and leaving out outline or shadow removes it. A graphic "
                "listed as filled is a solid shape with no line, so its thickness does nothing. "
                "shape holds the graphic's own controls by id, as whole numbers; list_graphics "
                "gives each one's min, max and usual value. Leaving a control out of shape "
                "returns it to its usual value")}}),
      {"projectId", "clipId", "look"});
  add("insert_gap", "Insert empty timeline space across the timeline at an assembly-timeline time.",
      add_project_id_property({{"at", schema_number_property()},
                               {"seconds", Json{{"exclusiveMinimum", 0}, {"type", "number"}}}}),
      {"projectId", "at", "seconds"});
  add("resize_gap", "Resize the gap after a clip, or the head gap when afterClipId is null.",
      add_project_id_property({{"afterClipId", nullable_string()},
                               {"seconds", Json{{"minimum", 0}, {"type", "number"}}}}),
      {"projectId", "afterClipId", "seconds"});

  add("copy_timeline_clips",
      "Copy a clip, a supplied list of clip IDs, or the current timeline selection to the shared "
      "timeline clipboard.",
      add_project_id_property(
          {{"clipId", typed("string")}, {"clipIds", clip_ids(100, false, true)}}),
      {"projectId"});
  add("cut_timeline_clips",
      "Cut a clip, a supplied list of clip IDs, or the current timeline selection using the "
      "editor's copy-and-delete behavior.",
      add_project_id_property(
          {{"clipId", typed("string")}, {"clipIds", clip_ids(100, false, true)}}),
      {"projectId"});
  add("paste_timeline_clips",
      "Paste the shared timeline clipboard at an assembly-timeline time, including across "
      "projects.",
      add_project_id_property({{"at", schema_number_property()}}), {"projectId", "at"});
  add("relink_source",
      "Relink a missing source to a supplied replacement path after probing and validating it.",
      add_project_id_property(
          {{"sourceId", typed("string")},
           {"path", described("string", "Absolute path to the replacement media file.")}}),
      {"projectId", "sourceId", "path"});

  add("start_background_removal", "Start AI background removal for a timeline clip.",
      schema_clip_id_property(), {"projectId", "clipId"});
  add("background_removal_status",
      "Read background-removal progress, failure and model readiness for a clip.",
      schema_clip_id_property(), {"projectId", "clipId"});
  add("cancel_background_removal", "Cancel the running background-removal job for a clip.",
      schema_clip_id_property(), {"projectId", "clipId"});
  add("bypass_background_removal",
      "Choose the original picture or the existing background-removed picture for a clip.",
      schema_clip_id_property({{"bypassed", bypassed}}), {"projectId", "clipId", "bypassed"});
  add("background_removal_model",
      "Check whether the AI background-removal model is ready and its download size if not.",
      schema_project_id_property(), {"projectId"});
  add("start_audio_enhancement",
      "Start AI Audio Enhancer for a timeline clip using its current noise-removal strength.",
      schema_clip_id_property(), {"projectId", "clipId"});
  add("audio_enhancement_model",
      "Check whether AI Audio Enhancer is available and its bundled noise-removal model is ready.",
      schema_project_id_property(), {"projectId"});
  add("audio_enhancement_status",
      "Read audio-enhancement job progress and whether an existing processed result is "
      "available.",
      schema_clip_id_property(), {"projectId", "clipId"});
  add("cancel_audio_enhancement", "Cancel the running AI Audio Enhancer job for a clip.",
      schema_clip_id_property(), {"projectId", "clipId"});
  add("configure_audio_enhancement",
      "Run AI Audio Enhancer at a noise-removal strength from 0 to 100 percent.",
      schema_clip_id_property(
          {{"strength", Json{{"maximum", 100}, {"minimum", 0}, {"type", "number"}}}}),
      {"projectId", "clipId", "strength"});
  add("bypass_audio_enhancement",
      "Choose original or enhanced audio for a clip that already has a processed result.",
      schema_clip_id_property({{"bypassed", bypassed}}), {"projectId", "clipId", "bypassed"});

  add("get_transport", "Read the current assembly-timeline playhead, duration and playback state.",
      schema_project_id_property(), {"projectId"});
  add("play_preview", "Start preview playback.", schema_project_id_property(), {"projectId"});
  add("pause_preview", "Pause preview playback.", schema_project_id_property(), {"projectId"});
  add("seek_preview", "Seek the preview to an assembly-timeline time.",
      add_project_id_property({{"at", Json{{"minimum", 0}, {"type", "number"}}}}),
      {"projectId", "at"});
  add("get_preview_viewport",
      "Read preview canvas zoom and pan. This is a view setting, not a project edit.",
      schema_project_id_property(), {"projectId"});
  add("set_preview_viewport",
      "Set preview canvas zoom (25 to 800 percent of Fit) and normalized frame center (0 to 1).",
      add_project_id_property(
          {{"zoom", Json{{"maximum", 8}, {"minimum", 0.25}, {"type", "number"}}},
           {"panX", Json{{"maximum", 1}, {"minimum", 0}, {"type", "number"}}},
           {"panY", Json{{"maximum", 1}, {"minimum", 0}, {"type", "number"}}}}),
      {"projectId", "zoom", "panX", "panY"});
  add("reset_preview_viewport", "Fit the preview canvas to its pane.", schema_project_id_property(),
      {"projectId"});
  add("capture_preview_frame",
      "Capture the composed preview at the current playhead and return PNG or JPG image content.",
      add_project_id_property(
          {{"format",
            Json{{"default", "png"}, {"enum", Json::array({"png", "jpg"})}, {"type", "string"}}}}),
      {"projectId"});

  add("get_timeline_viewport",
      "Read timeline zoom and the visible start and end. Zoom is a multiple of Fit; this is a "
      "view setting, not a project edit.",
      schema_project_id_property(), {"projectId"});
  add("set_timeline_viewport",
      "Set timeline zoom as a multiple of Fit (0.2 to the dynamic maximum reported by "
      "get_timeline_viewport) and/or the visible start time in seconds. This changes only the "
      "editor view.",
      add_project_id_property(
          {{"zoom", Json{{"description",
                          "Multiple of Fit; the app clamps to the dynamic maximum from "
                          "get_timeline_viewport"},
                         {"maximum", 120960},
                         {"minimum", 0.2},
                         {"type", "number"}}},
           {"startSec", Json{{"description", "Timeline time at the left edge"},
                             {"minimum", 0},
                             {"type", "number"}}}}),
      {"projectId"});
  add("reset_timeline_viewport", "Fit the whole timeline and return its view to the start.",
      schema_project_id_property(), {"projectId"});
  add("get_timeline_selection",
      "Read the selected timeline clip ids. Selection is editor view state, not a project edit.",
      schema_project_id_property(), {"projectId"});
  add("set_timeline_selection",
      "Select timeline clips by ids from get_timeline, or pass an empty list to clear selection.",
      add_project_id_property({{"clipIds", clip_ids(1000, true, false)}}),
      {"projectId", "clipIds"});

  add("get_editor_panels",
      "Read which left activity panel is open, whether it is collapsed, whether the Inspector is "
      "collapsed, whether the timeline's caption lane is switched on, and the Media panel's "
      "thumbnail size as cards per row.",
      schema_project_id_property(), {"projectId"});
  add("set_editor_panels",
      "Choose the visible left activity panel and/or collapse or expand the left panel or "
      "Inspector, show or hide the timeline's caption lane (the captions button in the timeline "
      "toolbar), or set the Media panel's Thumbnail size as cards per row (1 is the largest, 8 the "
      "smallest). These are app view settings, not project edits.",
      add_project_id_property(
          {{"view",
            Json{{"enum", Json::array({"media", "text", "elements", "transcript", "captions",
                                       "special", "transitions", "effects", "ai"})},
                 {"type", "string"}}},
           {"leftCollapsed", typed("boolean")},
           {"inspectorCollapsed", typed("boolean")},
           {"captionLane", typed("boolean")},
           {"mediaCardsPerRow", Json{{"maximum", 8}, {"minimum", 1}, {"type", "integer"}}}}),
      {"projectId"});
  add("get_open_group",
      "Read which group, if any, is opened in place for editing its member clips. This is a "
      "timeline view setting.",
      schema_project_id_property(), {"projectId"});
  add("set_open_group",
      "Open a group in place for editing its member clips, or pass null to close it. groupId "
      "must come from get_timeline.",
      add_project_id_property({{"groupId", nullable_string()}}), {"projectId", "groupId"});
  add("get_magnetic_timeline",
      "Read whether timeline edits ripple to close gaps or leave them in place. This preference "
      "is shared across projects.",
      schema_project_id_property(), {"projectId"});
  add("set_magnetic_timeline",
      "Set whether timeline edits ripple to close gaps or leave them in place. This is an app "
      "preference shared across projects.",
      add_project_id_property({{"enabled", typed("boolean")}}), {"projectId", "enabled"});
  return list;
}

}  // namespace lq::agent
