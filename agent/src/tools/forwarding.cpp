#include "tools/forwarding.h"

#include <string>
#include <utility>
#include <vector>

#include "bridge/editor_bridge.h"
#include "common/helpers.h"

namespace lq::agent {

namespace {

bool names_project(ToolRoute route) {
  return route != ToolRoute::app_command && route != ToolRoute::opening_app_command;
}

// The keys a forwarded tool passes on: its schema's properties, less "projectId" where that names
// the project the command goes to (the bridge puts it into the request), then the unlisted ones.
std::vector<std::string> sent_keys(const ToolRecord& tool) {
  std::vector<std::string> keys;
  for (const auto& [key, schema] : json_member(tool.input_schema, "properties").items()) {
    if (key != "projectId" || !names_project(tool.route)) keys.push_back(key);
  }
  keys.insert(keys.end(), tool.unlisted_keys.begin(), tool.unlisted_keys.end());
  return keys;
}

// The fixed key first, then the allowed arguments over it: an allowed key of the same name wins.
Json command_with_arguments(std::string_view fixed_key, std::string_view fixed_value,
                            const Json& arguments, const ToolRecord& tool) {
  Json command = Json::object();
  if (arguments.is_object()) {
    for (const std::string& key : sent_keys(tool)) {
      if (const auto it = arguments.find(key); it != arguments.end()) command[key] = *it;
    }
  }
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

// A text part naming the media type, then the picture as the editor sent it (not decoded).
Json picture_result(const Json& shaped) {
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

// An application-wide command leaves a missing argument for the application to answer, but a
// required text given as another type is refused here, in the words every other tool uses.
Result<void> check_required_texts(const ToolRecord& tool, const Json& arguments) {
  const Json& properties = json_member(tool.input_schema, "properties");
  const Json& required = json_member(tool.input_schema, "required");
  if (!arguments.is_object() || !required.is_array()) return {};
  for (const Json& key : required) {
    if (!key.is_string() || !arguments.contains(key.get<std::string>())) continue;
    if (json_member(json_member(properties, key.get<std::string>()), "type") != "string") continue;
    if (auto text = required_string_arg(arguments, key.get<std::string>()); !text) {
      return Failure{text.error()};
    }
  }
  return {};
}

Result<Json> send_app_command(const ToolRecord& tool, const Json& arguments) {
  if (auto checked = check_required_texts(tool, arguments); !checked) {
    return Failure{checked.error()};
  }
  auto reply = send_app_request(command_with_arguments("command", tool.target, arguments, tool),
                                tool.deadline_seconds);
  if (!reply) return Failure{reply.error()};
  Json answer = command_answer(reply.value());
  if (tool.route == ToolRoute::opening_app_command) return wait_for_editor_ready(std::move(answer));
  return json_text_result(std::move(answer));
}

Result<Json> send_project_command(const ToolRecord& tool, const Json& arguments) {
  Json command = command_with_arguments("command", tool.target, arguments, tool);
  const auto project = required_string_arg(arguments, "projectId");
  if (!project) return Failure{project.error()};
  auto reply = send_editor_command(project.value(), std::move(command), tool.deadline_seconds);
  if (!reply) return Failure{reply.error()};
  return json_text_result(command_answer(reply.value()));
}

Result<Json> send_workspace_operation(const ToolRecord& tool, const Json& arguments) {
  Json payload = command_with_arguments("operation", tool.target, arguments, tool);
  const auto project = required_string_arg(arguments, "projectId");
  if (!project) return Failure{project.error()};
  auto reply = send_editor_command(
      project.value(), Json{{"command", "workspace_control"}, {"payload", std::move(payload)}},
      tool.deadline_seconds);
  if (!reply) return Failure{reply.error()};
  Json shaped = reply_with_message(reply.value(), false);
  if (tool.route == ToolRoute::workspace_picture) return picture_result(shaped);
  return json_text_result(std::move(shaped));
}

}  // namespace

Result<Json> forward_tool_call(const ToolRecord& tool, const Json& arguments) {
  switch (tool.route) {
    case ToolRoute::timeline_edit:
      return send_edit_command(arguments,
                               command_with_arguments("action", tool.target, arguments, tool),
                               tool.deadline_seconds);
    case ToolRoute::editor_command:
      return send_project_command(tool, arguments);
    case ToolRoute::app_command:
    case ToolRoute::opening_app_command:
      return send_app_command(tool, arguments);
    case ToolRoute::workspace_control:
    case ToolRoute::workspace_picture:
      return send_workspace_operation(tool, arguments);
    case ToolRoute::handler:
    case ToolRoute::connection:
      break;
  }
  return Failure{"Unknown tool " + tool.name};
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
    const auto not_ready = wait_for_opened_project(
        project.get<std::string>(), "The editor is still loading; retry editor tools in a moment.");
    answer["editorReady"] = !not_ready;
    if (not_ready) answer["note"] = *not_ready;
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

}  // namespace lq::agent
