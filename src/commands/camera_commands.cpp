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

// A key that may be left out but not given as null.
template <typename T>
T defaulted(const Args& fields, const Json& object, std::string_view key, T fallback) {
  const auto it = object.find(std::string(key));
  if (it != object.end() && it->is_null()) fields.invalid(key, "null is not allowed here");
  return fields.optional<T>(key).value_or(fallback);
}

recording::OverlayShape overlay_shape(const Args& fields, const Json& object) {
  const auto name = defaulted<std::string>(fields, object, "shape", "rectangle");
  if (name == "rectangle") return recording::OverlayShape::kRectangle;
  if (name == "square") return recording::OverlayShape::kSquare;
  if (name == "circle") return recording::OverlayShape::kCircle;
  fields.invalid("shape", "unknown variant `" + name +
                              "`, expected one of `rectangle`, `square`, "
                              "`circle`");
}

std::optional<recording::CardCrop> overlay_crop(const Args& fields) {
  const auto crop = fields.optional<Json>("crop");
  if (!crop) return std::nullopt;
  if (!crop->is_object()) {
    fields.invalid("crop", std::string("expected a map, but is ") + crop->type_name());
  }
  const auto edge = [&](const char* member) {
    const auto it = crop->find(member);
    if (it == crop->end()) fields.invalid("crop", std::string("missing field `") + member + "`");
    if (!it->is_number()) fields.invalid("crop", std::string("`") + member + "` must be a number");
    return it->get<double>();
  };
  return recording::CardCrop{
      .left = edge("left"), .top = edge("top"), .width = edge("width"), .height = edge("height")};
}

}  // namespace

recording::CameraOverlaySettings read_overlay_update(const Args& args) {
  const Json update = args.required<Json>("update");
  if (!update.is_object()) {
    args.invalid("update", std::string("expected a map, but is ") + update.type_name());
  }
  const Invocation inner{.command = args.command(), .args = update};
  const Args fields(inner);
  return {.crop = overlay_crop(fields),
          .hmonitor = fields.optional<std::string>("hmonitor"),
          .note = fields.optional<std::string>("note"),
          .width = fields.required<double>("width"),
          .height = fields.required<double>("height"),
          .corner_radius = defaulted<double>(fields, update, "cornerRadius", 8),
          .show = fields.required<bool>("show"),
          .mirror = defaulted<bool>(fields, update, "mirror", false),
          .live = defaulted<bool>(fields, update, "live", false),
          .captured = defaulted<bool>(fields, update, "captured", true),
          .dark = fields.optional<bool>("dark"),
          .shape = overlay_shape(fields, update)};
}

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
  router.add(
      {.name = "set_camera_capture", .arm = Arm::kInOrder, .body = [camera](const Args& args) {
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
