// The speech recogniser behind the worker: pocketsphinx with the English model of the pack, held
// loaded between requests. Words come back with times in seconds from the start of the samples.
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

  // 16 kHz mono samples in, words in spoken order out, timed from the first sample; fillers and
  // silences are left out.
  std::vector<RecognisedWord> recognise(std::span<const std::int16_t> samples);

 private:
  struct Decoder;
  std::unique_ptr<Decoder> decoder_;
};

}  // namespace lq::worker
