#include "tools/timeline_tools.h"

#include <algorithm>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "bridge/editor_bridge.h"
#include "common/helpers.h"
#include "tools/editor/clip_look_settings.h"
#include "tools/editor/editor_tools.h"
#include "tools/footage/footage_tools.h"
#include "tools/library/library_tools.h"
#include "tools/media_control/media_control_tools.h"
#include "tools/tool_outcome.h"
#include "tools/workspace/workspace_control_tools.h"

namespace lq::agent {

// ---- command forwarding ---------------------------------------------------------------------

Json copy_allowed_arguments(const Json& arguments, KeyList keys) {
  Json copied = Json::object();
  if (!arguments.is_object()) return copied;
  for (const std::string_view key : keys) {
    if (const auto it = arguments.find(key); it != arguments.end()) copied[std::string(key)] = *it;
  }
  return copied;
}

namespace {

Json command_with_arguments(std::string_view fixed_key, std::string_view fixed_value,
                            const Json& arguments, KeyList keys) {
  Json command = copy_allowed_arguments(arguments, keys);
  // The fixed key first, then the arguments over it: an allowed key of the same name wins.
  command.emplace(std::string(fixed_key), std::string(fixed_value));
  return command;
}

// The answer of an application or project command: "data" only when it is an object.
Json command_answer(const Json& reply) {
  const Json& data = json_member(reply, "data");
  Json answer = data.is_object() ? data : Json::object();
  const Json& message = json_member(reply, "message");
  if (!message.is_null()) answer["message"] = message;
  return answer;
}

Json timeline_edit_command(Json edit) {
  return Json{{"command", "timeline_edit"}, {"edit", std::move(edit)}};
}

}  // namespace

Json build_timeline_edit(const Json& arguments, std::string_view action, KeyList keys) {
  return command_with_arguments("action", action, arguments, keys);
}

Result<Json> send_app_command(const Json& arguments, std::string_view name, KeyList keys,
                              std::uint64_t deadline_seconds) {
  auto reply =
      send_app_request(command_with_arguments("command", name, arguments, keys), deadline_seconds);
  if (!reply) return Failure{reply.error()};
  return command_answer(reply.value());
}

Result<Json> send_project_command(const Json& arguments, std::string_view name, KeyList keys,
                                  std::uint64_t deadline_seconds) {
  Json command = command_with_arguments("command", name, arguments, keys);
  const auto project = required_string_arg(arguments, "projectId");
  if (!project) return Failure{project.error()};
  auto reply = send_editor_command(project.value(), std::move(command), deadline_seconds);
  if (!reply) return Failure{reply.error()};
  return json_text_result(command_answer(reply.value()));
}

Result<Json> send_edit_command(const Json& arguments, const Json& edit,
                               std::uint64_t deadline_seconds) {
  const auto project = required_string_arg(arguments, "projectId");
  if (!project) return Failure{project.error()};
  auto reply = send_editor_command(project.value(), timeline_edit_command(edit), deadline_seconds);
  if (!reply) return Failure{reply.error()};
  return json_text_result(reply_with_message(reply.value(), true));
}

Result<Json> send_timeline_edit(std::string_view project_id, Json edit) {
  return send_editor_command(project_id, timeline_edit_command(std::move(edit)), 20);
}

Json wait_for_editor_ready(Json answer) {
  const Json& project = json_member(answer, "projectId");
  if (project.is_string()) {
    const bool ready = wait_for_editor_project(project.get<std::string>());
    answer["editorReady"] = ready;
    if (!ready) answer["note"] = "The editor is still loading; retry editor tools in a moment.";
  }
  return json_text_result(std::move(answer));
}

Json reply_with_message(const Json& reply, bool keep_null_message) {
  const Json& data = json_member(reply, "data");
  Json answer = data.is_null() ? Json::object() : data;
  const Json& message = json_member(reply, "message");
  if (message.is_null() && !keep_null_message) return answer;
  if (!answer.is_object()) answer = Json{{"data", std::move(answer)}};
  answer["message"] = message;
  return answer;
}

// ---- editor tools ---------------------------------------------------------------------------

namespace {

using Keys = std::initializer_list<std::string_view>;

struct ForwardedTool {
  std::string_view name;
  // The "action" of a timeline edit or the "command" of an editor command.
  std::string_view target;
  std::vector<std::string_view> keys;
  std::uint64_t deadline_seconds;
};

std::vector<std::string_view> joined(Keys first, const std::vector<std::string_view>& rest) {
  std::vector<std::string_view> keys(first);
  keys.insert(keys.end(), rest.begin(), rest.end());
  return keys;
}

// "set_clip_look" sends the clip and the time, then every look setting.
const std::vector<std::string_view>& look_keys() {
  static const std::vector<std::string_view> keys =
      joined({"clipId", "at"}, clip_look_setting_names());
  return keys;
}

const std::vector<std::string_view>& text_keys() {
  static const std::vector<std::string_view> keys = {"presetId",
                                                     "text",
                                                     "color",
                                                     "fontSize",
                                                     "x",
                                                     "y",
                                                     "fontFamily",
                                                     "fontWeight",
                                                     "customFont",
                                                     "align",
                                                     "letterSpacing",
                                                     "lineHeight",
                                                     "colorRanges",
                                                     "fontSizeRanges",
                                                     "fontFamilyRanges",
                                                     "fontWeightRanges",
                                                     "outlineColor",
                                                     "outlineWidth",
                                                     "dropShadow",
                                                     "dropShadowColor",
                                                     "dropShadowIntensity",
                                                     "background",
                                                     "backgroundColor",
                                                     "backgroundOpacity",
                                                     "backgroundRadius",
                                                     "backgroundPaddingX",
                                                     "backgroundPaddingY",
                                                     "animateByIn",
                                                     "animateByOut",
                                                     "loop",
                                                     "slideIn",
                                                     "slideOut",
                                                     "slideRevealIn",
                                                     "slideRevealOut",
                                                     "popIn",
                                                     "popOut",
                                                     "zoomIn",
                                                     "zoomOut",
                                                     "blurIn",
                                                     "blurOut",
                                                     "typewriterIn",
                                                     "typewriterOut",
                                                     "staggerIn",
                                                     "staggerOut",
                                                     "wipeIn",
                                                     "wipeOut",
                                                     "outMatchesIn"};
  return keys;
}

// The timeline edits; "close_gap", "close_gaps", "undo" and "redo" build their edits themselves.
const std::vector<ForwardedTool>& timeline_edit_tools() {
  static const std::vector<ForwardedTool> tools = {
      {"move_clip_to_time", "move_to_time", {"clipId", "at"}, 20},
      {"set_video_track", "set_video_track", {"clipId", "videoTrack", "at"}, 20},
      {"move_to_main_track", "to_main_track", {"clipId", "at"}, 20},
      {"detach_audio", "detach_audio", {"clipIds"}, 20},
      {"delete_clip_part", "delete_lane", {"clipId", "lane"}, 20},
      {"restore_clip_part", "restore_lane", {"clipId", "lane"}, 20},
      {"move_audio", "move_audio", {"clipId", "offsetSec", "audioTrack"}, 20},
      {"sync_audio", "sync_audio", {"referenceClipId", "clipId"}, 300},
      {"group_clips", "group", {"clipIds"}, 20},
      {"set_transitions",
       "transition",
       {"kind", "clipIds", "durationSec", "pictureEase", "soundEase"},
       20},
      {"set_clip_look", "look", look_keys(), 20},
      {"set_clip_framing", "framing", {"clipIds", "fit", "blurBackground"}, 20},
      {"reset_clip_look", "reset_look", {"clipId", "settings"}, 20},
      {"set_keyframes", "keyframes", {"clipId", "setting", "keyframes"}, 20},
      {"set_clip_speed", "speed", {"clipId", "speedPercent", "keepPitch", "freezeSec"}, 20},
      {"freeze_frame", "freeze", {"at", "holdSec"}, 20},
      {"set_group_look",
       "group_look",
       {"groupId", "at", "positionX", "positionY", "scale", "rotation", "opacity", "volume",
        "fadeInSec", "fadeOutSec", "speedPercent", "keepPitch"},
       20},
      {"set_group_keyframes", "group_keyframes", {"groupId", "setting", "keyframes"}, 20},
      {"reset_group_look", "group_reset_look", {"groupId", "settings"}, 20},
      {"add_text", "add_text", joined({"at", "durationSec"}, text_keys()), 20},
      {"set_text", "set_text", joined({"clipId", "at"}, text_keys()), 20},
      {"add_effect",
       "add_effect",
       {"kind", "at", "durationSec", "zoom", "blur", "spotlight", "colorGrade"},
       20},
      {"set_effect", "set_effect", {"clipId", "at", "zoom", "blur", "spotlight", "colorGrade"}, 20},
      {"delete_empty_track", "delete_track", {"kind", "track"}, 20},
      {"ungroup_clips", "ungroup", {"clipIds"}, 20},
      {"split_at", "split", {"at"}, 20},
      {"trim_at", "trim", {"at", "side"}, 20},
      {"delete_clips", "delete", {"clipIds", "closeGap"}, 20},
      {"duplicate_clips", "duplicate", {"clipIds"}, 20},
      {"move_clip", "move", {"clipId", "toIndex"}, 20},
      {"trim_clip_edge", "trim_edge", {"clipId", "edge", "sourceTime"}, 20},
      {"close_gaps", "close_gaps", {}, 20},
      {"undo", "undo", {}, 20},
      {"redo", "redo", {}, 20},
      {"set_picture_transition",
       "picture_transition",
       {"clipId", "partnerClipId", "edge", "kind", "durationSec", "direction", "ease",
        "audioCrossfade", "remove"},
       20},
      {"set_clip_audio", "clip_audio", {"clipId", "settings", "at"}, 20},
      {"set_clip_crop", "clip_crop", {"clipId", "crop", "flipH", "flipV", "reset", "at"}, 20},
      {"set_chroma_key", "chroma_key", {"clipId", "settings", "reset"}, 20},
      {"set_text_animation", "text_animation", {"clipId", "edge", "durationSec", "animation"}, 20},
  };
  return tools;
}

const std::vector<ForwardedTool>& editor_command_tools() {
  static const std::vector<ForwardedTool> tools = {
      {"set_captions",
       "captions",
       {"enabled",
        "preset",
        "style",
        "imported",
        "fontSize",
        "position",
        "color",
        "box",
        "highlight",
        "boxColor",
        "boxOpacity",
        "boxRadius",
        "boxPaddingX",
        "boxPaddingY",
        "fontFamily",
        "fontWeight",
        "customFont",
        "outline",
        "outlineColor",
        "outlineWidth",
        "dropShadow",
        "dropShadowColor",
        "dropShadowIntensity"},
       10},
      {"cancel_transcription", "cancel_transcription", {}, 10},
      {"get_cut_words", "cut_runs", {}, 10},
      {"restore_cut_words", "restore_cut", {"marker", "keys", "parts"}, 60},
      {"import_subtitles", "import_subtitles", {"clipId", "name", "content"}, 10},
      {"remove_imported_subtitles", "remove_imported_subtitles", {"clipId"}, 10},
      {"get_caption_sources", "caption_sources", {}, 30},
      {"set_clip_captions", "clip_captions", {"clipId", "from", "trackIndex", "sameLanguage"}, 120},
      {"get_caption_blocks", "caption_blocks", {}, 10},
      {"set_caption_breaks", "caption_breaks", {"marker", "breaks", "keepLong"}, 30},
      {"hide_words", "hide_words", {"marker", "from", "to", "hidden"}, 30},
      {"copy_words", "copy_words", {"marker", "from", "to", "cut"}, 30},
      {"paste_words", "paste_words", {"marker", "before"}, 60},
      {"list_text_presets", "list_text_presets", {}, 10},
      {"save_text_preset", "save_text_preset", {"name", "style"}, 10},
      {"delete_text_preset", "delete_text_preset", {"presetId"}, 10},
      {"list_custom_fonts", "list_custom_fonts", {}, 10},
      {"import_custom_font", "import_custom_font", {"name", "dataBase64"}, 30},
  };
  return tools;
}

const ForwardedTool* find_tool(const std::vector<ForwardedTool>& tools, std::string_view name) {
  const auto it = std::find_if(tools.begin(), tools.end(),
                               [&](const ForwardedTool& tool) { return tool.name == name; });
  return it == tools.end() ? nullptr : &*it;
}

Result<Json> get_timeline(const Json& arguments) {
  const auto project = required_string_arg(arguments, "projectId");
  if (!project) return Failure{project.error()};
  auto reply = send_editor_command(project.value(), Json{{"command", "get_timeline"}}, 10);
  if (!reply) return Failure{reply.error()};
  return json_text_result(json_member(reply.value(), "data"));
}

Result<Json> cancel_export(const Json& arguments) {
  const auto project = required_string_arg(arguments, "projectId");
  if (!project) return Failure{project.error()};
  auto reply = send_editor_command(project.value(), Json{{"command", "cancel_export"}}, 10);
  if (!reply) return Failure{reply.error()};
  return json_text_result(Json{{"message", json_member(reply.value(), "message")}});
}

ToolOutcome call_editor_tool(std::string_view name, const Json& arguments) {
  if (name == "close_gap") {
    const Json edit{{"action", "close_gap"},
                    {"afterClipId", json_member(arguments, "afterClipId")}};
    return ToolOutcome::from(send_edit_command(arguments, edit, 20));
  }
  if (const ForwardedTool* tool = find_tool(timeline_edit_tools(), name)) {
    const Json edit = build_timeline_edit(arguments, tool->target, tool->keys);
    return ToolOutcome::from(send_edit_command(arguments, edit, tool->deadline_seconds));
  }
  if (const ForwardedTool* tool = find_tool(editor_command_tools(), name)) {
    return ToolOutcome::from(
        send_project_command(arguments, tool->target, tool->keys, tool->deadline_seconds));
  }
  if (name == "get_timeline") return ToolOutcome::from(get_timeline(arguments));
  if (name == "cancel_export") return ToolOutcome::from(cancel_export(arguments));
  if (name == "export_subtitles") return ToolOutcome::from(export_subtitles_tool(arguments));
  return ToolOutcome::declined();
}

}  // namespace

// ---- application control tools --------------------------------------------------------------

namespace {

struct AppTool {
  std::string_view name;
  std::vector<std::string_view> keys;
  std::uint64_t deadline_seconds;
};

const std::vector<AppTool>& app_control_tools() {
  static const std::vector<AppTool> tools = {
      {"list_project_folders", {}, 15},
      {"create_project_folder", {"name"}, 15},
      {"rename_project_folder", {"folderId", "name"}, 15},
      {"delete_project_folder", {"folderId"}, 15},
      {"assign_projects_to_folder", {"projectIds", "folderId"}, 35},
      {"get_app_settings", {}, 15},
      {"set_app_setting", {"key", "value"}, 15},
      {"app_update_control", {"action"}, 15},
      {"app_window_control", {"action", "section", "enabled", "target"}, 15},
      {"open_recorder", {}, 15},
      {"recorder_control", {"action", "value"}, 35},
      {"camera_record_control", {"action", "value"}, 35},
      {"local_model_status", {}, 15},
      {"download_local_model", {}, 15},
      {"cancel_local_model_download", {}, 15},
      {"import_project_package", {"path"}, 15},
      {"export_project_package", {"projectId", "path", "kind"}, 15},
      {"project_package_status", {}, 15},
      {"cancel_project_package", {}, 15},
      {"open_voiceover", {}, 15},
      {"voiceover_control", {"action", "value"}, 35},
  };
  return tools;
}

enum class AppProjectKind { app_command, opening_app_command, project_command };

struct AppProjectTool {
  std::string_view name;
  AppProjectKind kind;
  std::vector<std::string_view> keys;
  std::uint64_t deadline_seconds;
};

const std::vector<AppProjectTool>& app_project_tools() {
  using enum AppProjectKind;
  static const std::vector<AppProjectTool> tools = {
      {"app_status", app_command, {}, 10},
      {"open_project", opening_app_command, {"projectId"}, 20},
      {"create_project", opening_app_command, {"name"}, 20},
      {"close_project", app_command, {}, 15},
      {"rename_project", app_command, {"projectId", "name"}, 15},
      {"duplicate_project", app_command, {"projectId"}, 20},
      {"delete_project", app_command, {"projectId"}, 15},
      {"set_transcription_method", app_command, {"method"}, 10},
      {"get_media", project_command, {}, 10},
      {"add_media", project_command, {"paths"}, 300},
      {"remove_media", project_command, {"sourceIds"}, 20},
      {"add_to_timeline", project_command, {"sourceIds", "atIndex"}, 20},
      {"add_at_time", project_command, {"sourceId", "at"}, 20},
      {"set_canvas", project_command, {"aspect", "fps"}, 10},
  };
  return tools;
}

}  // namespace

ToolOutcome call_app_control_tool(std::string_view name, const Json& arguments) {
  const auto& tools = app_control_tools();
  const auto tool = std::find_if(tools.begin(), tools.end(),
                                 [&](const AppTool& entry) { return entry.name == name; });
  if (tool == tools.end()) return ToolOutcome::declined();
  auto answer = send_app_command(arguments, tool->name, tool->keys, tool->deadline_seconds);
  if (!answer) return ToolOutcome::failed(answer.error());
  return ToolOutcome::answered(json_text_result(std::move(answer).value()));
}

ToolOutcome call_app_project_tool(std::string_view name, const Json& arguments) {
  const auto& tools = app_project_tools();
  const auto tool = std::find_if(tools.begin(), tools.end(),
                                 [&](const AppProjectTool& entry) { return entry.name == name; });
  if (tool == tools.end()) return ToolOutcome::declined();
  if (tool->kind == AppProjectKind::project_command) {
    return ToolOutcome::from(
        send_project_command(arguments, tool->name, tool->keys, tool->deadline_seconds));
  }
  auto answer = send_app_command(arguments, tool->name, tool->keys, tool->deadline_seconds);
  if (!answer) return ToolOutcome::failed(answer.error());
  if (tool->kind == AppProjectKind::opening_app_command) {
    return ToolOutcome::answered(wait_for_editor_ready(std::move(answer).value()));
  }
  return ToolOutcome::answered(json_text_result(std::move(answer).value()));
}

// ---- dispatch -------------------------------------------------------------------------------

namespace {

using ToolFamily = ToolOutcome (*)(std::string_view, const Json&);

// The dispatcher's own groups (no name in common) come first, then the families in their fixed
// order; the library tools come last.
constexpr ToolFamily kToolFamilies[] = {call_editor_tool,      call_workspace_control_tool,
                                        call_app_control_tool, call_media_control_tool,
                                        call_app_project_tool, call_footage_tool,
                                        call_library_tool};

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
