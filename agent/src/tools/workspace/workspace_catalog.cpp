// The workspace-control tools' records: fills, preset graphics, gaps, the timeline clipboard,
// relinking, background removal and audio enhancement, preview transport and viewports, the
// timeline viewport and selection, panels, the group opened in place, the magnetic timeline and a
// capture of the composed preview frame. Each sends one "workspace_control" command whose payload
// names a dotted operation; the editor checks every value.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>

#include "tools/catalog.h"
#include "tools/schema.h"

namespace lq::agent {

namespace {

Json clip_ids(int max_items, bool unique, bool at_least_one) {
  Json schema{{"items", typed("string")}, {"maxItems", max_items}, {"type", "array"}};
  if (at_least_one) schema["minItems"] = 1;
  if (unique) schema["uniqueItems"] = true;
  return schema;
}

// (property name, schema) pairs set into a properties object in order, a later one replacing an
// earlier one of the same name.
using SchemaExtras = std::initializer_list<std::pair<std::string, Json>>;

Json schema_project_id_property() {
  return Json{{"projectId", Json{{"description", "Open project ID."}, {"type", "string"}}}};
}

Json add_project_id_property(SchemaExtras extras) {
  Json properties = schema_project_id_property();
  for (const auto& [name, schema] : extras) properties[name] = schema;
  return properties;
}

Json schema_clip_id_property(SchemaExtras extras = {}) {
  Json properties = add_project_id_property({{"clipId", typed("string")}});
  for (const auto& [name, schema] : extras) properties[name] = schema;
  return properties;
}

}  // namespace

ToolRecords workspace_tool_records() {
  const Json bypassed = typed("boolean");
  ToolRecords list;
  auto add = [&](const char* name, const char* description, Json properties,
                 std::initializer_list<const char*> required, ToolRoute route,
                 const char* operation, std::uint64_t deadline_seconds) {
    list.push_back(forwarded_tool(name, description, object_schema(std::move(properties), required),
                                  route, operation, deadline_seconds));
  };

  add("list_fills", "List existing solid-color and gradient fill sources in the open project.",
      schema_project_id_property(), {"projectId"}, ToolRoute::workspace_control, "fill.list", 15);
  add("create_fill", "Create a solid-color or gradient fill clip at an assembly-timeline time.",
      add_project_id_property(
          {{"fill", described("object",
                              "{kind:'color',color:'#RRGGBB'} or "
                              "{kind:'gradient',gradient:{type,angle,centerX,centerY,stops}}")},
           {"at", typed("number")}}),
      {"projectId", "fill", "at"}, ToolRoute::workspace_control, "fill.create", 30);
  add("set_fill", "Change a fill clip to a solid color or gradient through the editor history.",
      schema_clip_id_property({{"fill", typed("object")}}), {"projectId", "clipId", "fill"},
      ToolRoute::workspace_control, "fill.set", 30);
  add("list_graphics", "List bundled Elements artwork presets and categories that can be inserted.",
      schema_project_id_property(), {"projectId"}, ToolRoute::workspace_control, "graphics.list",
      15);
  add("insert_graphic", "Insert a bundled graphic preset at an assembly-timeline time.",
      add_project_id_property({{"presetId", typed("string")}, {"at", typed("number")}}),
      {"projectId", "presetId", "at"}, ToolRoute::workspace_control, "graphics.insert", 30);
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
      {"projectId", "clipId", "look"}, ToolRoute::workspace_control, "graphics.look", 30);
  add("insert_gap", "Insert empty timeline space across the timeline at an assembly-timeline time.",
      add_project_id_property({{"at", typed("number")},
                               {"seconds", Json{{"exclusiveMinimum", 0}, {"type", "number"}}}}),
      {"projectId", "at", "seconds"}, ToolRoute::workspace_control, "gap.insert", 20);
  add("resize_gap", "Resize the gap after a clip, or the head gap when afterClipId is null.",
      add_project_id_property({{"afterClipId", nullable_string()},
                               {"seconds", Json{{"minimum", 0}, {"type", "number"}}}}),
      {"projectId", "afterClipId", "seconds"}, ToolRoute::workspace_control, "gap.resize", 20);

  add("copy_timeline_clips",
      "Copy a clip, a supplied list of clip IDs, or the current timeline selection to the shared "
      "timeline clipboard.",
      add_project_id_property(
          {{"clipId", typed("string")}, {"clipIds", clip_ids(100, false, true)}}),
      {"projectId"}, ToolRoute::workspace_control, "clipboard.copy", 20);
  add("cut_timeline_clips",
      "Cut a clip, a supplied list of clip IDs, or the current timeline selection using the "
      "editor's copy-and-delete behavior.",
      add_project_id_property(
          {{"clipId", typed("string")}, {"clipIds", clip_ids(100, false, true)}}),
      {"projectId"}, ToolRoute::workspace_control, "clipboard.cut", 20);
  add("paste_timeline_clips",
      "Paste the shared timeline clipboard at an assembly-timeline time, including across "
      "projects.",
      add_project_id_property({{"at", typed("number")}}), {"projectId", "at"},
      ToolRoute::workspace_control, "clipboard.paste", 30);
  add("relink_source",
      "Relink a missing source to a supplied replacement path after probing and validating it.",
      add_project_id_property(
          {{"sourceId", typed("string")},
           {"path", described("string", "Absolute path to the replacement media file.")}}),
      {"projectId", "sourceId", "path"}, ToolRoute::workspace_control, "source.relink", 90);

  add("start_background_removal", "Start AI background removal for a timeline clip.",
      schema_clip_id_property(), {"projectId", "clipId"}, ToolRoute::workspace_control,
      "processing.background.start", 15);
  add("background_removal_status",
      "Read background-removal progress, failure and model readiness for a clip.",
      schema_clip_id_property(), {"projectId", "clipId"}, ToolRoute::workspace_control,
      "processing.background.status", 15);
  add("cancel_background_removal", "Cancel the running background-removal job for a clip.",
      schema_clip_id_property(), {"projectId", "clipId"}, ToolRoute::workspace_control,
      "processing.background.cancel", 15);
  add("bypass_background_removal",
      "Choose the original picture or the existing background-removed picture for a clip.",
      schema_clip_id_property({{"bypassed", bypassed}}), {"projectId", "clipId", "bypassed"},
      ToolRoute::workspace_control, "processing.background.bypass", 15);
  add("background_removal_model",
      "Check whether the AI background-removal model is ready and its download size if not.",
      schema_project_id_property(), {"projectId"}, ToolRoute::workspace_control,
      "processing.background.model", 15);
  add("start_audio_enhancement",
      "Start AI Audio Enhancer for a timeline clip using its current noise-removal strength.",
      schema_clip_id_property(), {"projectId", "clipId"}, ToolRoute::workspace_control,
      "processing.audio.start", 15);
  add("audio_enhancement_model",
      "Check whether AI Audio Enhancer is available and its bundled noise-removal model is ready.",
      schema_project_id_property(), {"projectId"}, ToolRoute::workspace_control,
      "processing.audio.model", 15);
  add("audio_enhancement_status",
      "Read audio-enhancement job progress and whether an existing processed result is "
      "available.",
      schema_clip_id_property(), {"projectId", "clipId"}, ToolRoute::workspace_control,
      "processing.audio.status", 15);
  add("cancel_audio_enhancement", "Cancel the running AI Audio Enhancer job for a clip.",
      schema_clip_id_property(), {"projectId", "clipId"}, ToolRoute::workspace_control,
      "processing.audio.cancel", 15);
  add("configure_audio_enhancement",
      "Run AI Audio Enhancer at a noise-removal strength from 0 to 100 percent.",
      schema_clip_id_property(
          {{"strength", Json{{"maximum", 100}, {"minimum", 0}, {"type", "number"}}}}),
      {"projectId", "clipId", "strength"}, ToolRoute::workspace_control,
      "processing.audio.configure", 15);
  add("bypass_audio_enhancement",
      "Choose original or enhanced audio for a clip that already has a processed result.",
      schema_clip_id_property({{"bypassed", bypassed}}), {"projectId", "clipId", "bypassed"},
      ToolRoute::workspace_control, "processing.audio.bypass", 15);

  add("get_transport", "Read the current assembly-timeline playhead, duration and playback state.",
      schema_project_id_property(), {"projectId"}, ToolRoute::workspace_control, "transport.get",
      15);
  add("play_preview", "Start preview playback.", schema_project_id_property(), {"projectId"},
      ToolRoute::workspace_control, "transport.play", 15);
  add("pause_preview", "Pause preview playback.", schema_project_id_property(), {"projectId"},
      ToolRoute::workspace_control, "transport.pause", 15);
  add("seek_preview", "Seek the preview to an assembly-timeline time.",
      add_project_id_property({{"at", Json{{"minimum", 0}, {"type", "number"}}}}),
      {"projectId", "at"}, ToolRoute::workspace_control, "transport.seek", 15);
  add("get_preview_viewport",
      "Read preview canvas zoom and pan. This is a view setting, not a project edit.",
      schema_project_id_property(), {"projectId"}, ToolRoute::workspace_control,
      "preview.viewport.get", 15);
  add("set_preview_viewport",
      "Set preview canvas zoom (25 to 800 percent of Fit) and normalized frame center (0 to 1).",
      add_project_id_property(
          {{"zoom", Json{{"maximum", 8}, {"minimum", 0.25}, {"type", "number"}}},
           {"panX", Json{{"maximum", 1}, {"minimum", 0}, {"type", "number"}}},
           {"panY", Json{{"maximum", 1}, {"minimum", 0}, {"type", "number"}}}}),
      {"projectId", "zoom", "panX", "panY"}, ToolRoute::workspace_control, "preview.viewport.set",
      15);
  add("reset_preview_viewport", "Fit the preview canvas to its pane.", schema_project_id_property(),
      {"projectId"}, ToolRoute::workspace_control, "preview.viewport.reset", 15);
  add("capture_preview_frame",
      "Capture the composed preview at the current playhead and return PNG or JPG image content.",
      add_project_id_property(
          {{"format",
            Json{{"default", "png"}, {"enum", Json::array({"png", "jpg"})}, {"type", "string"}}}}),
      {"projectId"}, ToolRoute::workspace_picture, "preview.capture", 30);

  add("get_timeline_viewport",
      "Read timeline zoom and the visible start and end. Zoom is a multiple of Fit; this is a "
      "view setting, not a project edit.",
      schema_project_id_property(), {"projectId"}, ToolRoute::workspace_control,
      "timeline.viewport.get", 15);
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
      {"projectId"}, ToolRoute::workspace_control, "timeline.viewport.set", 15);
  add("reset_timeline_viewport", "Fit the whole timeline and return its view to the start.",
      schema_project_id_property(), {"projectId"}, ToolRoute::workspace_control,
      "timeline.viewport.reset", 15);
  add("get_timeline_selection",
      "Read the selected timeline clip ids. Selection is editor view state, not a project edit.",
      schema_project_id_property(), {"projectId"}, ToolRoute::workspace_control, "selection.get",
      15);
  add("set_timeline_selection",
      "Select timeline clips by ids from get_timeline, or pass an empty list to clear selection.",
      add_project_id_property({{"clipIds", clip_ids(1000, true, false)}}), {"projectId", "clipIds"},
      ToolRoute::workspace_control, "selection.set", 15);

  add("get_editor_panels",
      "Read which left activity panel is open, whether it is collapsed, whether the Inspector is "
      "collapsed, whether the timeline's caption lane is switched on, and the Media panel's "
      "thumbnail size as cards per row.",
      schema_project_id_property(), {"projectId"}, ToolRoute::workspace_control, "panels.get", 15);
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
      {"projectId"}, ToolRoute::workspace_control, "panels.set", 15);
  add("get_open_group",
      "Read which group, if any, is opened in place for editing its member clips. This is a "
      "timeline view setting.",
      schema_project_id_property(), {"projectId"}, ToolRoute::workspace_control, "group_view.get",
      15);
  add("set_open_group",
      "Open a group in place for editing its member clips, or pass null to close it. groupId "
      "must come from get_timeline.",
      add_project_id_property({{"groupId", nullable_string()}}), {"projectId", "groupId"},
      ToolRoute::workspace_control, "group_view.set", 15);
  add("get_magnetic_timeline",
      "Read whether timeline edits ripple to close gaps or leave them in place. This preference "
      "is shared across projects.",
      schema_project_id_property(), {"projectId"}, ToolRoute::workspace_control, "magnet.get", 15);
  add("set_magnetic_timeline",
      "Set whether timeline edits ripple to close gaps or leave them in place. This is an app "
      "preference shared across projects.",
      add_project_id_property({{"enabled", typed("boolean")}}), {"projectId", "enabled"},
      ToolRoute::workspace_control, "magnet.set", 15);
  return list;
}

}  // namespace lq::agent
