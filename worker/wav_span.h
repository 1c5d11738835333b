// One span of a WAV file as the recogniser hears it: 16 kHz, mono, 16-bit samples. Files of other
// rates or channel counts are mixed down and resampled; 16-bit and 32-bit integer and 32-bit float
// PCM are read.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <variant>
#include <vector>

namespace lq::worker {

inline constexpr int kRecogniserRate = 16000;

struct WavSpan {
  std::vector<std::int16_t> samples;
};

// The samples from `start` to `end` seconds (the span is cut at the file's end), or a sentence.
std::variant<WavSpan, std::string> read_wav_span(const std::filesystem::path& path, double start,
                                                 double end);

}  // namespace lq::worker
