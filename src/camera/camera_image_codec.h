// The JPEG pictures that go to the pages' live previews, and the decoding of the JPEG pictures a
// take's encoder sends back.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "camera/camera_picture.h"
#include "result.h"

namespace lq::camera {

// At most 960 wide, both sides even and at least 2, the height in proportion (rounded).
std::pair<std::uint32_t, std::uint32_t> jpeg_target_size(std::uint32_t width, std::uint32_t height);

// The picture as a JPEG of jpeg_target_size at quality 85; a failure for a picture whose byte
// count is not width x height x 4 or that has a zero side.
Result<std::string> encode_camera_jpeg(const CameraPicture& picture);

// "The JPEG decoder failed: " and the reason when the bytes give no picture.
Result<CameraPicture> decode_camera_jpeg(std::string_view jpeg);

}  // namespace lq::camera
