#include "camera/camera_modes.h"

#include <tuple>

namespace lq::camera {
namespace {

using platform::CameraMode;

std::uint64_t area(const CameraMode& mode) {
  return static_cast<std::uint64_t>(mode.width) * mode.height;
}

std::uint64_t distance(std::uint64_t a, std::uint64_t b) {
  return a > b ? a - b : b - a;
}

// The best mode by `key` (smaller is better) among those `eligible` admits; the first on ties.
template <typename Eligible, typename Key>
std::optional<CameraMode> best(const std::vector<CameraMode>& modes, Eligible eligible, Key key) {
  std::optional<CameraMode> chosen;
  for (const auto& mode : modes) {
    if (!eligible(mode)) continue;
    if (!chosen || key(mode) < key(*chosen)) chosen = mode;
  }
  return chosen;
}

}  // namespace

int format_rank(platform::CameraPixelFormat format) {
  switch (format) {
    case platform::CameraPixelFormat::kNv12:
      return 0;
    case platform::CameraPixelFormat::kYuy2:
      return 1;
    case platform::CameraPixelFormat::kOther:
      return 2;
    case platform::CameraPixelFormat::kMjpg:
      return 3;
  }
  return 2;
}

std::optional<CameraMode> recommended_mode(const std::vector<CameraMode>& modes) {
  for (const std::uint32_t slowest : {24u, 1u}) {
    std::optional<CameraMode> chosen;
    for (const auto& mode : modes) {
      if (mode.width > 1920 || mode.height > 1080 || mode.fps < slowest || mode.fps > 30) continue;
      // ">=" so that of two equal modes the later one wins.
      if (!chosen || std::tuple(area(mode), mode.fps) >= std::tuple(area(*chosen), chosen->fps)) {
        chosen = mode;
      }
    }
    if (chosen) return chosen;
  }
  if (modes.empty()) return std::nullopt;
  return modes.front();
}

std::optional<CameraMode> choose_capture_mode(const std::vector<CameraMode>& modes,
                                              std::uint32_t width, std::uint32_t height,
                                              std::uint32_t fps) {
  const auto same_size = [&](const CameraMode& mode) {
    return mode.width == width && mode.height == height;
  };
  if (auto exact = best(
          modes, [&](const CameraMode& mode) { return same_size(mode) && mode.fps == fps; },
          [](const CameraMode& mode) { return format_rank(mode.format); })) {
    return exact;
  }
  if (auto sized = best(modes, same_size, [&](const CameraMode& mode) {
        return std::tuple(distance(mode.fps, fps), format_rank(mode.format));
      })) {
    return sized;
  }
  if (modes.size() == 1) return modes.front();
  const std::uint64_t wanted = static_cast<std::uint64_t>(width) * height;
  return best(
      modes, [](const CameraMode&) { return true; },
      [&](const CameraMode& mode) {
        return std::tuple(distance(area(mode), wanted), distance(mode.fps, fps),
                          format_rank(mode.format));
      });
}

}  // namespace lq::camera
