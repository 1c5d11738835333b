#include "commands/camera_commands.h"

#include <string>

#include "commands/recording_commands.h"

namespace lq {
namespace {

std::uint32_t u32_member(const Args& args, std::string_view key, const Json& value,
                         const char* member) {
  const auto it = value.find(member);
  if (it == value.end()) args.invalid(key, std::string("missing field `") + member + "`");
  if (!it->is_number() || !detail::check_number<std::uint32_t>(*it)) {
    args.invalid(key, std::string("`") + member + "` must be an unsigned 32-bit number");
  }
  return it->get<std::uint32_t>();
}

std::string text_member(const Args& args, std::string_view key, const Json& value,
                        const char* member) {
  const auto it = value.find(member);
  if (it == value.end()) args.invalid(key, std::string("missing field `") + member + "`");
  if (!it->is_string()) args.invalid(key, std::string("`") + member + "` must be a string");
  return it->get<std::string>();
}

// The id the page gave its channel, which is the subscription's id.
std::uint32_t channel_id(const Args& args, std::string_view key) {
  const Json value = args.required<Json>(key);
  const auto id = value.is_object() ? value.find("__lqChannel") : value.end();
  if (id == value.end() || !id->is_number_integer() || !detail::check_number<std::uint32_t>(*id)) {
    args.invalid(key, "expected a channel");
  }
  return id->get<std::uint32_t>();
}

}  // namespace

std::optional<camera::CaptureRequest> parse_capture_request(const Args& args,
                                                            std::string_view key) {
  const auto value = args.optional<Json>(key);
  if (!value) return std::nullopt;
  if (!value->is_object()) {
    args.invalid(key, std::string("expected a map, but is ") + value->type_name());
  }
  return camera::CaptureRequest{.id = text_member(args, key, *value, "id"),
                                .name = text_member(args, key, *value, "name"),
                                .width = u32_member(args, key, *value, "width"),
                                .height = u32_member(args, key, *value, "height"),
                                .fps = u32_member(args, key, *value, "fps")};
}

void register_camera_commands(CommandRouter& router, std::shared_ptr<camera::CameraCapture> camera,
                              std::shared_ptr<recording::Recorder> recorder) {
  router.add({.name = "list_cameras", .arm = Arm::kAsync, .body = [](const Args&) {
                return camera::list_cameras();
              }});
  router.add({.name = "set_camera_capture", .arm = Arm::kAsync, .body = [camera](const Args& args) {
                return Json(camera->set_camera_capture(parse_capture_request(args, "camera")));
              }});
  router.add({.name = "subscribe_camera_frames", .body = [camera](const Args& args) {
                const std::uint32_t id = channel_id(args, "onFrame");
                auto channel = args.channel("onFrame");
                if (!channel) args.invalid("onFrame", "expected a channel");
                camera->subscribers()->add(id, [channel](std::string_view jpeg) {
                  if (channel->closed()) return false;
                  channel->send_bytes(jpeg);
                  return true;
                });
                return Json(id);
              }});
  router.add({.name = "unsubscribe_camera_frames", .body = [camera](const Args& args) {
                camera->subscribers()->remove(args.required<std::uint32_t>("id"));
                return Json(nullptr);
              }});
  router.add(
      {.name = "start_dual_recording", .arm = Arm::kAsync, .body = [recorder](const Args& args) {
         const Json request = args.required<Json>("request");
         if (!request.is_object()) {
           args.invalid("request", std::string("expected a map, but is ") + request.type_name());
         }
         recording::DualStartRequest dual;
         for (const auto& [key, take] :
              {std::pair{"screen", &dual.screen}, std::pair{"camera", &dual.camera}}) {
           const auto it = request.find(key);
           if (it == request.end())
             args.invalid("request", std::string("missing field `") + key + "`");
           *take = read_start_request(args, *it);
         }
         throw_if(recorder->start_dual_recording(std::move(dual), args.window_label()));
         return Json(nullptr);
       }});
}

}  // namespace lq
