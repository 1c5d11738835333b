#include "commands/recording_commands.h"

#include <string>
#include <vector>

namespace lq {
namespace {

constexpr std::string_view kRequestKey = "request";

// A member of the request; null counts as absent.
const Json* member(const Json& request, const char* key) {
  const auto it = request.find(key);
  return it == request.end() || it->is_null() ? nullptr : &*it;
}

std::optional<std::string> optional_text(const Args& args, const Json& request, const char* key) {
  const Json* value = member(request, key);
  if (value == nullptr) return std::nullopt;
  if (!value->is_string()) {
    args.invalid(kRequestKey,
                 std::string("`") + key + "` must be a string, but is " + value->type_name());
  }
  return value->get<std::string>();
}

}  // namespace

recording::StartRequest read_start_request(const Args& args, const Json& request) {
  if (!request.is_object()) {
    args.invalid(kRequestKey, std::string("expected a map, but is ") + request.type_name());
  }
  recording::StartRequest read;
  const Json* ffmpeg_args = member(request, "ffmpegArgs");
  if (ffmpeg_args == nullptr) args.invalid(kRequestKey, "missing field `ffmpegArgs`");
  if (!ffmpeg_args->is_array()) args.invalid(kRequestKey, "`ffmpegArgs` must be a list of strings");
  for (const Json& argument : *ffmpeg_args) {
    if (!argument.is_string()) args.invalid(kRequestKey, "`ffmpegArgs` must be a list of strings");
    read.ffmpeg_args.push_back(argument.get<std::string>());
  }
  auto output_path = optional_text(args, request, "outputPath");
  if (!output_path) args.invalid(kRequestKey, "missing field `outputPath`");
  read.output_path = std::move(*output_path);
  read.usage_mode = optional_text(args, request, "usageMode");
  read.desktop_device_id = optional_text(args, request, "desktopDeviceId");
  read.mic_device_id = optional_text(args, request, "micDeviceId");
  if (const Json* audio_only = member(request, "audioOnly")) {
    if (!audio_only->is_boolean()) {
      args.invalid(kRequestKey,
                   std::string("`audioOnly` must be a boolean, but is ") + audio_only->type_name());
    }
    read.audio_only = audio_only->get<bool>();
  }
  return read;
}

void register_recording_commands(CommandRouter& router,
                                 std::shared_ptr<recording::Recorder> recorder) {
  router.add(
      {.name = "start_recording", .arm = Arm::kAsync, .body = [recorder](const Args& args) {
         throw_if(recorder->start_recording(
             read_start_request(args, args.required<Json>(kRequestKey)), args.window_label()));
         return Json(nullptr);
       }});
  router.add({.name = "stop_recording", .arm = Arm::kAsync, .body = [recorder](const Args& args) {
                const bool discard = args.optional<bool>("discard").value_or(false);
                return Json(value_or_throw(recorder->stop_recording(discard)));
              }});
}

}  // namespace lq
