// Our worker behind the core's session, on speech of festival's HTS voice whose every word's onset
// is known by construction: each recognised word is heard where it was spoken, after long pauses
// and across a chunk join, spans sent one after another are heard as one pass over the file, and
// as many words are recognised as Debian's pocketsphinx_continuous recognises on the same file.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>

#include "speech/span_transcription.h"
#include "speech/worker_sessions.h"
#include "speech_fixture.h"

namespace lq::speech {
namespace {

struct Word {
  std::string text;
  double start = 0;
  double end = 0;
};

std::vector<Word> words_of(const Json& list, double offset = 0) {
  std::vector<Word> out;
  for (const auto& word : list) {
    out.push_back({word["text"].get<std::string>(), offset + word["start"].get<double>(),
                   offset + word["end"].get<double>()});
  }
  return out;
}

// Runs the shared speech fixture module (tests/e2e/speech_fixtures.mjs) and reads its JSON.
Json run_fixture(const std::string& arguments, const std::filesystem::path& output) {
  const std::string command =
      "'" LQ_NODE "' '" LQ_SPEECH_FIXTURES "' " + arguments + " > '" + output.string() + "'";
  if (std::system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);
  std::ifstream in(output);
  return Json::parse(in);
}

// The pairs (heard index, script index) of the longest run of words the two share in order.
std::vector<std::pair<std::size_t, std::size_t>> align(const std::vector<Word>& heard,
                                                       const std::vector<Word>& script) {
  const std::size_t n = heard.size();
  const std::size_t m = script.size();
  std::vector<std::vector<int>> best(n + 1, std::vector<int>(m + 1, 0));
  for (std::size_t i = n; i-- > 0;) {
    for (std::size_t j = m; j-- > 0;) {
      best[i][j] = heard[i].text == script[j].text ? best[i + 1][j + 1] + 1
                                                   : std::max(best[i + 1][j], best[i][j + 1]);
    }
  }
  std::vector<std::pair<std::size_t, std::size_t>> pairs;
  for (std::size_t i = 0, j = 0; i < n && j < m;) {
    if (heard[i].text == script[j].text) {
      pairs.emplace_back(i++, j++);
    } else if (best[i + 1][j] >= best[i][j + 1]) {
      ++i;
    } else {
      ++j;
    }
  }
  return pairs;
}

std::string listed(const std::vector<Word>& words) {
  std::ostringstream out;
  for (const auto& word : words) out << word.text << "@" << word.start << " ";
  return out.str();
}

class RealWorker : public test::SpeechFixture {
 protected:
  void SetUp() override {
    use_worker(LQ_SPEECH_WORKER);
    ASSERT_TRUE(install_local_engine(host_, engine_, engine_folder_, pack_files(host_.source)));
    ASSERT_TRUE(open_worker_session(host_, engine_, engine_folder_, "real"));
    const auto loaded = load_worker_model(host_, engine_, "real");
    ASSERT_TRUE(loaded) << loaded.error();
  }
  void TearDown() override { close_worker_session(host_, engine_, "real"); }

  // A new worker, which has heard nothing of any file yet.
  void restart_session() {
    close_worker_session(host_, engine_, "real");
    ASSERT_TRUE(open_worker_session(host_, engine_, engine_folder_, "real"));
  }

  // Phrases spoken one by one and joined with the given silences, in the cache folder.
  Json render(const Json& phrases, const Json& silences) {
    std::filesystem::create_directories(cache_ / "work");
    const auto wav = cache_ / "work" / "spoken.wav";
    const std::string spec = Json{{"phrases", phrases}, {"silences", silences}}.dump();
    if (spec.find('\'') != std::string::npos) throw std::runtime_error("no quotes in phrases");
    return run_fixture("render '" + wav.string() + "' '" + spec + "'", root_.path() / "truth.json");
  }

  std::vector<Word> transcribe(const std::string& wav, double start, double end) {
    const auto words = transcribe_local_chunk(host_, engine_, {"real", wav, start, end});
    if (!words) throw std::runtime_error(words.error());
    return words_of(words.value(), start);
  }

  // Every heard word of the script starts within 0.15 s of where it was spoken, and no word at
  // all is placed in a silence between phrases.
  static void expect_true_times(const std::vector<Word>& heard, const Json& truth) {
    const auto script = words_of(truth["words"]);
    for (const auto& [h, s] : align(heard, script)) {
      EXPECT_NEAR(heard[h].start, script[s].start, 0.15)
          << heard[h].text << " of " << listed(heard);
    }
    for (const auto& word : heard) {
      const bool inside =
          std::any_of(truth["phrases"].begin(), truth["phrases"].end(), [&](const Json& phrase) {
            return word.start >= phrase["onset"].get<double>() - 0.15 &&
                   word.start <= phrase["end"].get<double>();
          });
      EXPECT_TRUE(inside) << word.text << " at " << word.start << " is in a silence";
    }
  }

  static double recall(const std::vector<Word>& heard, const Json& truth) {
    const auto script = words_of(truth["words"]);
    return static_cast<double>(align(heard, script).size()) / static_cast<double>(script.size());
  }
};

const Json kPhrases = {"please open the project",
                       "video",
                       "the weather was cold and windy all morning",
                       "camera",
                       "she put the letter on the kitchen table",
                       "music",
                       "we need to record a new voice over for this part",
                       "timeline",
                       "save a copy of the file and send it to me"};
// Before, between and after the phrases: short and 3-second pauses.
const Json kSilences = {0.4, 3.0, 0.3, 2.0, 3.0, 0.6, 1.5, 3.0, 0.8, 0.5};

TEST_F(RealWorker, WordsAreHeardWhereTheyWereSpokenAfterPausesAndAcrossAChunkJoin) {
  const Json truth = render(kPhrases, kSilences);
  const std::string wav = truth["path"];
  const double duration = truth["duration"];

  const auto whole = transcribe(wav, 0, duration);
  double previous = 0;
  for (const auto& word : whole) {
    EXPECT_GE(word.start, previous);
    EXPECT_LT(word.start, word.end);
    previous = word.end;
  }
  expect_true_times(whole, truth);
  EXPECT_GE(recall(whole, truth), 0.85) << listed(whole);

  // Two spans joined as the pages join them: cut through the middle of a sentence, each span
  // padded by a second, each word kept by the span its midpoint falls in.
  const Json& cut_phrase = truth["phrases"][4];
  const double cut = (cut_phrase["onset"].get<double>() + cut_phrase["end"].get<double>()) / 2;
  std::vector<Word> joined;
  for (const auto& word : transcribe(wav, 0, cut + 1)) {
    if ((word.start + word.end) / 2 < cut) joined.push_back(word);
  }
  for (const auto& word : transcribe(wav, cut - 1, duration)) {
    if ((word.start + word.end) / 2 >= cut) joined.push_back(word);
  }
  expect_true_times(joined, truth);
  EXPECT_GE(recall(joined, truth), 0.8) << listed(joined);

  const auto seen = events();
  EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [](const auto& event) {
    return event.first == "local-engine-progress" && event.second["stage"] == "transcribing" &&
           event.second["sessionId"] == "real";
  }));
}

// The spans as the pages send them: cut at `cuts`, each padded by a second, each word kept by the
// span its midpoint falls in.
std::vector<Word> joined_spans(const std::function<std::vector<Word>(double, double)>& transcribe,
                               const std::vector<double>& cuts, double duration) {
  std::vector<Word> joined;
  for (std::size_t i = 0; i <= cuts.size(); ++i) {
    const double from = i == 0 ? 0 : cuts[i - 1];
    const double to = i == cuts.size() ? duration : cuts[i];
    for (const auto& word : transcribe(std::max(0.0, from - 1), std::min(duration, to + 1))) {
      const double middle = (word.start + word.end) / 2;
      if (middle >= from && (middle < to || to == duration)) joined.push_back(word);
    }
  }
  return joined;
}

TEST_F(RealWorker, SpansSentOneAfterAnotherAreHeardAsOnePassOverTheFile) {
  // Short pauses, so that each span's padding reaches into the sentences around its cuts.
  const Json phrases = {"please open the project and play the video from the start",
                        "the weather was cold and windy all morning",
                        "she put the letter on the kitchen table",
                        "we need to record a new voice over for this part",
                        "cut the long pause before the second sentence",
                        "the children walked to school along the river"};
  const Json truth = render(phrases, {0.5, 0.4, 0.7, 0.6, 0.5, 1.2, 0.5});
  const std::string wav = truth["path"];
  const double duration = truth["duration"];
  const auto pause_after = [&](std::size_t phrase) {
    return (truth["phrases"][phrase]["end"].get<double>() +
            truth["phrases"][phrase + 1]["onset"].get<double>()) /
           2;
  };
  const Json& middle_phrase = truth["phrases"][2];
  // Cuts in pauses, as the pages make them, and one through a sentence, as when none is near.
  const std::vector<double> cuts = {
      pause_after(0),
      (middle_phrase["onset"].get<double>() + middle_phrase["end"].get<double>()) / 2,
      pause_after(3)};
  const auto spans = joined_spans(
      [&](double start, double end) { return transcribe(wav, start, end); }, cuts, duration);
  restart_session();
  const auto one_pass = transcribe(wav, 0, duration);

  ASSERT_EQ(spans.size(), one_pass.size())
      << "spans: " << listed(spans) << "\none pass: " << listed(one_pass);
  for (std::size_t i = 0; i < spans.size(); ++i) {
    EXPECT_EQ(spans[i].text, one_pass[i].text) << i;
    EXPECT_NEAR(spans[i].start, one_pass[i].start, 1e-3) << spans[i].text;
    EXPECT_NEAR(spans[i].end, one_pass[i].end, 1e-3) << spans[i].text;
  }
  expect_true_times(spans, truth);
  EXPECT_GE(recall(spans, truth), 0.85) << listed(spans);
}

TEST_F(RealWorker, AnotherFileUnderTheSameNameOrAnEarlierStretchIsHeardAfresh) {
  const Json first =
      render({"please open the project", "the weather was cold and windy"}, {0.5, 1.0, 0.5});
  const std::string wav = first["path"];
  transcribe(wav, 0, 3);
  transcribe(wav, 4, first["duration"]);
  // The start again, after a later stretch: heard anew, where it was spoken.
  const auto again = transcribe(wav, 0, first["duration"]);
  expect_true_times(again, first);
  EXPECT_GE(recall(again, first), 0.8) << listed(again);

  // A new file written where the first was: its own words, not the first file's.
  const Json second = render({"save a copy of the file", "and send it to me"}, {0.5, 1.0, 0.5});
  ASSERT_EQ(second["path"], first["path"]);
  const auto heard = transcribe(wav, 0, second["duration"]);
  expect_true_times(heard, second);
  EXPECT_GE(recall(heard, second), 0.8) << listed(heard);
}

TEST_F(RealWorker, RecognisesAsManyWordsAsTheRecognisersOwnTool) {
  // Single words between pauses are the hard case: no sentence around them to lean on.
  const Json words = {"video",   "project", "open",    "window",   "music",  "camera", "record",
                      "export",  "delete",  "picture", "caption",  "button", "paper",  "garden",
                      "morning", "number",  "letter",  "timeline", "water",  "silence"};
  Json silences = Json::array({0.6});
  for (std::size_t i = 0; i < words.size(); ++i)
    silences.push_back(Json::array({0.3, 1.0, 3.0})[i % 3]);
  const Json truth = render(words, silences);
  const auto ours = transcribe(truth["path"], 0, truth["duration"]);
  const Json tool = run_fixture("continuous '" + truth["path"].get<std::string>() + "'",
                                root_.path() / "continuous.json");
  const double ours_recall = recall(ours, truth);
  const double tool_recall = recall(words_of(tool["words"]), truth);
  EXPECT_GE(ours_recall, tool_recall - 0.02)
      << "ours: " << listed(ours) << "\ntool: " << listed(words_of(tool["words"]));
  expect_true_times(ours, truth);
}

}  // namespace
}  // namespace lq::speech
