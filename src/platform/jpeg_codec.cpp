#include "platform/jpeg_codec.h"

#include <turbojpeg.h>

#include <memory>

namespace lq::platform {
namespace {

struct TjDeleter {
  void operator()(void* handle) const { tjDestroy(handle); }
};
using TjHandle = std::unique_ptr<void, TjDeleter>;

struct TjBufferDeleter {
  void operator()(unsigned char* buffer) const { tjFree(buffer); }
};

}  // namespace

Result<std::string> encode_bgra_jpeg(const std::uint8_t* pixels, std::uint32_t width,
                                     std::uint32_t height, int quality) {
  if (width == 0 || height == 0 || width > 0x7FFFFFFF / 4 || height > 0x7FFFFFFF) {
    return Failure{"The picture has no size the JPEG encoder takes."};
  }
  const TjHandle encoder(tjInitCompress());
  if (!encoder) return Failure{"The JPEG encoder could not start."};
  unsigned char* out = nullptr;
  unsigned long size = 0;
  const int failed = tjCompress2(encoder.get(), pixels, static_cast<int>(width),
                                 static_cast<int>(width * 4), static_cast<int>(height), TJPF_BGRX,
                                 &out, &size, TJSAMP_420, quality, TJFLAG_FASTDCT);
  const std::unique_ptr<unsigned char, TjBufferDeleter> owned(out);
  if (failed != 0) {
    return Failure{std::string("The JPEG encoder failed: ") + tjGetErrorStr2(encoder.get())};
  }
  return std::string(reinterpret_cast<const char*>(out), size);
}

Result<BgraImage> decode_jpeg_bgra(std::string_view jpeg) {
  const TjHandle decoder(tjInitDecompress());
  if (!decoder) return Failure{"The JPEG decoder could not start."};
  const auto* data = reinterpret_cast<const unsigned char*>(jpeg.data());
  int width = 0, height = 0, subsampling = 0, colorspace = 0;
  if (tjDecompressHeader3(decoder.get(), data, static_cast<unsigned long>(jpeg.size()), &width,
                          &height, &subsampling, &colorspace) != 0) {
    return Failure{std::string("The JPEG decoder failed: ") + tjGetErrorStr2(decoder.get())};
  }
  if (width <= 0 || height <= 0) return Failure{"The JPEG has no picture."};
  // The header is the sender's word: a picture this large is refused before anything is
  // allocated for it.
  const auto w = static_cast<std::uint64_t>(width);
  const auto h = static_cast<std::uint64_t>(height);
  if (w > kJpegMaxSide || h > kJpegMaxSide || w * h * 4 > kJpegMaxPixelBytes) {
    return Failure{"The JPEG names a picture of " + std::to_string(w) + " x " + std::to_string(h) +
                   ", larger than a camera picture can be."};
  }
  BgraImage image;
  image.width = static_cast<std::uint32_t>(w);
  image.height = static_cast<std::uint32_t>(h);
  image.pixels.assign(w * h * 4, 0);
  if (tjDecompress2(decoder.get(), data, static_cast<unsigned long>(jpeg.size()),
                    image.pixels.data(), width, width * 4, height, TJPF_BGRA,
                    TJFLAG_FASTDCT) != 0 &&
      tjGetErrorCode(decoder.get()) == TJERR_FATAL) {
    return Failure{std::string("The JPEG decoder failed: ") + tjGetErrorStr2(decoder.get())};
  }
  for (std::size_t i = 3; i < image.pixels.size(); i += 4) image.pixels[i] = 255;
  return image;
}

BgraImage scale_bgra(const BgraImage& image, std::uint32_t width, std::uint32_t height) {
  BgraImage out;
  out.width = width;
  out.height = height;
  out.pixels.resize(static_cast<std::size_t>(width) * height * 4);
  // Each target pixel averages the source pixels its area covers (at least one), which keeps a
  // downscale free of the aliasing of a point sample.
  for (std::uint32_t y = 0; y < height; ++y) {
    const std::uint64_t y0 = static_cast<std::uint64_t>(y) * image.height / height;
    std::uint64_t y1 = static_cast<std::uint64_t>(y + 1) * image.height / height;
    if (y1 <= y0) y1 = y0 + 1;
    for (std::uint32_t x = 0; x < width; ++x) {
      const std::uint64_t x0 = static_cast<std::uint64_t>(x) * image.width / width;
      std::uint64_t x1 = static_cast<std::uint64_t>(x + 1) * image.width / width;
      if (x1 <= x0) x1 = x0 + 1;
      std::uint64_t sum[3] = {0, 0, 0};
      for (std::uint64_t sy = y0; sy < y1; ++sy) {
        const std::uint8_t* row = image.pixels.data() + sy * image.width * 4;
        for (std::uint64_t sx = x0; sx < x1; ++sx) {
          for (int c = 0; c < 3; ++c) sum[c] += row[sx * 4 + c];
        }
      }
      const std::uint64_t count = (y1 - y0) * (x1 - x0);
      std::uint8_t* target = out.pixels.data() + (static_cast<std::size_t>(y) * width + x) * 4;
      for (int c = 0; c < 3; ++c) target[c] = static_cast<std::uint8_t>(sum[c] / count);
      target[3] = 255;
    }
  }
  return out;
}

}  // namespace lq::platform
