#include "span_stream.h"

#include <algorithm>
#include <cmath>
#include <system_error>

#include "wav_span.h"

namespace lq::worker {
namespace {

// Samples read from the file at a time: whole blocks, so the stream's blocks stay where one pass
// over the file puts them.
constexpr std::uint64_t kReadSamples = 64 * Recogniser::kBlockSamples;
// How far past a span's end a voiced stretch is followed before it is ended there; talk without
// a pause this long is rare, and a span's words are not held back for longer.
constexpr std::uint64_t kLongestReadOn = 30 * kRecogniserRate;

// The file as it is now: a file written anew under the same name starts a new stream.
std::string file_identity(const std::filesystem::path& path) {
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  const auto changed = std::filesystem::last_write_time(path, error);
  return path.string() + '\n' + std::to_string(size) + '\n' +
         std::to_string(changed.time_since_epoch().count());
}

// Beyond any file's length: reads stop at the file's end.
std::uint64_t sample_number(double position) {
  return static_cast<std::uint64_t>(std::clamp(position, 0.0, 1e18));
}

}  // namespace

std::variant<std::vector<RecognisedWord>, std::string> SpanStream::transcribe(
    Recogniser& recogniser, const std::filesystem::path& path, double start, double end) {
  const std::uint64_t first = sample_number(std::floor(start * kRecogniserRate));
  const std::uint64_t last = sample_number(std::ceil(end * kRecogniserRate));
  const std::string file = file_identity(path);
  const bool continues = stream_ && stream_->file == file && first >= stream_->kept_from &&
                         first <= stream_->origin + stream_->decoded;
  if (!continues) {
    recogniser.start_stream();
    stream_ = Stream{file, first, 0, first, false, {}};
  }
  // A failure part way leaves the stream unknown: the next span starts a new one.
  Stream stream = std::move(*stream_);
  stream_.reset();
  const double origin_sec = static_cast<double>(stream.origin) / kRecogniserRate;
  const auto keep = [&](std::vector<RecognisedWord> heard) {
    for (auto& word : heard) {
      word.start += origin_sec;
      word.end += origin_sec;
      // A word's last frame may reach into the frames the next utterance starts with.
      if (!stream.words.empty()) word.start = std::max(word.start, stream.words.back().end);
      if (word.end > word.start) stream.words.push_back(std::move(word));
    }
  };
  while (!stream.at_end) {
    const std::uint64_t at = stream.origin + stream.decoded;
    const bool covered = at >= last;
    if (covered && !recogniser.in_utterance()) break;
    if (covered && at >= last + kLongestReadOn) {
      keep(recogniser.finish_utterance());
      break;
    }
    auto read = read_wav_samples(path, at, at + kReadSamples);
    if (auto* error = std::get_if<std::string>(&read)) return std::move(*error);
    const auto& samples = std::get<WavSpan>(read).samples;
    keep(recogniser.feed(samples));
    stream.decoded += samples.size();
    if (samples.size() < kReadSamples) {
      // What is still voiced at the file's end is its last utterance.
      keep(recogniser.finish_utterance());
      stream.at_end = true;
    }
  }

  // Words that ended before this span are not asked for again: spans come in order.
  stream.kept_from = first;
  const double from = static_cast<double>(first) / kRecogniserRate;
  const double to = static_cast<double>(last) / kRecogniserRate;
  std::erase_if(stream.words, [&](const RecognisedWord& word) { return word.end <= from; });
  std::vector<RecognisedWord> words;
  for (const auto& word : stream.words) {
    if (word.start >= to) break;
    // The span's first sample may lie a fraction of a sample before `start`.
    RecognisedWord out{word.text, std::max(word.start - start, 0.0),
                       std::min(word.end, to) - start};
    if (out.end > out.start) words.push_back(std::move(out));
  }
  stream_ = std::move(stream);
  return words;
}

}  // namespace lq::worker
