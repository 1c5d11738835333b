#include <signal.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "speech/pack_install.h"
#include "speech/span_transcription.h"
#include "speech/worker_sessions.h"
#include "speech_fixture.h"

namespace lq::speech {
namespace {

using test::SpeechFixture;

const std::string kReady = Json{
    {"type", "ready"},
    {"protocolVersion", kSpeechWorkerProtocolVersion},
    {"modelVersion",
     kSpeechPackVersion}}.dump();

bool alive(const std::string& pid) {
  return ::kill(std::stoi(pid), 0) == 0;
}

// Waits up to 3 s for the process to be gone (reaped by the session's reaper).
bool ends(const std::string& pid) {
  for (int i = 0; i < 300 && alive(pid); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return !alive(pid);
}

class FakeWorker : public SpeechFixture {
 protected:
  void SetUp() override { use_worker(LQ_FAKE_SPEECH_WORKER); }
  Result<std::string> open(const std::string& id = "s1") {
    return open_worker_session(host_, engine_, engine_folder_, id);
  }
};

TEST_F(FakeWorker, RefusesHandshakesThatAreNotExactlyReadyVersionTwo) {
  const std::string version(kSpeechPackVersion);
  struct Case {
    std::string ready;
    std::string error;
  };
  const std::vector<Case> cases = {
      {R"({"type":"ready","protocolVersion":2.0,"modelVersion":")" + version + "\"}",
       "worker protocol failed: incompatible worker handshake"},
      {R"({"type":"ready","protocolVersion":3,"modelVersion":")" + version + "\"}",
       "worker protocol failed: incompatible worker handshake"},
      {R"({"type":"loaded","protocolVersion":2,"modelVersion":")" + version + "\"}",
       "worker protocol failed: incompatible worker handshake"},
      {"ready", "worker protocol failed: invalid handshake: "},
  };
  for (const auto& c : cases) {
    script({{"ready", c.ready}});
    const auto opened = open();
    ASSERT_FALSE(opened) << c.ready;
    EXPECT_TRUE(opened.error().starts_with(c.error)) << opened.error();
    EXPECT_FALSE(any_worker_session(engine_.sessions));
    EXPECT_TRUE(ends(worker_starts().back())) << "the refused worker was stopped";
  }
}

TEST_F(FakeWorker, AnotherModelVersionMarksTheWorkerOutdatedForEveryLaterOpen) {
  script({{"ready", R"({"type":"ready","protocolVersion":2,"modelVersion":"other"})"}});
  const auto first = open();
  ASSERT_FALSE(first);
  EXPECT_EQ(first.error(), "native localEngine.workerOutdated");
  ASSERT_EQ(statuses().size(), 1u);
  EXPECT_EQ(statuses()[0]["state"], "unavailable");
  EXPECT_EQ(statuses()[0]["detailCode"], "workerOutdated");

  script({{"ready", kReady}});
  const auto second = open("s2");
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error(), "native localEngine.workerOutdated");
  EXPECT_EQ(worker_starts().size(), 1u) << "no process is started for a later open";
}

TEST_F(FakeWorker, AnOverlongLineFailsTheRequestAndEndsTheReader) {
  script({{"ready", kReady}, {"hugeLine", kMaxWorkerLine + 1}});
  true_pack();
  ASSERT_TRUE(open());
  const auto load = load_worker_model(host_, engine_, "s1");
  ASSERT_FALSE(load);
  EXPECT_EQ(load.error(), "worker protocol failed: worker response line too long");
  const auto again = load_worker_model(host_, engine_, "s1");
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(), "worker protocol failed: worker stdout closed");
  close_worker_session(host_, engine_, "s1");
}

TEST_F(FakeWorker, ACloseBeforeTheOpenCancelsThatOpenOnly) {
  script({{"ready", kReady}});
  close_worker_session(host_, engine_, "early");
  const auto cancelled = open("early");
  ASSERT_FALSE(cancelled);
  EXPECT_EQ(cancelled.error(),
            "worker protocol failed: worker session was cancelled during startup");
  EXPECT_TRUE(worker_starts().empty());
  const auto second = open("early");
  ASSERT_TRUE(second) << second.error();
  close_worker_session(host_, engine_, "early");
}

TEST_F(FakeWorker, TheOldestOfSixtyFiveEarlyClosesIsForgotten) {
  script({{"ready", kReady}});
  for (int i = 0; i <= 64; ++i) close_worker_session(host_, engine_, "id" + std::to_string(i));
  ASSERT_TRUE(open("id0"));
  EXPECT_FALSE(open("id1"));
  close_worker_session(host_, engine_, "id0");
}

TEST_F(FakeWorker, ASessionOpenedAgainUnderItsIdStopsTheWorkerItReplaces) {
  script({{"ready", kReady}});
  ASSERT_TRUE(open("same"));
  ASSERT_TRUE(open("same"));
  const auto starts = worker_starts();
  ASSERT_EQ(starts.size(), 2u);
  EXPECT_TRUE(ends(starts[0]));
  EXPECT_TRUE(alive(starts[1]));
  close_worker_session(host_, engine_, "same");
  EXPECT_TRUE(ends(starts[1]));
}

TEST_F(FakeWorker, LoadReadsTheDeviceAndForwardsProgressOfItsOwnRequestOnly) {
  script({{"ready", kReady},
          {"answers",
           {{"load",
             {R"({"type":"progress","id":"other","stage":"loading"})", R"([1,2])",
              R"({"type":"progress","id":"{id}","stage":"loading","fraction":1})",
              R"({"type":"progress","id":"{id}","stage":"warming"})",
              R"({"type":"loaded","id":"{id}","device":"GPU"})"}}}}});
  ASSERT_TRUE(open());
  const auto load = load_worker_model(host_, engine_, "s1");
  ASSERT_TRUE(load) << load.error();
  EXPECT_EQ(load.value(), Json({{"device", "cpu"}}));
  std::vector<Json> progress;
  for (const auto& [name, payload] : events()) {
    if (name == "local-engine-progress") progress.push_back(payload);
  }
  ASSERT_EQ(progress.size(), 2u);
  EXPECT_EQ(
      progress[0],
      Json({{"sessionId", "s1"}, {"stage", "loading"}, {"fraction", 1}, {"detail", nullptr}}));
  EXPECT_EQ(progress[1]["fraction"], nullptr);
  close_worker_session(host_, engine_, "s1");
}

TEST_F(FakeWorker, BadAnswersEndTheRequestWithTheirSentence) {
  struct Case {
    std::string answer;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"not json", "worker protocol failed: invalid worker response: "},
      {R"({"type":"progress","id":"{id}"})", "worker protocol failed: missing field `stage`"},
      {R"({"type":"progress","id":"{id}","stage":"x","fraction":1.0000001})",
       "worker protocol failed: worker returned an invalid progress fraction"},
      {R"({"type":"progress","id":"{id}","stage":"x","fraction":"half"})",
       "worker protocol failed: invalid type"},
      {R"({"type":"error","id":"{id}","message":42})",
       "worker returned an error: unknown worker error"},
      {R"({"type":"result","id":"{id}","words":[]})",
       "worker protocol failed: unknown worker response type"},
  };
  for (const auto& c : cases) {
    script({{"ready", kReady}, {"answers", {{"load", {c.answer}}}}});
    true_pack();
    ASSERT_TRUE(open());
    const auto load = load_worker_model(host_, engine_, "s1");
    ASSERT_FALSE(load) << c.answer;
    EXPECT_TRUE(load.error().starts_with(c.error)) << load.error();
    close_worker_session(host_, engine_, "s1");
  }
  EXPECT_EQ(load_worker_model(host_, engine_, "s1").error(),
            "worker protocol failed: unknown worker session");
}

TEST_F(FakeWorker, AWorkerThatNeverAnswersIsStoppedAfterTheHandshakeDeadline) {
  script(Json::object());
  const auto started = std::chrono::steady_clock::now();
  const auto opened = open();
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error(), "worker protocol timed out while waiting for worker handshake");
  EXPECT_GE(std::chrono::steady_clock::now() - started, kHandshakeDeadline);
  EXPECT_TRUE(ends(worker_starts().back()));
}

TEST_F(FakeWorker, OpensRefuseWithoutAWorkerOrAUsablePack) {
  std::filesystem::remove_all(resources_);
  EXPECT_EQ(open().error(), "native localEngine.workerNotBundled");
  use_worker(LQ_FAKE_SPEECH_WORKER);
  EXPECT_TRUE(open().error().find("No such file or directory") != std::string::npos);
  sized_pack();
  std::filesystem::resize_file(
      engine_folder_ / "packs" / test::kPackDir / "models" / kSpeechModelFolder / "mdef", 10);
  EXPECT_EQ(open().error(), "native localEngine.modelFilesDamaged");
  engine_.install_running = true;
  EXPECT_EQ(open().error(), "The local model is still downloading");
}

TEST(SpanWords, AcceptOnlyOrderedFiniteWordsInsideTheSpan) {
  const auto word = [](Json text, Json start, Json end) {
    return Json{{"text", text}, {"start", start}, {"end", end}};
  };
  struct Case {
    Json words;
    std::string error;  // empty: accepted
  };
  const std::string bad = "worker protocol failed: worker returned invalid word timestamps";
  const std::vector<Case> cases = {
      {Json::array(), ""},
      {Json::array({word("a", 0, 1), word("b", 1, 30.0)}), ""},
      {Json::array({word(" spaced ", 0, 1), word("b", 2, 3)}), ""},
      {Json::array({word("a", 0, 30.000001)}), bad},
      {Json::array({word("a", 0, 1), word("b", 0.99, 2)}), bad},
      {Json::array({word("a", 1, 1)}), bad},
      {Json::array({word("a", -0.5, 1)}), bad},
      {Json::array({word("   ", 0, 1)}), bad},
      {Json::array({word("\u00a0", 0, 1)}), bad},
      {Json::array({word("a", 0, "1")}), "worker protocol failed: invalid words: "},
      {Json::array({Json{{"text", "a"}, {"start", 0}}}),
       "worker protocol failed: invalid words: missing field `end`"},
      {Json("words"), "worker protocol failed: invalid words: "},
  };
  for (const auto& c : cases) {
    const auto read = read_span_words({{"type", "result"}, {"words", c.words}}, 30.0);
    if (c.error.empty()) {
      ASSERT_TRUE(std::holds_alternative<Json>(read)) << c.words.dump();
      EXPECT_EQ(std::get<Json>(read), c.words);
    } else {
      ASSERT_TRUE(std::holds_alternative<LocalWorkerError>(read)) << c.words.dump();
      EXPECT_TRUE(std::get<LocalWorkerError>(read).text().starts_with(c.error))
          << std::get<LocalWorkerError>(read).text();
    }
  }
  const auto missing = read_span_words({{"type", "result"}}, 30.0);
  EXPECT_EQ(std::get<LocalWorkerError>(missing).text(),
            "worker protocol failed: invalid words: missing field `words`");
}

TEST_F(FakeWorker, SpansArePreparedWavsInsideTheCacheWithASaneRange) {
  script({{"ready", kReady},
          {"answers",
           {{"transcribe",
             {R"({"type":"result","id":"{id}","words":[{"text":"hi","start":0,"end":30}]})"}}}}});
  ASSERT_TRUE(open());
  std::filesystem::create_directories(cache_ / "work");
  std::filesystem::create_directories(root_.path() / "cache-other");
  for (const auto* name : {"work/a.wav", "work/x.WAV", "work/.wav", "work/\xff.wav"}) {
    std::ofstream(cache_ / name);
  }
  std::ofstream(root_.path() / "cache-other" / "a.wav");
  const std::string wav_sentence =
      "Local transcription expects a prepared WAV in the application cache";
  const std::string range_sentence =
      "worker protocol failed: audio range must be finite, start at or after 0 and end after it";
  struct Case {
    std::string path;
    double start;
    double end;
    std::string error;
  };
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<Case> cases = {
      {(cache_ / "work/x.WAV").string(), 0, 30, wav_sentence},
      {(cache_ / "work/.wav").string(), 0, 30, wav_sentence},
      {(root_.path() / "cache-other/a.wav").string(), 0, 30, wav_sentence},
      {(cache_ / "work/missing.wav").string(), 0, 30, "No such file or directory (os error 2)"},
      {(cache_ / "work/\xff.wav").string(), 0, 30,
       "The prepared audio path is not valid Unicode text"},
      {(cache_ / "work/a.wav").string(), 5, 5, range_sentence},
      {(cache_ / "work/a.wav").string(), -1, 5, range_sentence},
      {(cache_ / "work/a.wav").string(), 0, inf, range_sentence},
  };
  for (const auto& c : cases) {
    const auto words = transcribe_local_chunk(host_, engine_, {"s1", c.path, c.start, c.end});
    ASSERT_FALSE(words) << c.path;
    EXPECT_EQ(words.error(), c.error);
  }
  const auto words = transcribe_local_chunk(
      host_, engine_, {"s1", (cache_ / "work" / ".." / "work" / "a.wav").string(), 0, 30});
  ASSERT_TRUE(words) << words.error();
  EXPECT_EQ(words.value().size(), 1u);
  EXPECT_EQ(
      transcribe_local_chunk(host_, engine_, {"gone", (cache_ / "work/a.wav").string(), 0, 30})
          .error(),
      "worker protocol failed: unknown worker session");
  close_worker_session(host_, engine_, "s1");
}

// The size check at the open cannot see a file damaged in place: a failed load checks the digests,
// asks for repair with the Part's sentence, opens no session on that pack, and an install (the
// settings' Repair) makes it ready again.
TEST_F(FakeWorker, AFailedLoadOfAPackDamagedInPlaceAsksForRepairUntilAnInstall) {
  script({{"ready", kReady},
          {"answers", {{"load", {R"({"type":"error","id":"{id}","message":"could not load"})"}}}}});
  true_pack();
  ASSERT_TRUE(open());
  EXPECT_EQ(current_local_engine_status(host_, engine_).state, "ready");
  const auto damage = [this](const std::string& name) {
    std::fstream file(
        engine_folder_ / "packs" / test::kPackDir / "models" / kSpeechModelFolder / name,
        std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(100);
    file.put('\x7f');
  };
  // An intact pack that fails to load keeps the worker's own sentence.
  ASSERT_EQ(load_worker_model(host_, engine_, "s1").error(),
            "worker returned an error: could not load");
  EXPECT_EQ(current_local_engine_status(host_, engine_).state, "ready");

  damage("mdef");
  damage("sendump");
  EXPECT_EQ(load_worker_model(host_, engine_, "s1").error(),
            "native localEngine.modelFilesDamaged");
  const Json status = current_local_engine_status(host_, engine_).to_json();
  EXPECT_EQ(status["state"], "failed");
  EXPECT_EQ(status["detailCode"], "modelFilesDamaged");
  EXPECT_EQ(status["detail"],
            "Local transcription files are missing or damaged. Repair the download in settings.");
  ASSERT_FALSE(statuses().empty());
  EXPECT_EQ(statuses().back(), status);
  EXPECT_EQ(
      warnings().back(),
      "[local-engine] the model failed to load and these pack files are damaged: mdef, sendump");
  close_worker_session(host_, engine_, "s1");
  EXPECT_EQ(open().error(), "native localEngine.modelFilesDamaged");

  // Repair: the install takes every intact file over and fetches the damaged ones again.
  ASSERT_TRUE(install_local_engine(host_, engine_, engine_folder_, pack_files(host_.source)));
  EXPECT_EQ(current_local_engine_status(host_, engine_).state, "ready");
  const auto receipt = read_receipt(engine_folder_ / kReceiptFile);
  ASSERT_TRUE(receipt);
  EXPECT_NE(receipt.value().directory, test::kPackDir);
  EXPECT_FALSE(check_pack_digests(host_, engine_));
}

TEST_F(FakeWorker, ClosingASessionEndsTheRequestWaitingOnIt) {
  script({{"ready", kReady}});
  true_pack();
  ASSERT_TRUE(open());
  std::thread closer([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    close_worker_session(host_, engine_, "s1");
  });
  const auto load = load_worker_model(host_, engine_, "s1");
  closer.join();
  ASSERT_FALSE(load);
  EXPECT_EQ(load.error(), "worker protocol failed: worker stdout closed");
}

TEST_F(FakeWorker, AWorkerThatEndsOnItsOwnIsAnnouncedButAClosedOneIsNot) {
  script({{"ready", kReady}});
  ASSERT_TRUE(open("s1"));
  ASSERT_TRUE(open("s2"));
  const auto pids = worker_starts();
  ASSERT_EQ(pids.size(), 2u);
  const auto ended = [this](const std::string& id) {
    for (const auto& [name, payload] : events()) {
      if (name == kSessionEndedEvent && payload == Json{{"sessionId", id}}) return true;
    }
    return false;
  };

  ::kill(std::stoi(pids[0]), SIGKILL);
  for (int i = 0; i < 300 && !ended("s1"); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(ended("s1"));
  // Its session stays registered until the pages close it.
  EXPECT_FALSE(
      std::holds_alternative<LocalWorkerError>(find_worker_session(engine_.sessions, "s1")));

  close_worker_session(host_, engine_, "s2");
  ASSERT_TRUE(ends(pids[1]));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(ended("s2"));
  close_worker_session(host_, engine_, "s1");
}

}  // namespace
}  // namespace lq::speech
