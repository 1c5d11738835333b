// The shared rules around a clip's orientation: the shape of a picture, its label and canvas, the
// saved check of a clip (counted only while the file keeps the size it was checked at), the
// folder's videos grouped by checked shape, and the clips whose shape looks out of line with the
// folder or with the clips filmed just before and after them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json_text.h"
#include "media/footage_folder.h"
#include "result.h"

namespace lq::agent {

// "portrait" (w < h), "landscape" (w > h) or "square".
std::string shape_of(std::uint64_t width, std::uint64_t height);

// "Vertical" for "portrait", "Square" for "square", "Horizontal" for any other text.
std::string shape_label(std::string_view shape);

struct CanvasSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};
// A new project's canvas for a shape: 1080 x 1080, 1080 x 1920, else 1920 x 1080.
CanvasSize orientation_canvas_size(std::string_view shape);

struct OrientationCheck {
  std::string shape;
  std::int64_t turn_clockwise = 0;
};
// The entry's "orientationCheck" when its "sizeBytes" equals the file's current size.
std::optional<OrientationCheck> clip_orientation_check(const Json& entry, std::uint64_t size);

// The videos of the folder by the shape of their current check, shapes in name order and files in
// the order given; a video without a check that cannot be read is left out. Fails when a readable
// video has no current check, or when no video is left.
Result<std::map<std::string, std::vector<std::string>>> orientation_groups(
    const std::filesystem::path& folder, const Json& analysis,
    const std::vector<FolderVideoFile>& clips);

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
