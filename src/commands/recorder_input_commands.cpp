#include "commands/recorder_input_commands.h"

#include <algorithm>
#include <array>
#include <string>

#include "commands/camera_commands.h"
#include "platform/sound_devices.h"

namespace lq {
namespace {

constexpr std::string_view kNoPrivacySettings =
    "This system has no privacy settings for the microphone, camera or screen capture.";
constexpr std::array<std::string_view, 3> kPrivacyPages = {"microphone", "camera", "screenBorder"};

Json url_or_null(const std::optional<std::string>& url) {
  return url ? Json(*url) : Json(nullptr);
}

std::optional<std::string> optional_text_member(const Args& args, const Json& request,
                                                const char* key) {
  const auto it = request.find(key);
  if (it == request.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) args.invalid("req", std::string("`") + key + "` must be a string");
  return it->get<std::string>();
}

bool required_flag_member(const Args& args, const Json& request, const char* key) {
  const auto it = request.find(key);
  if (it == request.end()) args.invalid("req", std::string("missing field `") + key + "`");
  if (!it->is_boolean()) args.invalid("req", std::string("`") + key + "` must be a boolean");
  return it->get<bool>();
}

recording::MonitorRequest read_monitor_request(const Args& args) {
  const Json request = args.required<Json>("req");
  if (!request.is_object()) {
    args.invalid("req", std::string("expected a map, but is ") + request.type_name());
  }
  return {.desktop = required_flag_member(args, request, "desktop"),
          .mic = required_flag_member(args, request, "mic"),
          .desktop_device_id = optional_text_member(args, request, "desktopDeviceId"),
          .mic_device_id = optional_text_member(args, request, "micDeviceId")};
}

Json device_list(platform::SoundDirection direction) {
  const auto devices = value_or_throw(platform::list_sound_devices(direction));
  Json list = Json::array();
  for (const auto& device : devices) {
    list.push_back({{"id", device.id}, {"name", device.name}, {"isDefault", device.is_default}});
  }
  return list;
}

recording::ShortcutDef read_shortcut(const Args& args, std::string_view key) {
  const Json value = args.required<Json>(key);
  if (!value.is_object()) {
    args.invalid(key, std::string("expected a map, but is ") + value.type_name());
  }
  recording::ShortcutDef def;
  for (const auto& [name, field] : {std::pair{"ctrl", &def.ctrl}, std::pair{"shift", &def.shift},
                                    std::pair{"alt", &def.alt}, std::pair{"meta", &def.meta}}) {
    const auto it = value.find(name);
    if (it == value.end()) continue;
    if (!it->is_boolean()) args.invalid(key, std::string("`") + name + "` must be a boolean");
    *field = it->get<bool>();
  }
  if (const auto it = value.find("code"); it != value.end()) {
    if (!it->is_string()) args.invalid(key, "`code` must be a string");
    def.code = it->get<std::string>();
  }
  return def;
}

}  // namespace

void register_recorder_input_commands(CommandRouter& router,
                                      std::shared_ptr<recording::Recorder> recorder) {
  router.add(
      {.name = "prepare_recording", .arm = Arm::kAsync, .body = [recorder](const Args& args) {
         const bool desktop = args.required<bool>("desktop");
         const bool mic = args.required<bool>("mic");
         const bool preview = args.optional<bool>("cameraPreview").value_or(false);
         const auto camera_input = parse_capture_request(args, "cameraInput");
         // Capture access is not managed on this system: nothing blocks a device here.
         const auto urls =
             value_or_throw(recorder->prepare_recording(desktop, mic, preview, camera_input));
         return Json{{"desktop", url_or_null(urls.desktop)},
                     {"mic", url_or_null(urls.mic)},
                     {"cameraPreview", url_or_null(urls.camera_preview)},
                     {"cameraInput", url_or_null(urls.camera_input)}};
       }});
  router.add({.name = "prepare_dual_recording", .body = [recorder](const Args& args) {
                const bool desktop = args.required<bool>("screenDesktop");
                const bool mic = args.required<bool>("cameraMic");
                const bool preview = args.required<bool>("cameraPreview");
                const auto urls =
                    value_or_throw(recorder->prepare_dual_recording(desktop, mic, preview));
                return Json{{"screenDesktop", url_or_null(urls.screen_desktop)},
                            {"cameraMic", url_or_null(urls.camera_mic)},
                            {"cameraPreview", url_or_null(urls.camera_preview)}};
              }});
  router.add({.name = "start_level_monitor",
              .arm = Arm::kInOrder,
              .body =
                  [recorder](const Args& args) {
                    recorder->start_level_monitor(read_monitor_request(args));
                    return Json(nullptr);
                  },
              .lane = "level_monitor"});
  router.add({.name = "stop_level_monitor",
              .arm = Arm::kInOrder,
              .body =
                  [recorder](const Args&) {
                    recorder->stop_level_monitor();
                    return Json(nullptr);
                  },
              .lane = "level_monitor"});
  router.add({.name = "has_audio_output", .arm = Arm::kAsync, .body = [](const Args&) {
                return Json(
                    platform::resolve_default_device(platform::SoundDirection::kOutput).ok());
              }});
  router.add({.name = "list_audio_devices", .arm = Arm::kAsync, .body = [](const Args&) {
                return device_list(platform::SoundDirection::kInput);
              }});
  router.add({.name = "list_output_devices", .arm = Arm::kAsync, .body = [](const Args&) {
                return device_list(platform::SoundDirection::kOutput);
              }});
  // No package identity here: the system keeps no per-application consent, so every device the
  // pages ask about is "unmanaged" and capture without a border is allowed.
  router.add({.name = "open_privacy_settings", .body = [](const Args& args) -> Json {
                const auto page = args.required<std::string>("page");
                if (std::find(kPrivacyPages.begin(), kPrivacyPages.end(), page) ==
                    kPrivacyPages.end()) {
                  throw CommandError{"Unknown privacy page: " + page};
                }
                throw CommandError{std::string(kNoPrivacySettings)};
              }});
}

void register_recorder_shortcut_commands(CommandRouter& router,
                                         std::shared_ptr<recording::RecorderShortcuts> shortcuts) {
  router.add({.name = "set_recorder_shortcuts", .body = [shortcuts](const Args& args) {
                const auto record = read_shortcut(args, "record");
                const auto draw = read_shortcut(args, "draw");
                const auto clear = read_shortcut(args, "clear");
                throw_if(shortcuts->set(record, draw, clear));
                return Json(nullptr);
              }});
  using Slot = recording::RecorderShortcuts::Slot;
  for (const auto& [name, slot] : {std::pair{"recorder_hotkey_available", Slot::kRecord},
                                   std::pair{"draw_hotkey_available", Slot::kDraw},
                                   std::pair{"clear_draw_hotkey_available", Slot::kClear}}) {
    router.add({.name = name, .body = [shortcuts, slot](const Args&) {
                  return Json(shortcuts->available(slot));
                }});
  }
}

}  // namespace lq
