// JPEG pictures of the camera: BGRA pixels in, a JPEG file out, and back. The decoder reads
// untrusted streams (a recording's preview, a camera's MJPEG), so it refuses a header that names a
// picture larger than it will ever allocate.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "result.h"

namespace lq::platform {

// The largest picture the decoder allocates: 4096 x 4096, and 64 MiB of BGRA pixels.
inline constexpr std::uint32_t kJpegMaxSide = 4096;
inline constexpr std::uint64_t kJpegMaxPixelBytes = 64ull << 20;

struct BgraImage {
  std::vector<std::uint8_t> pixels;  // width x height x 4, rows top-down, alpha 255
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// A baseline JPEG of `pixels` (BGRA, stride width x 4; the fourth byte is ignored), 4:2:0, at
// `quality` (1 to 100).
Result<std::string> encode_bgra_jpeg(const std::uint8_t* pixels, std::uint32_t width,
                                     std::uint32_t height, int quality);
// The picture of a JPEG file, its alpha 255; the reason when the bytes are not a JPEG the
// decoder takes, or name a picture over the limits above.
Result<BgraImage> decode_jpeg_bgra(std::string_view jpeg);

// `image` scaled to `width` x `height` with an area filter; both sizes non-zero.
BgraImage scale_bgra(const BgraImage& image, std::uint32_t width, std::uint32_t height);

}  // namespace lq::platform
