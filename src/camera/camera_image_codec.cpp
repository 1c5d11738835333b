#include "camera/camera_image_codec.h"

#include <algorithm>

namespace lq::camera {
namespace {

constexpr std::uint32_t kMaxJpegWidth = 960;
constexpr int kJpegQuality = 85;

std::uint32_t even_at_least_two(std::uint64_t value) {
  value &= ~std::uint64_t{1};
  return value < 3 ? 2 : static_cast<std::uint32_t>(std::min<std::uint64_t>(value, 0xFFFFFFFEu));
}

}  // namespace

std::pair<std::uint32_t, std::uint32_t> jpeg_target_size(std::uint32_t width,
                                                         std::uint32_t height) {
  const std::uint32_t target_width = even_at_least_two(std::min(width, kMaxJpegWidth));
  const std::uint64_t scaled =
      width == 0 ? 0 : (static_cast<std::uint64_t>(target_width) * height + width / 2) / width;
  return {target_width, even_at_least_two(scaled)};
}

Result<std::string> encode_camera_jpeg(const CameraPicture& picture) {
  if (picture.width == 0 || picture.height == 0 ||
      picture.pixels.size() != static_cast<std::uint64_t>(picture.width) * picture.height * 4) {
    return Failure{"The camera picture has no usable size."};
  }
  const auto [width, height] = jpeg_target_size(picture.width, picture.height);
  if (width == picture.width && height == picture.height) {
    return platform::encode_bgra_jpeg(picture.pixels.data(), width, height, kJpegQuality);
  }
  const auto scaled = platform::scale_bgra(picture, width, height);
  return platform::encode_bgra_jpeg(scaled.pixels.data(), width, height, kJpegQuality);
}

Result<CameraPicture> decode_camera_jpeg(std::string_view jpeg) {
  auto decoded = platform::decode_jpeg_bgra(jpeg);
  if (!decoded) {
    const std::string& reason = decoded.error();
    if (reason.rfind("The JPEG decoder failed: ", 0) == 0) return Failure{reason};
    return Failure{"The JPEG decoder failed: " + reason};
  }
  return std::move(decoded).value();
}

}  // namespace lq::camera
