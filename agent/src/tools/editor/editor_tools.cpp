#include "tools/editor/editor_tools.h"

#include <iostream>
#include <string>

#include "bridge/editor_bridge.h"
#include "common/helpers.h"
#include "os_error.h"
#include "tools/forwarding.h"
#include "tools/media_control/media_control_tools.h"

namespace lq::agent {

namespace {

constexpr std::string_view kSubtitleExtensions[] = {"srt", "vtt"};

// The path rules of every file written for the user, in the subtitle export's own words.
Result<std::string> resolve_subtitle_path(const Json& path) {
  OutputPathCheck check = check_output_path(path, kSubtitleExtensions);
  switch (check.problem) {
    case OutputPathProblem::none:
      return std::move(check.resolved);
    case OutputPathProblem::not_absolute:
      return Failure{"path must be an absolute file path."};
    case OutputPathProblem::invalid:
      return Failure{"Invalid subtitle path."};
    case OutputPathProblem::wrong_extension:
      return Failure{"Unsupported subtitle file type. Use .srt or .vtt."};
    case OutputPathProblem::no_folder:
      if (check.folder_error != 0) {
        return Failure{destination_folder_missing(
            std::error_code(check.folder_error, std::system_category()))};
      }
      return Failure{std::string(kNoDestinationFolder)};
    case OutputPathProblem::folder_not_unicode:
      return Failure{"The destination folder path is not Unicode"};
    case OutputPathProblem::network:
      return Failure{"Network output paths are not supported by Lumenquill"};
    case OutputPathProblem::device:
      return Failure{"Device output paths are not supported by Lumenquill"};
  }
  return Failure{"Invalid subtitle path."};
}

// A command without arguments to the editor of "projectId", waited for 10 seconds: the whole reply.
Result<Json> bare_editor_command(const Json& arguments, const char* command) {
  const auto project = required_string_arg(arguments, "projectId");
  if (!project) return Failure{project.error()};
  return send_editor_command(project.value(), Json{{"command", command}}, 10);
}

}  // namespace

Result<Json> get_timeline(const Json& arguments) {
  auto reply = bare_editor_command(arguments, "get_timeline");
  if (!reply) return Failure{reply.error()};
  return json_text_result(json_member(reply.value(), "data"));
}

Result<Json> cancel_export(const Json& arguments) {
  auto reply = bare_editor_command(arguments, "cancel_export");
  if (!reply) return Failure{reply.error()};
  return json_text_result(Json{{"message", json_member(reply.value(), "message")}});
}

Result<Json> close_gap(const Json& arguments) {
  const Json edit{{"action", "close_gap"}, {"afterClipId", json_member(arguments, "afterClipId")}};
  return send_edit_command(arguments, edit, 20);
}

Result<Json> export_subtitles_tool(const Json& arguments) {
  const auto project = required_string_arg(arguments, "projectId");
  if (!project) return Failure{project.error()};
  auto reply = send_editor_command(
      project.value(), Json{{"command", "subtitles"}, {"format", json_member(arguments, "format")}},
      15);
  if (!reply) return Failure{reply.error()};
  const Json& data = json_member(reply.value(), "data");
  const Json& text = json_member(data, "text");
  if (!text.is_string()) {
    return json_text_result(Json{{"message", json_member(reply.value(), "message")}});
  }
  const Json& path = json_member(arguments, "path");
  if (path.is_null()) return json_text_result(data);

  const auto resolved = resolve_subtitle_path(path);
  if (!resolved) return Failure{resolved.error()};
  const std::string& bytes = text.get_ref<const std::string&>();
  const Json& overwrite = json_member(arguments, "overwrite");
  const OutputWriteResult written =
      write_output_file(resolved.value(), bytes, overwrite.is_boolean() && overwrite.get<bool>());
  if (written.outcome == OutputWrite::exists) {
    return Failure{
        "The file already exists. Pass overwrite: true to replace it, or choose another path."};
  }
  if (written.outcome == OutputWrite::link) return Failure{std::string(kOutputIsLink)};
  if (written.outcome == OutputWrite::directory) return Failure{std::string(kOutputIsFolder)};
  if (written.outcome != OutputWrite::written) return Failure{os_error_text(written.error)};
  return json_text_result(Json{{"bytes", bytes.size()},
                               {"cues", json_member(data, "cues")},
                               {"format", json_member(data, "format")},
                               {"path", path}});
}

Result<Json> send_apply_skip_command(const Json& arguments, std::string_view command,
                                     std::string_view text_key) {
  const auto project = required_string_arg(arguments, "projectId");
  if (!project) return Failure{project.error()};
  const auto text = required_string_arg(arguments, text_key);
  if (!text) return Failure{text.error()};
  const Json& apply = json_member(arguments, "apply");
  const Json& skip = json_member(arguments, "skip");
  Json request{{"apply", apply.is_boolean() && apply.get<bool>()},
               {"command", std::string(command)},
               {std::string(text_key), text.value()},
               {"skip", skip.is_null() ? Json::array() : skip}};
  auto reply = send_editor_command(project.value(), std::move(request), 30);
  if (!reply) return Failure{reply.error()};
  Json answer = json_member(reply.value(), "data");
  const Json& message = json_member(reply.value(), "message");
  if (message.is_string()) {
    if (!answer.is_object() && !answer.is_null()) answer = Json{{"data", std::move(answer)}};
    answer["message"] = message;
  }
  return json_text_result(std::move(answer));
}

Json export_settings_arg(const Json& arguments) {
  const Json& settings = json_member(arguments, "settings");
  return settings.is_null() ? Json::object() : settings;
}

std::vector<LineMoveStep> line_move_steps(std::uint64_t from, std::uint64_t count,
                                          std::uint64_t before) {
  std::vector<LineMoveStep> steps;
  if (before > from + count) {
    steps.assign(count, LineMoveStep{from, before - 1});
  } else if (before < from) {
    for (std::uint64_t i = 0; i < count; ++i) steps.push_back({from + i, before + i});
  }
  return steps;
}

std::optional<double> word_gap_midpoint(const std::vector<std::pair<double, double>>& line_times,
                                        std::uint64_t line) {
  if (line < 2 || line > line_times.size()) return std::nullopt;
  return (line_times[line - 2].second + line_times[line - 1].first) * 0.5;
}

std::string destination_folder_missing(std::error_code error) {
  std::cerr << "[export_subtitles] canonicalize destination folder failed: "
            << os_error_text(error.value()) << "\n";
  return std::string(kNoDestinationFolder);
}

}  // namespace lq::agent
