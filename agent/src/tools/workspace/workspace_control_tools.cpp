#include "tools/workspace/workspace_control_tools.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "bridge/editor_bridge.h"
#include "common/helpers.h"
#include "tools/timeline_tools.h"

namespace lq::agent {

namespace {

struct WorkspaceTool {
  std::string_view name;
  std::string_view operation;
  std::vector<std::string_view> keys;
  std::uint64_t deadline_seconds;
};

constexpr std::string_view kCaptureTool = "capture_preview_frame";

const std::vector<WorkspaceTool>& workspace_tools() {
  static const std::vector<WorkspaceTool> tools = {
      {"list_fills", "fill.list", {}, 15},
      {"create_fill", "fill.create", {"fill", "at"}, 30},
      {"set_fill", "fill.set", {"clipId", "fill"}, 30},
      {"list_graphics", "graphics.list", {}, 15},
      {"insert_graphic", "graphics.insert", {"presetId", "at"}, 30},
      {"set_graphic_look", "graphics.look", {"clipId", "look"}, 30},
      {"insert_gap", "gap.insert", {"at", "seconds"}, 20},
      {"resize_gap", "gap.resize", {"afterClipId", "seconds"}, 20},
      {"copy_timeline_clips", "clipboard.copy", {"clipId", "clipIds"}, 20},
      {"cut_timeline_clips", "clipboard.cut", {"clipId", "clipIds"}, 20},
      {"paste_timeline_clips", "clipboard.paste", {"at"}, 30},
      {"relink_source", "source.relink", {"sourceId", "path"}, 90},
      {"start_background_removal", "processing.background.start", {"clipId"}, 15},
      {"background_removal_status", "processing.background.status", {"clipId"}, 15},
      {"cancel_background_removal", "processing.background.cancel", {"clipId"}, 15},
      {"bypass_background_removal", "processing.background.bypass", {"clipId", "bypassed"}, 15},
      {"background_removal_model", "processing.background.model", {}, 15},
      {"start_audio_enhancement", "processing.audio.start", {"clipId"}, 15},
      {"audio_enhancement_model", "processing.audio.model", {}, 15},
      {"audio_enhancement_status", "processing.audio.status", {"clipId"}, 15},
      {"cancel_audio_enhancement", "processing.audio.cancel", {"clipId"}, 15},
      {"configure_audio_enhancement", "processing.audio.configure", {"clipId", "strength"}, 15},
      {"bypass_audio_enhancement", "processing.audio.bypass", {"clipId", "bypassed"}, 15},
      {"get_transport", "transport.get", {}, 15},
      {"play_preview", "transport.play", {}, 15},
      {"pause_preview", "transport.pause", {}, 15},
      {"seek_preview", "transport.seek", {"at"}, 15},
      {"get_preview_viewport", "preview.viewport.get", {}, 15},
      {"set_preview_viewport", "preview.viewport.set", {"zoom", "panX", "panY"}, 15},
      {"reset_preview_viewport", "preview.viewport.reset", {}, 15},
      {kCaptureTool, "preview.capture", {"format"}, 30},
      {"get_timeline_viewport", "timeline.viewport.get", {}, 15},
      {"set_timeline_viewport", "timeline.viewport.set", {"zoom", "startSec"}, 15},
      {"reset_timeline_viewport", "timeline.viewport.reset", {}, 15},
      {"get_timeline_selection", "selection.get", {}, 15},
      {"set_timeline_selection", "selection.set", {"clipIds"}, 15},
      {"get_editor_panels", "panels.get", {}, 15},
      {"set_editor_panels",
       "panels.set",
       {"view", "leftCollapsed", "inspectorCollapsed", "captionLane", "mediaCardsPerRow"},
       15},
      {"get_open_group", "group_view.get", {}, 15},
      {"set_open_group", "group_view.set", {"groupId"}, 15},
      {"get_magnetic_timeline", "magnet.get", {}, 15},
      {"set_magnetic_timeline", "magnet.set", {"enabled"}, 15},
  };
  return tools;
}

// A text part naming the media type, then the picture as the editor sent it (not decoded).
Json capture_result(const Json& shaped) {
  const Json& type = json_member(shaped, "mimeType");
  const Json& data = json_member(shaped, "base64");
  const std::string media_type = type.is_string() ? type.get<std::string>() : "image/png";
  return Json{
      {"content", Json::array({text_part("Composed preview frame captured at the playhead (" +
                                         media_type + ")."),
                               Json{{"data", data.is_string() ? data.get<std::string>() : ""},
                                    {"mimeType", media_type},
                                    {"type", "image"}}})}};
}

}  // namespace

ToolOutcome call_workspace_control_tool(std::string_view name, const Json& arguments) {
  const auto& tools = workspace_tools();
  const auto tool = std::find_if(tools.begin(), tools.end(),
                                 [&](const WorkspaceTool& entry) { return entry.name == name; });
  if (tool == tools.end()) return ToolOutcome::declined();
  Json payload = copy_allowed_arguments(arguments, tool->keys);
  payload.emplace("operation", std::string(tool->operation));
  const auto project = required_string_arg(arguments, "projectId");
  if (!project) return ToolOutcome::failed(project.error());
  auto reply = send_editor_command(
      project.value(), Json{{"command", "workspace_control"}, {"payload", std::move(payload)}},
      tool->deadline_seconds);
  if (!reply) return ToolOutcome::failed(reply.error());
  Json shaped = reply_with_message(reply.value(), false);
  if (tool->name == kCaptureTool) return ToolOutcome::answered(capture_result(shaped));
  return ToolOutcome::answered(json_text_result(std::move(shaped)));
}

}  // namespace lq::agent
