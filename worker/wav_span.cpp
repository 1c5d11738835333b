#include "wav_span.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>

namespace lq::worker {
namespace {

constexpr std::uint16_t kFormatPcm = 1;
constexpr std::uint16_t kFormatFloat = 3;
constexpr std::uint16_t kFormatExtensible = 0xFFFE;

std::uint32_t le32(const char* p) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(p[i]);
  return v;
}
std::uint16_t le16(const char* p) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(p[0]) |
                                    (static_cast<unsigned char>(p[1]) << 8));
}

struct Format {
  std::uint16_t tag = 0;
  std::uint16_t channels = 0;
  std::uint32_t rate = 0;
  std::uint16_t bits = 0;
};

// One sample of one channel as a value from -1 to 1.
double sample_at(const char* p, const Format& format) {
  if (format.tag == kFormatFloat) {
    float f = 0;
    std::memcpy(&f, p, sizeof f);
    return std::isfinite(f) ? std::clamp(static_cast<double>(f), -1.0, 1.0) : 0.0;
  }
  if (format.bits == 16) return static_cast<std::int16_t>(le16(p)) / 32768.0;
  return static_cast<std::int32_t>(le32(p)) / 2147483648.0;
}

}  // namespace

std::variant<WavSpan, std::string> read_wav_span(const std::filesystem::path& path, double start,
                                                 double end) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::string("could not open the audio file");
  char header[12];
  if (!in.read(header, 12) || std::memcmp(header, "RIFF", 4) != 0 ||
      std::memcmp(header + 8, "WAVE", 4) != 0) {
    return std::string("the audio file is not a WAV file");
  }
  Format format;
  bool have_format = false;
  for (;;) {
    char chunk[8];
    if (!in.read(chunk, 8)) return std::string("the WAV file has no audio data");
    const std::uint32_t size = le32(chunk + 4);
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      std::string body(size, '\0');
      if (size < 16 || !in.read(body.data(), size)) return std::string("the WAV format is damaged");
      format = {le16(body.data()), le16(body.data() + 2), le32(body.data() + 4),
                le16(body.data() + 14)};
      if (format.tag == kFormatExtensible && size >= 26) format.tag = le16(body.data() + 24);
      have_format = true;
      if (size % 2 == 1) in.ignore(1);
      continue;
    }
    if (std::memcmp(chunk, "data", 4) != 0) {
      in.ignore(static_cast<std::streamsize>(size) + size % 2);
      continue;
    }
    const bool readable = have_format && format.channels > 0 && format.rate > 0 &&
                          ((format.tag == kFormatPcm && (format.bits == 16 || format.bits == 32)) ||
                           (format.tag == kFormatFloat && format.bits == 32));
    if (!readable) return std::string("the WAV file is not 16-bit, 32-bit or float PCM");
    const std::size_t frame_bytes = format.channels * (format.bits / 8u);
    const std::uint64_t frames = size / frame_bytes;
    const auto first = std::min<std::uint64_t>(
        frames, static_cast<std::uint64_t>(std::max(0.0, std::floor(start * format.rate))));
    const auto last = std::min<std::uint64_t>(
        frames, static_cast<std::uint64_t>(std::max(0.0, std::ceil(end * format.rate))));
    std::string bytes((last - first) * frame_bytes, '\0');
    in.seekg(static_cast<std::streamoff>(first * frame_bytes), std::ios::cur);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    const std::uint64_t got = static_cast<std::uint64_t>(in.gcount()) / frame_bytes;

    std::vector<double> mono(got);
    for (std::uint64_t f = 0; f < got; ++f) {
      double sum = 0;
      for (std::uint16_t c = 0; c < format.channels; ++c) {
        sum += sample_at(bytes.data() + f * frame_bytes + c * (format.bits / 8u), format);
      }
      mono[f] = sum / format.channels;
    }
    WavSpan span;
    const double step = static_cast<double>(format.rate) / kRecogniserRate;
    const auto count = static_cast<std::uint64_t>(std::floor(got / step));
    span.samples.reserve(count);
    for (std::uint64_t i = 0; i < count; ++i) {
      // Linear interpolation is enough for speech that the recogniser hears below 8 kHz.
      const double at = i * step;
      const auto j = static_cast<std::uint64_t>(at);
      const double next = j + 1 < got ? mono[j + 1] : mono[j];
      const double value = mono[j] + (next - mono[j]) * (at - j);
      span.samples.push_back(static_cast<std::int16_t>(std::lround(value * 32767.0)));
    }
    return span;
  }
}

}  // namespace lq::worker
