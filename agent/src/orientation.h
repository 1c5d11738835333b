// The shared rules around a clip's orientation: the shape of a picture, the saved check of a clip
// (counted only while the file keeps the size it was checked at) and the clips whose shape looks
// out of line with the folder or with the clips filmed just before and after them. Pure.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "json_text.h"

namespace lq::agent {

// "portrait" (w < h), "landscape" (w > h) or "square".
std::string shape_of(std::uint64_t width, std::uint64_t height);

struct OrientationCheck {
  std::string shape;
  std::int64_t turn_clockwise = 0;
};
// The entry's "orientationCheck" when its "sizeBytes" equals the file's current size.
std::optional<OrientationCheck> clip_orientation_check(const Json& entry, std::uint64_t size);

struct ClipShapeFacts {
  std::optional<double> capture_seconds;
  std::string file;
  std::uint64_t size_bytes = 0;
  std::uint64_t width = 0;
  std::uint64_t height = 0;
};
// File name to the reason its shape is suspect, in name order.
std::map<std::string, std::string> orientation_suspects(const std::vector<ClipShapeFacts>& clips);

}  // namespace lq::agent
