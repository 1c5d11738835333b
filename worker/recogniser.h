// The speech recogniser behind the worker: pocketsphinx with the English model of the pack, held
// loaded between requests. It decodes a stream of samples fed piece by piece; words come back
// with times in seconds from the stream's start.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace lq::worker {

// The sentence of a model that the recogniser refuses, or on which it gives up and ends the
// process.
inline constexpr std::string_view kModelLoadFailure =
    "the speech model could not be loaded; its files may be damaged";

struct RecognisedWord {
  std::string text;
  double start = 0;
  double end = 0;
};

class Recogniser {
 public:
  // Loads the model from `model_folder` (the pack's recogniser folder); throws std::runtime_error
  // with a sentence when a file is missing or the recogniser refuses the model. On some damaged
  // files the recogniser's library ends the process itself, from inside this constructor.
  explicit Recogniser(const std::filesystem::path& model_folder);
  ~Recogniser();
  Recogniser(const Recogniser&) = delete;
  Recogniser& operator=(const Recogniser&) = delete;

  // Samples handed to the decoder at a time; its voice detector is read after each block, so the
  // block sets where voiced stretches end (the command-line tool's block size).
  static constexpr std::size_t kBlockSamples = 2048;

  // Starts a stream of 16 kHz mono samples: the words' times count from its first sample.
  void start_stream();
  // Decodes the stream's next samples; each voiced stretch is an utterance of its own. Returns the
  // words of the utterances that ended within them, in spoken order, fillers and silences left
  // out. A stream fed in pieces of whole blocks is cut into utterances as the same samples fed in
  // one piece.
  std::vector<RecognisedWord> feed(std::span<const std::int16_t> samples);
  // Whether a voiced stretch has begun that no silence has ended yet.
  bool in_utterance() const { return in_utterance_; }
  // Ends the utterance in progress (at the end of the sound) and returns its words.
  std::vector<RecognisedWord> finish_utterance();

 private:
  void take_words(std::vector<RecognisedWord>& words);

  struct Decoder;
  std::unique_ptr<Decoder> decoder_;
  bool utterance_open_ = false;  // the decoder has an utterance started
  bool in_utterance_ = false;
  std::uint64_t stream_samples_ = 0;
};

}  // namespace lq::worker
