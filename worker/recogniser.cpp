#include "recogniser.h"

#include <pocketsphinx.h>

#include <algorithm>
#include <array>
#include <stdexcept>

namespace lq::worker {
namespace {

// The acoustic model's files, read from the folder itself, beside the language model and the
// pronunciation dictionary.
constexpr std::array<const char*, 7> kAcousticFiles = {
    "feat.params", "mdef", "means", "noisedict", "sendump", "transition_matrices", "variances"};
constexpr const char* kLanguageModel = "en-us.lm.bin";
constexpr const char* kDictionary = "cmudict-en-us.dict";

// "read(2)" is the dictionary's second pronunciation of "read": the word is the part before it.
std::string spoken_word(std::string word) {
  if (const auto open = word.find('('); open != std::string::npos && word.ends_with(')')) {
    word.erase(open);
  }
  return word;
}

bool is_filler(const std::string& word) {
  return word.empty() || word.front() == '<' || word.front() == '[';
}

}  // namespace

struct Recogniser::Decoder {
  cmd_ln_t* config = nullptr;
  ps_decoder_t* decoder = nullptr;
  ~Decoder() {
    if (decoder != nullptr) ps_free(decoder);
    if (config != nullptr) cmd_ln_free_r(config);
  }
};

Recogniser::Recogniser(const std::filesystem::path& model_folder)
    : decoder_(std::make_unique<Decoder>()) {
  std::vector<std::filesystem::path> needed;
  for (const char* name : kAcousticFiles) needed.push_back(model_folder / name);
  needed.push_back(model_folder / kLanguageModel);
  needed.push_back(model_folder / kDictionary);
  for (const auto& file : needed) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error)) {
      throw std::runtime_error("model file missing: " + file.filename().string());
    }
  }
  const std::string hmm = model_folder.string();
  const std::string lm = (model_folder / kLanguageModel).string();
  const std::string dict = (model_folder / kDictionary).string();
  decoder_->config = cmd_ln_init(nullptr, ps_args(), 1, "-hmm", hmm.c_str(), "-lm", lm.c_str(),
                                 "-dict", dict.c_str(), "-logfn", "/dev/null", nullptr);
  if (decoder_->config == nullptr) throw std::runtime_error("the recogniser refused its settings");
  decoder_->decoder = ps_init(decoder_->config);
  if (decoder_->decoder == nullptr) throw std::runtime_error(std::string(kModelLoadFailure));
}

Recogniser::~Recogniser() = default;

void Recogniser::take_words(std::vector<RecognisedWord>& words) {
  ps_decoder_t* ps = decoder_->decoder;
  const double frame_rate = cmd_ln_int32_r(decoder_->config, "-frate");
  const double duration = static_cast<double>(stream_samples_) / 16000.0;
  for (ps_seg_t* seg = ps_seg_iter(ps); seg != nullptr; seg = ps_seg_next(seg)) {
    const std::string word = spoken_word(ps_seg_word(seg));
    if (is_filler(word)) continue;
    int first = 0;
    int last = 0;
    ps_seg_frames(seg, &first, &last);
    RecognisedWord out{word, first / frame_rate, std::min(duration, (last + 1) / frame_rate)};
    if (!words.empty()) out.start = std::max(out.start, words.back().end);
    if (out.end <= out.start) continue;
    words.push_back(std::move(out));
  }
}

// The frame numbers count from the stream's start, the silences that the decoder drops between
// utterances included, so they are the times at which words are heard. Each voiced stretch is an
// utterance of its own, the way the recogniser's own command-line tool decodes a file; one
// utterance for a long stretch of sound loses words after long pauses.
void Recogniser::start_stream() {
  ps_decoder_t* ps = decoder_->decoder;
  if (utterance_open_) ps_end_utt(ps);
  utterance_open_ = false;
  in_utterance_ = false;
  stream_samples_ = 0;
  if (ps_start_stream(ps) < 0 || ps_start_utt(ps) < 0) {
    throw std::runtime_error("the recogniser could not start");
  }
  utterance_open_ = true;
}

std::vector<RecognisedWord> Recogniser::feed(std::span<const std::int16_t> samples) {
  ps_decoder_t* ps = decoder_->decoder;
  std::vector<RecognisedWord> words;
  for (std::size_t at = 0; at < samples.size(); at += kBlockSamples) {
    const auto block = samples.subspan(at, std::min(kBlockSamples, samples.size() - at));
    if (ps_process_raw(ps, block.data(), block.size(), 0, 0) < 0) {
      throw std::runtime_error("the recogniser could not read the audio");
    }
    stream_samples_ += block.size();
    const bool speech = ps_get_in_speech(ps) != 0;
    if (speech) in_utterance_ = true;
    if (speech || !in_utterance_) continue;
    if (ps_end_utt(ps) < 0) throw std::runtime_error("the recogniser could not finish");
    take_words(words);
    if (ps_start_utt(ps) < 0) throw std::runtime_error("the recogniser could not start");
    in_utterance_ = false;
  }
  return words;
}

std::vector<RecognisedWord> Recogniser::finish_utterance() {
  ps_decoder_t* ps = decoder_->decoder;
  std::vector<RecognisedWord> words;
  if (ps_end_utt(ps) < 0) throw std::runtime_error("the recogniser could not finish");
  take_words(words);
  if (ps_start_utt(ps) < 0) throw std::runtime_error("the recogniser could not start");
  in_utterance_ = false;
  return words;
}

}  // namespace lq::worker
