#include "commands/capture_source_commands.h"

#include "platform/displays.h"
#include "recording/capture_sources.h"

namespace lq {

void register_capture_source_commands(CommandRouter& router) {
  router.add({.name = "list_displays", .arm = Arm::kAsync, .body = [](const Args&) -> Json {
                return recording::display_list(platform::enumerate_displays());
              }});
  router.add({.name = "recording_access", .arm = Arm::kAsync, .body = [](const Args& args) {
                const bool microphone = args.required<bool>("microphone");
                const bool camera = args.required<bool>("camera");
                args.required<bool>("request");
                return recording::recording_access(microphone, camera);
              }});
  router.add({.name = "screen_border_access", .arm = Arm::kAsync, .body = [](const Args& args) {
                args.optional<bool>("request");
                return Json(recording::kBorderAccessAllowed);
              }});
}

}  // namespace lq
