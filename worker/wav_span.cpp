#include "wav_span.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "os/files.h"
#include "os_error.h"

namespace lq::worker {
namespace {

constexpr std::uint16_t kFormatPcm = 1;
constexpr std::uint16_t kFormatFloat = 3;
constexpr std::uint16_t kFormatExtensible = 0xFFFE;
// A format chunk is 16 to 40 bytes; anything much larger is not a format chunk.
constexpr std::uint32_t kLargestFormat = 1024;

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

// One sample as a 16-bit value.
std::int16_t sample_at(const char* p, const Format& format) {
  if (format.bits == 16) return static_cast<std::int16_t>(le16(p));
  double value = 0;
  if (format.tag == kFormatFloat) {
    float f = 0;
    std::memcpy(&f, p, sizeof f);
    value = std::isfinite(f) ? std::clamp(static_cast<double>(f), -1.0, 1.0) : 0.0;
  } else {
    value = static_cast<std::int32_t>(le32(p)) / 2147483648.0;
  }
  return static_cast<std::int16_t>(std::lround(value * 32767.0));
}

// Reads from a descriptor at a known position, so that sizes can be checked against what is left.
class Reader {
 public:
  Reader(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
  std::uint64_t left() const { return size_ - position_; }
  // Exactly `count` bytes, or false at the end of the file or on a read error.
  bool read(char* into, std::size_t count) {
    while (count > 0) {
      const auto got = os::read_some(fd_, into, count);
      if (got.error != 0 || got.bytes == 0) return false;
      into += got.bytes;
      count -= got.bytes;
      position_ += got.bytes;
    }
    return true;
  }
  bool skip(std::uint64_t count) {
    if (count > left()) return false;
    position_ += count;
    return os::seek_to(fd_, position_) == 0;
  }

 private:
  int fd_;
  std::uint64_t size_;
  std::uint64_t position_ = 0;
};

std::string format_refusal(const Format& format) {
  return "the audio file is " + std::to_string(format.rate) + " Hz sound in " +
         std::to_string(format.channels) + (format.channels == 1 ? " channel" : " channels") +
         "; the recogniser reads prepared 16 kHz mono WAV files only";
}

}  // namespace

std::variant<WavSpan, std::string> read_wav_samples(const std::filesystem::path& path,
                                                    std::uint64_t first_sample,
                                                    std::uint64_t end_sample) {
  auto opened = os::open_file(path, {.nonblocking = true});
  if (opened.error != 0) return "could not open the audio file: " + os_error_text(opened.error);
  const auto facts = os::open_file_facts(opened.fd.get());
  if (!facts.ok()) return "could not read the audio file: " + os_error_text(facts.error);
  if (!facts.regular) return std::string("the audio file is not a regular file");
  Reader in(opened.fd.get(), facts.size);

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
      if (size < 16 || size > kLargestFormat) return std::string("the WAV format is damaged");
      char body[kLargestFormat];
      if (!in.read(body, size)) return std::string("the WAV format is damaged");
      format = {le16(body), le16(body + 2), le32(body + 4), le16(body + 14)};
      if (format.tag == kFormatExtensible && size >= 26) format.tag = le16(body + 24);
      have_format = true;
      if (size % 2 == 1 && !in.skip(1)) return std::string("the WAV file has no audio data");
      continue;
    }
    if (std::memcmp(chunk, "data", 4) != 0) {
      if (!in.skip(static_cast<std::uint64_t>(size) + size % 2)) {
        return std::string("the WAV file has no audio data");
      }
      continue;
    }
    const bool readable =
        have_format && ((format.tag == kFormatPcm && (format.bits == 16 || format.bits == 32)) ||
                        (format.tag == kFormatFloat && format.bits == 32));
    if (!readable) return std::string("the WAV file is not 16-bit, 32-bit or float PCM");
    if (format.rate != kRecogniserRate || format.channels != 1) return format_refusal(format);

    // A header may claim more data than the file holds (a stream's writer never went back to
    // fill it in): the file's own size bounds what is read.
    const std::size_t sample_bytes = format.bits / 8u;
    const std::uint64_t samples = std::min<std::uint64_t>(size, in.left()) / sample_bytes;
    const std::uint64_t first = std::min(first_sample, samples);
    const std::uint64_t last = std::clamp(end_sample, first, samples);
    if (!in.skip(first * sample_bytes)) return std::string("could not read the audio file");
    std::string bytes((last - first) * sample_bytes, '\0');
    if (!in.read(bytes.data(), bytes.size())) return std::string("could not read the audio file");

    WavSpan span;
    span.samples.resize(last - first);
    for (std::size_t i = 0; i < span.samples.size(); ++i) {
      span.samples[i] = sample_at(bytes.data() + i * sample_bytes, format);
    }
    return span;
  }
}

std::variant<WavSpan, std::string> read_wav_span(const std::filesystem::path& path, double start,
                                                 double end) {
  const auto index = [](double position) {
    // Past any file's length: the read stops at the file's end.
    constexpr double kBeyond = 1e18;
    return static_cast<std::uint64_t>(std::clamp(position, 0.0, kBeyond));
  };
  return read_wav_samples(path, index(std::floor(start * kRecogniserRate)),
                          index(std::ceil(end * kRecogniserRate)));
}

}  // namespace lq::worker
