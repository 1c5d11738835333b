// Which of a camera's modes to use: the one the camera list recommends to the pages, and the one
// a capture opens for the size and rate a page asked for.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/cameras.h"

namespace lq::camera {

// Lower is preferred: NV12, YUY2, any other format, MJPG.
int format_rank(platform::CameraPixelFormat format);

// The largest mode of at most 1920 x 1080 at 24 to 30 fps (on equal area the faster, on a full tie
// the later one); else the same among 1 to 30 fps; else the first mode. None without modes.
std::optional<platform::CameraMode> recommended_mode(
    const std::vector<platform::CameraMode>& modes);

// The mode for a request of width x height at fps: exactly that, by format rank; else that size
// at the nearest rate; else the nearest pixel count, then rate, then rank. None without modes.
std::optional<platform::CameraMode> choose_capture_mode(
    const std::vector<platform::CameraMode>& modes, std::uint32_t width, std::uint32_t height,
    std::uint32_t fps);

}  // namespace lq::camera
