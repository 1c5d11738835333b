#include "platform/jpeg_codec.h"

#include <turbojpeg.h>

#include <memory>

#include "platform/shared_library.h"

namespace lq::platform {
namespace {

// libjpeg-turbo's functions, found in the library by the first picture coded rather than linked:
// linked, it was loaded before main on every start, for camera pictures that most runs never take.
#define LQ_TURBOJPEG_FUNCTIONS(X) \
  X(Compress2)                    \
  X(Decompress2)                  \
  X(DecompressHeader3)            \
  X(Destroy)                      \
  X(Free)                         \
  X(GetErrorCode)                 \
  X(GetErrorStr2)                 \
  X(InitCompress)                 \
  X(InitDecompress)

struct TurboJpegLibrary {
#define LQ_TURBOJPEG_SLOT(name) decltype(&::tj##name) name;
  LQ_TURBOJPEG_FUNCTIONS(LQ_TURBOJPEG_SLOT)
#undef LQ_TURBOJPEG_SLOT
};

// The library, opened once for the process.
const Result<TurboJpegLibrary>& turbojpeg_library() {
#define LQ_TURBOJPEG_BIND(name) library.bind(t.name, "tj" #name),
  static const Result<TurboJpegLibrary> loaded = SharedLibrary::table<TurboJpegLibrary>(
      "libturbojpeg.so.0", [](const SharedLibrary& library, TurboJpegLibrary& t) {
        return SharedLibrary::all({LQ_TURBOJPEG_FUNCTIONS(LQ_TURBOJPEG_BIND)});
      });
#undef LQ_TURBOJPEG_BIND
  return loaded;
}

// Only after `usable_turbojpeg` has said the library is in: the encoder and decoder ask it first.
const TurboJpegLibrary& turbojpeg() {
  return turbojpeg_library().value();
}

Result<void> usable_turbojpeg() {
  return SharedLibrary::opened(turbojpeg_library(), "The JPEG library");
}

struct TjDeleter {
  void operator()(void* handle) const { turbojpeg().Destroy(handle); }
};
using TjHandle = std::unique_ptr<void, TjDeleter>;

struct TjBufferDeleter {
  void operator()(unsigned char* buffer) const { turbojpeg().Free(buffer); }
};

}  // namespace

Result<std::string> encode_bgra_jpeg(const std::uint8_t* pixels, std::uint32_t width,
                                     std::uint32_t height, int quality) {
  if (width == 0 || height == 0 || width > 0x7FFFFFFF / 4 || height > 0x7FFFFFFF) {
    return Failure{"The picture has no size the JPEG encoder takes."};
  }
  if (auto usable = usable_turbojpeg(); !usable) return Failure{usable.error()};
  const TjHandle encoder(turbojpeg().InitCompress());
  if (!encoder) return Failure{"The JPEG encoder could not start."};
  unsigned char* out = nullptr;
  unsigned long size = 0;
  const int failed = turbojpeg().Compress2(
      encoder.get(), pixels, static_cast<int>(width), static_cast<int>(width * 4),
      static_cast<int>(height), TJPF_BGRX, &out, &size, TJSAMP_420, quality, TJFLAG_FASTDCT);
  const std::unique_ptr<unsigned char, TjBufferDeleter> owned(out);
  if (failed != 0) {
    return Failure{std::string("The JPEG encoder failed: ") +
                   turbojpeg().GetErrorStr2(encoder.get())};
  }
  return std::string(reinterpret_cast<const char*>(out), size);
}

Result<BgraImage> decode_jpeg_bgra(std::string_view jpeg) {
  if (auto usable = usable_turbojpeg(); !usable) return Failure{usable.error()};
  const TjHandle decoder(turbojpeg().InitDecompress());
  if (!decoder) return Failure{"The JPEG decoder could not start."};
  const auto* data = reinterpret_cast<const unsigned char*>(jpeg.data());
  int width = 0, height = 0, subsampling = 0, colorspace = 0;
  if (turbojpeg().DecompressHeader3(decoder.get(), data, static_cast<unsigned long>(jpeg.size()),
                                    &width, &height, &subsampling, &colorspace) != 0) {
    return Failure{std::string("The JPEG decoder failed: ") +
                   turbojpeg().GetErrorStr2(decoder.get())};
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
  if (turbojpeg().Decompress2(decoder.get(), data, static_cast<unsigned long>(jpeg.size()),
                              image.pixels.data(), width, width * 4, height, TJPF_BGRA,
                              TJFLAG_FASTDCT) != 0 &&
      turbojpeg().GetErrorCode(decoder.get()) == TJERR_FATAL) {
    return Failure{std::string("The JPEG decoder failed: ") +
                   turbojpeg().GetErrorStr2(decoder.get())};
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
