// Our worker behind the core's session: a sentence spoken by espeak-ng comes back as timed words.
#include <cstdlib>

#include "speech/span_transcription.h"
#include "speech/worker_sessions.h"
#include "speech_fixture.h"

namespace lq::speech {
namespace {

class RealWorker : public test::SpeechFixture {
 protected:
  void SetUp() override {
    use_worker(LQ_SPEECH_WORKER);
    ASSERT_TRUE(install_local_engine(host_, engine_, engine_folder_, pack_files(host_.source)));
  }

  // A 16 kHz mono WAV of `text` in the cache folder.
  std::string speak(const std::string& text) {
    std::filesystem::create_directories(cache_ / "work");
    const auto raw = (root_.path() / "raw.wav").string();
    const auto wav = (cache_ / "work" / "spoken.wav").string();
    const std::string command = "espeak-ng -v en-us+klatt2 -s 130 -w '" + raw + "' '" + text +
                                "' && ffmpeg -loglevel error -y -i '" + raw +
                                "' -af adelay=300,apad=pad_dur=0.3 -ar 16000 -ac 1 '" + wav + "'";
    if (std::system(command.c_str()) != 0) throw std::runtime_error("could not render speech");
    return wav;
  }
};

TEST_F(RealWorker, ASpokenSentenceComesBackAsOrderedTimedWords) {
  const std::string sentence = "please open the project and play the video from the start";
  const auto wav = speak(sentence);
  ASSERT_TRUE(open_worker_session(host_, engine_, engine_folder_, "real"));
  const auto loaded = load_worker_model(host_, engine_, "real");
  ASSERT_TRUE(loaded) << loaded.error();
  const double seconds = 4.0;
  const auto words = transcribe_local_chunk(host_, engine_, {"real", wav, 0, seconds});
  ASSERT_TRUE(words) << words.error();

  double previous = 0;
  std::size_t recognised = 0;
  std::string heard;
  for (const auto& word : words.value()) {
    EXPECT_LT(word["start"].get<double>(), word["end"].get<double>());
    EXPECT_GE(word["start"].get<double>(), previous);
    EXPECT_LE(word["end"].get<double>(), seconds);
    previous = word["end"].get<double>();
    heard += word["text"].get<std::string>() + " ";
  }
  std::istringstream expected(sentence);
  for (std::string word; expected >> word;) {
    if ((" " + heard).find(" " + word + " ") != std::string::npos) ++recognised;
  }
  EXPECT_GE(recognised * 2, 11u) << "heard: " << heard;

  bool transcribing = false;
  for (const auto& [name, payload] : events()) {
    transcribing =
        transcribing || (name == "local-engine-progress" && payload["stage"] == "transcribing" &&
                         payload["sessionId"] == "real");
  }
  EXPECT_TRUE(transcribing);
  close_worker_session(host_, engine_, "real");
}

}  // namespace
}  // namespace lq::speech
