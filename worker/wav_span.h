// One span of a prepared WAV file as the recogniser hears it: 16 kHz, mono, 16-bit samples. The
// application prepares its audio in exactly that form, so only 16 kHz mono files are read (16-bit
// or 32-bit integer or 32-bit float PCM); anything else is refused with a sentence rather than
// trusted, because a header's rate and sizes come from the file.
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
// Only a regular file is read, and opening it never waits (a FIFO under the name cannot hold the
// worker); no more is held than the file holds.
std::variant<WavSpan, std::string> read_wav_span(const std::filesystem::path& path, double start,
                                                 double end);
// The same by sample numbers: from `first_sample` up to, not including, `end_sample`.
std::variant<WavSpan, std::string> read_wav_samples(const std::filesystem::path& path,
                                                    std::uint64_t first_sample,
                                                    std::uint64_t end_sample);

}  // namespace lq::worker
