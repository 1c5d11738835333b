// The camera commands: the camera list, the capture the pages choose, the pages' frame
// subscriptions, and the screen-and-camera recording start.
#pragma once

#include <memory>
#include <optional>

#include "camera/camera_capture.h"
#include "commands/command_dispatch.h"
#include "recording/camera_card.h"
#include "recording/recorder.h"

namespace lq {

// The argument `key` as a camera request ("id", "name", "width", "height", "fps"); null or absent
// is none; other keys are ignored.
std::optional<camera::CaptureRequest> parse_capture_request(const Args& args, std::string_view key);

// The argument "update" of "update_camera_overlay" as the card's settings: "show", "width" and
// "height" are required; "cornerRadius" (8), "captured" (true), "mirror", "live" (false) and
// "shape"
// ("rectangle", "square" or "circle") have defaults; "hmonitor", "note", "dark" and "crop" (all
// four edges required) may be null. A value of another type fails; keys not listed are ignored.
recording::CameraOverlaySettings read_overlay_update(const Args& args);

void register_camera_commands(CommandRouter& router, std::shared_ptr<camera::CameraCapture> camera,
                              std::shared_ptr<recording::Recorder> recorder);

}  // namespace lq
