#include "tools/media_control/media_control_tools.h"

#include <cerrno>
#include <cmath>
#include <filesystem>
#include <system_error>
#include <utility>

#include "bridge/editor_bridge.h"
#include "common/helpers.h"
#include "file_io.h"
#include "os/files.h"
#include "os_error.h"
#include "text/ascii.h"
#include "text/unicode_text.h"
#include "tools/forwarding.h"

namespace lq::agent {

namespace {

namespace fs = std::filesystem;

bool is_separator(char c) {
  return c == '/' || c == '\\';
}

// U+0000 to U+001F, U+007F, and the C1 controls U+0080 to U+009F (UTF-8 0xC2 0x80..0x9F).
bool has_control_character(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x20 || byte == 0x7F) return true;
    if (byte == 0xC2 && i + 1 < text.size()) {
      const auto next = static_cast<unsigned char>(text[i + 1]);
      if (next >= 0x80 && next <= 0x9F) return true;
    }
  }
  return false;
}

enum class PathForm { posix, drive, network, extended_drive, device, relative };

// The absolute forms a path may take. A path of the Windows forms names no local folder here, but
// is recognised so that a share or a device is refused by name.
PathForm path_form(std::string_view path) {
  if (path.size() >= 4 && path[0] == '\\' && path[1] == '\\' && path[3] == '\\') {
    if (path[2] == '.') return PathForm::device;
    if (path[2] == '?') {
      const std::string_view rest = path.substr(4);
      return rest.size() >= 2 && rest[1] == ':' ? PathForm::extended_drive : PathForm::network;
    }
  }
  if (path.size() >= 3 && is_separator(path[0]) && is_separator(path[1]) &&
      !is_separator(path[2])) {
    return PathForm::network;
  }
  if (path.starts_with("/")) return PathForm::posix;
  if (path.size() >= 3 && is_ascii_alpha(path[0]) && path[1] == ':' && is_separator(path[2])) {
    return PathForm::drive;
  }
  return PathForm::relative;
}

// The part of the last component after its last "."; none when it has no "." or only a leading
// one.
std::string_view extension_of(std::string_view name) {
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  return name.substr(dot + 1);
}

std::string extensions_text(std::span<const std::string_view> extensions) {
  std::string text = "Use a .";
  for (std::size_t i = 0; i < extensions.size(); ++i) {
    if (i > 0) text += " or .";
    text += extensions[i];
  }
  return text + " file.";
}

constexpr std::string_view kNotAbsolute = "path must be an absolute file path.";
constexpr std::string_view kInvalidOutputPath = "Invalid output path.";
constexpr std::string_view kNoFolder = "The destination folder does not exist.";
constexpr std::string_view kNetworkPath = "Network output paths are not supported by Lumenquill";
constexpr std::string_view kDevicePath = "Device output paths are not supported by Lumenquill";

bool overwrite_flag(const Json& arguments) {
  const Json& value = json_member(arguments, "overwrite");
  return value.is_boolean() && value.get<bool>();
}

// A copy of the reply's "data", or null when it has none.
Result<Json> editor_command_data(const std::string& project_id, Json command,
                                 std::uint64_t deadline_seconds) {
  auto reply = send_editor_command(project_id, std::move(command), deadline_seconds);
  if (!reply) return Failure{reply.error()};
  return json_member(reply.value(), "data");
}

struct Range {
  std::string_view mode;
  double lowest;
  double highest;
  std::string_view text;
};
constexpr Range kNormaliseRanges[] = {
    {"loudness", -24, -9, "target must be from -24 to -9 for loudness mode."},
    {"peak", -12, 0, "target must be from -12 to 0 for peak mode."},
};

}  // namespace

Result<Json> normalize_clip_audio(const Json& arguments) {
  const auto project = required_string_arg(arguments, "projectId");
  if (!project) return Failure{project.error()};
  const auto mode = required_string_arg(arguments, "mode");
  if (!mode) return Failure{mode.error()};
  const Json& target_value = json_member(arguments, "target");
  const double target = target_value.is_number() ? target_value.get<double>() : NAN;
  if (!std::isfinite(target)) return Failure{"target must be a finite number."};
  const Range* range = nullptr;
  for (const Range& candidate : kNormaliseRanges) {
    if (candidate.mode == mode.value()) range = &candidate;
  }
  if (!range) return Failure{"mode must be loudness or peak."};
  if (target < range->lowest || target > range->highest) return Failure{std::string(range->text)};
  const auto clip = required_string_arg(arguments, "clipId");
  if (!clip) return Failure{clip.error()};
  auto data = editor_command_data(project.value(),
                                  Json{{"clipId", clip.value()},
                                       {"command", "normalize_clip_audio"},
                                       {"mode", mode.value()},
                                       {"target", target}},
                                  300);
  if (!data) return Failure{data.error()};
  return json_text_result(std::move(data).value());
}

namespace {

constexpr std::string_view kPngExtensions[] = {"png"};
constexpr std::string_view kJpgExtensions[] = {"jpg", "jpeg"};
constexpr std::string_view kJsonExtensions[] = {"json"};
constexpr std::string_view kTextExtensions[] = {"txt"};

}  // namespace

Result<Json> export_frame(const Json& arguments) {
  const auto project = required_string_arg(arguments, "projectId");
  if (!project) return Failure{project.error()};
  const auto format = required_string_arg(arguments, "format");
  if (!format) return Failure{format.error()};
  std::span<const std::string_view> extensions;
  if (format.value() == "png") {
    extensions = kPngExtensions;
  } else if (format.value() == "jpg") {
    extensions = kJpgExtensions;
  } else {
    return Failure{"format must be png or jpg."};
  }
  auto path = resolve_output_path(json_member(arguments, "path"), extensions);
  if (!path) return Failure{path.error()};
  const Json payload{{"format", format.value()},
                     {"operation", "preview.saveFrame"},
                     {"overwrite", overwrite_flag(arguments)},
                     {"path", std::move(path).value()}};
  auto reply = send_editor_command(
      project.value(), Json{{"command", "workspace_control"}, {"payload", payload}}, 60);
  if (!reply) return Failure{reply.error()};
  return json_text_result(reply_with_message(reply.value(), false));
}

Result<Json> export_transcript(const Json& arguments) {
  const auto project = required_string_arg(arguments, "projectId");
  if (!project) return Failure{project.error()};
  const auto format = required_string_arg(arguments, "format");
  if (!format) return Failure{format.error()};
  std::span<const std::string_view> extensions;
  if (format.value() == "json") {
    extensions = kJsonExtensions;
  } else if (format.value() == "text" || format.value() == "proofread-text") {
    extensions = kTextExtensions;
  } else {
    return Failure{"format must be json, text or proofread-text."};
  }
  auto path = resolve_output_path(json_member(arguments, "path"), extensions);
  if (!path) return Failure{path.error()};
  auto data = editor_command_data(
      project.value(), Json{{"command", "export_transcript"}, {"format", format.value()}}, 30);
  if (!data) return Failure{data.error()};
  const Json& text = json_member(data.value(), "text");
  if (!text.is_string()) return Failure{"Lumenquill returned no transcript text."};
  const std::string& bytes = text.get_ref<const std::string&>();
  const OutputWriteResult written =
      write_output_file(path.value(), bytes, overwrite_flag(arguments));
  switch (written.outcome) {
    case OutputWrite::written:
      break;
    case OutputWrite::exists:
      return Failure{
          "The file already exists. Pass overwrite:true to replace it, or choose another path."};
    case OutputWrite::link:
      return Failure{std::string(kOutputIsLink)};
    case OutputWrite::directory:
      return Failure{std::string(kOutputIsFolder)};
    case OutputWrite::create_failed:
      return Failure{"Could not create the output file: " + os_error_text(written.error)};
    case OutputWrite::write_failed:
      return Failure{"Could not write the output file: " + os_error_text(written.error)};
  }
  return json_text_result(
      Json{{"bytes", bytes.size()}, {"format", format.value()}, {"path", path.value()}});
}

OutputPathCheck check_output_path(const Json& value, std::span<const std::string_view> extensions) {
  using enum OutputPathProblem;
  if (!value.is_string()) return {not_absolute};
  const std::string& path = value.get_ref<const std::string&>();
  if (path.empty() || has_control_character(path)) return {invalid};
  const PathForm form = path_form(path);
  if (form == PathForm::relative) return {not_absolute};
  if (has_parent_component(path)) return {invalid};

  // Only "/" separates components of a local path here; the Windows forms use both.
  const auto last_separator = form == PathForm::posix ? path.rfind('/') : path.find_last_of("/\\");
  const std::string_view name = std::string_view(path).substr(last_separator + 1);
  const std::string extension = ascii_lower(extension_of(name));
  bool allowed = false;
  for (const std::string_view candidate : extensions) allowed = allowed || extension == candidate;
  if (!allowed) return {wrong_extension};
  const std::string folder = path.substr(0, last_separator == 0 ? 1 : last_separator);
  if (folder.empty()) return {no_folder};

  switch (form) {
    case PathForm::network:
      return {network};
    case PathForm::device:
      return {device};
    case PathForm::drive:
    case PathForm::extended_drive:
      return {no_folder};  // this system has no drive letters
    case PathForm::posix:
    case PathForm::relative:
      break;
  }
  std::error_code ec;
  const fs::path canonical = fs::canonical(folder, ec);
  if (ec) return {no_folder, {}, ec.value()};
  if (!fs::is_directory(canonical, ec)) return {no_folder};
  if (name.empty()) return {invalid};
  const std::string canonical_text = canonical.string();
  if (!is_valid_utf8(canonical_text)) return {folder_not_unicode};
  auto plain = plain_folder_path(canonical_text);
  if (!plain) return {plain.error() == kNetworkPath ? network : device};
  std::string resolved = std::move(plain).value();
  if (!resolved.ends_with('/')) resolved += '/';
  resolved += name;
  return {none, std::move(resolved)};
}

Result<std::string> resolve_output_path(const Json& path,
                                        std::span<const std::string_view> extensions) {
  OutputPathCheck check = check_output_path(path, extensions);
  switch (check.problem) {
    case OutputPathProblem::none:
      return std::move(check.resolved);
    case OutputPathProblem::not_absolute:
      return Failure{std::string(kNotAbsolute)};
    case OutputPathProblem::invalid:
      return Failure{std::string(kInvalidOutputPath)};
    case OutputPathProblem::wrong_extension:
      return Failure{extensions_text(extensions)};
    case OutputPathProblem::no_folder:
      return Failure{std::string(kNoFolder)};
    case OutputPathProblem::folder_not_unicode:
      return Failure{"The destination folder path is not Unicode"};
    case OutputPathProblem::network:
      return Failure{std::string(kNetworkPath)};
    case OutputPathProblem::device:
      return Failure{std::string(kDevicePath)};
  }
  return Failure{std::string(kInvalidOutputPath)};
}

Result<std::string> plain_folder_path(std::string_view folder) {
  if (folder.size() > 3 && folder.starts_with("\\\\?\\")) {
    const std::string_view rest = folder.substr(4);
    if (rest.size() >= 2 && rest[1] == ':') return std::string(rest);
    return Failure{std::string(kNetworkPath)};
  }
  if (folder.starts_with("\\\\.\\") || folder.starts_with("\\??\\")) {
    return Failure{std::string(kDevicePath)};
  }
  return std::string(folder);
}

OutputWriteResult write_output_file(const std::string& path, std::string_view bytes,
                                    bool overwrite) {
  const os::FileFacts present = os::file_facts(path, os::Links::no_follow);
  if (present.ok() && present.symlink) return {OutputWrite::link, 0};
  if (present.ok() && present.directory) return {OutputWrite::directory, 0};
  if (present.ok() && !overwrite) return {OutputWrite::exists, 0};
  const os::FileReplace replaced =
      os::replace_file(path, bytes, overwrite ? os::Replace::existing : os::Replace::only_missing);
  using Step = os::FileReplace::Step;
  switch (replaced.failed) {
    case Step::none:
      return {};
    case Step::create:
      return {overwrite ? OutputWrite::write_failed : OutputWrite::create_failed, replaced.error};
    case Step::write:
      return {OutputWrite::write_failed, replaced.error};
    case Step::rename:
      // Something took the name after it was looked at.
      if (replaced.error == EEXIST) return {OutputWrite::exists, 0};
      if (replaced.error == EISDIR) return {OutputWrite::directory, 0};
      return {OutputWrite::write_failed, replaced.error};
  }
  return {OutputWrite::write_failed, EIO};
}

}  // namespace lq::agent
