// Footage transcription runs end to end: the real tool server, real videos made by ffmpeg, and a
// fake application that takes the run and reports its snapshot.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "tools/project/tool_call_fixture.h"

namespace lq::test {
namespace {

namespace fs = std::filesystem;

Json read_json_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return nullptr;
  return Json::parse(in, nullptr, false);
}

class FootageRuns : public ToolCallTest {
 protected:
  static void SetUpTestSuite() {
    clips_ = new TempDir("lq-footage-runs-");
    for (const char* name : {"a.mp4", "b.mp4"}) {
      make_clip(clips_->path() / name,
                "-f lavfi -i testsrc=size=160x90:rate=10:duration=1 -f lavfi -i "
                "sine=duration=1 -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac "
                "-shortest");
    }
  }
  static void TearDownTestSuite() {
    delete clips_;
    clips_ = nullptr;
  }

  void SetUp() override {
    app_.set_running(true);
    folder_ = footage_.path() / "shoot";
    fs::create_directories(folder_ / ".lumenquill");
    for (const char* name : {"a.mp4", "b.mp4"})
      fs::copy_file(clips_->path() / name, folder_ / name);
    write_brief(Json{{"transcribe", true}, {"transcribeClips", "talking"}});
  }

  void write_brief(const Json& brief) {
    Json analysis{{"clips", Json::object()}, {"sequences", Json::object()}, {"version", 1}};
    if (!brief.is_null()) analysis["brief"] = brief;
    write_text(folder_ / ".lumenquill" / "analysis.json", analysis.dump());
  }
  void write_speech(const Json& labels) {
    Json files = Json::object();
    for (const auto& [name, label] : labels.items()) {
      files[name] = {{"durationSec", 1.0},
                     {"label", label},
                     {"model", "webrtc-vad-0.3+pitch-glide-1"},
                     {"sizeBytes", fs::file_size(folder_ / name)}};
    }
    write_text(folder_ / ".lumenquill" / "speech.json",
               Json{{"files", files}, {"version", 1}}.dump());
  }

  std::vector<FakeApplication::Claimed> sent() const { return claimed_by_call(); }
  fs::path runs_file() const { return data_.path() / "visual-agent" / "footage-runs.json"; }

  // Starts a run of the folder's videos the application takes; its id.
  std::string start_run() {
    app_.set_responder([](const Json&) -> std::optional<Json> {
      return Json{{"message", "Transcribing 2 files"}, {"ok", true}};
    });
    call("transcribe_footage", {{"folder", folder_.string()}, {"mode", "all"}});
    return answer().value("runId", "");
  }

  // The application's snapshot of its footage run, answered to every status request.
  void report(const Json& snapshot) {
    app_.set_responder(
        [snapshot](const Json&) -> std::optional<Json> { return FakeApplication::ok(snapshot); });
  }

  static TempDir* clips_;
  TempDir footage_;
  fs::path folder_;
};

TempDir* FootageRuns::clips_ = nullptr;

TEST_F(FootageRuns, RefusalsComeBeforeAnythingIsRecordedOrSent) {
  struct Case {
    Json arguments;
    Json brief;
    std::string error;
  };
  const std::string folder = folder_.string();
  const Json talking{{"transcribe", true}};
  const std::vector<Case> cases = {
      {Json::object(), talking, "Missing folder"},
      {{{"folder", "/no/such/folder"}, {"mode", "NEW"}},
       talking,
       "mode must be \"new\" or \"all\""},
      {{{"folder", folder}},
       nullptr,
       "First call scan_folder for the folder: it listens to the clips and records what the "
       "footage is."},
      {{{"folder", folder}},
       Json{{"transcribeClips", "talking"}},
       "The brief says not to transcribe this footage (record_brief). If the user wants it "
       "transcribed, call record_brief again with transcribe:true."},
      {{{"folder", folder}},
       Json{{"transcribe", false}},
       "The brief says not to transcribe this footage (record_brief). If the user wants it "
       "transcribed, call record_brief again with transcribe:true."},
      {{{"files", {"a.mp4", 3}}, {"folder", folder}}, talking, "files are plain file names"},
      {{{"files", {"A.mp4"}}, {"folder", folder}}, talking, "A.mp4 is not in the footage folder"},
      {{{"folder", folder}, {"orientation", "portrait"}}, talking, ""},  // no orientation check
  };
  for (const Case& c : cases) {
    write_brief(c.brief);
    call("transcribe_footage", c.arguments);
    if (c.error.empty()) {
      EXPECT_EQ(last_.value("isError", false), true) << last_.dump();
    } else {
      EXPECT_EQ(error(), c.error) << c.arguments.dump();
    }
    EXPECT_TRUE(sent().empty());
  }
  EXPECT_FALSE(fs::exists(runs_file()));
}

TEST_F(FootageRuns, AtMostThreeHundredFilesARun) {
  const fs::path many = footage_.path() / "many";
  fs::create_directories(many / ".lumenquill");
  for (int i = 0; i < 301; ++i) write_text(many / ("clip" + std::to_string(i) + ".mp4"), "x");
  write_text(many / ".lumenquill" / "analysis.json",
             R"({"brief":{"transcribe":true},"clips":{},"version":1})");
  call("transcribe_footage", {{"folder", many.string()}});
  EXPECT_EQ(error(), "Transcribe at most 300 files at a time; pass files or orientation");
  EXPECT_TRUE(sent().empty());
}

TEST_F(FootageRuns, ClipsHeardWithoutTalkingAreLeftOutUnlessNamed) {
  write_speech({{"a.mp4", "none"}, {"b.mp4", "noSound"}});
  call("transcribe_footage", {{"folder", folder_.string()}});
  EXPECT_EQ(answer(), (Json{{"alreadyTranscribed", 0},
                            {"leftOutWithoutTalking", 2},
                            {"message",
                             "scan_folder heard no one talking in these clips, so there is "
                             "nothing to transcribe. To transcribe a clip anyway, pass it in "
                             "files."}}));
  EXPECT_TRUE(sent().empty());
  EXPECT_FALSE(fs::exists(runs_file()));

  app_.set_responder([](const Json&) -> std::optional<Json> { return FakeApplication::ok(); });
  call("transcribe_footage", {{"files", {"b.mp4"}}, {"folder", folder_.string()}});
  const Json started = answer();
  EXPECT_EQ(started["files"], 1);
  EXPECT_EQ(started["leftOutWithoutTalking"], 0);
  ASSERT_EQ(sent().size(), 1u);
  EXPECT_EQ(sent()[0].request["files"][0]["file"], "b.mp4");
}

TEST_F(FootageRuns, AStartedRunIsRecordedAndARefusedOneLeavesNoRecord) {
  const std::string run_id = start_run();
  ASSERT_EQ(sent().size(), 1u);
  const Json request = sent()[0].request;
  EXPECT_EQ(sent()[0].key, "_app");
  EXPECT_EQ(request["command"], "transcribe_files");
  EXPECT_EQ(request["runId"], run_id);
  ASSERT_EQ(request["files"].size(), 2u);
  const Json& first = request["files"][0];
  EXPECT_EQ(first["file"], "a.mp4");
  EXPECT_EQ(first["path"], fs::canonical(folder_ / "a.mp4").string());
  EXPECT_EQ(first["sizeBytes"], fs::file_size(folder_ / "a.mp4"));
  EXPECT_EQ(first["hasAudio"], true);
  EXPECT_NEAR(first["durationSec"].get<double>(), 1.0, 0.1);
  EXPECT_EQ(answer()["message"], "Transcribing 2 files");
  EXPECT_EQ(answer()["files"], 2);
  EXPECT_EQ(answer()["alreadyTranscribed"], 0);
  const Json runs = read_json_file(runs_file());
  EXPECT_EQ(runs[run_id]["folder"], fs::canonical(folder_).string());
  EXPECT_EQ(runs[run_id]["durations"]["b.mp4"], first["durationSec"]);

  app_.set_responder([](const Json&) -> std::optional<Json> {
    return Json{{"message", "A footage transcription is already running"}, {"ok", false}};
  });
  call("transcribe_footage", {{"folder", folder_.string()}, {"mode", "all"}});
  EXPECT_EQ(error(), "A footage transcription is already running");
  EXPECT_EQ(read_json_file(runs_file()).size(), 1u);  // only the first run
}

TEST_F(FootageRuns, ARequestTheApplicationTookKeepsItsRecord) {
  app_.set_responder([](const Json&) -> std::optional<Json> { return std::nullopt; });
  call("transcribe_footage", {{"folder", folder_.string()}});
  EXPECT_TRUE(error().starts_with("Lumenquill took the request but has not answered yet"));
  const Json runs = read_json_file(runs_file());
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs.begin().value()["folder"], fs::canonical(folder_).string());

  // The application ran it after all: the kept record lets the status call save its words.
  report({{"files",
           {{{"coverage", {{0, 1}}},
             {"file", "a.mp4"},
             {"sizeBytes", fs::file_size(folder_ / "a.mp4")},
             {"words", {{{"end", 0.4}, {"start", 0.1}, {"text", "late"}}}}}}},
          {"runId", runs.begin().key()},
          {"status", "done"}});
  call("transcription_status", {{"folder", folder_.string()}});
  EXPECT_EQ(answer()["savedFiles"], 1);
  const Json store = read_json_file(folder_ / ".lumenquill" / "transcripts.json");
  EXPECT_EQ(store["files"]["a.mp4"]["words"][0]["text"], "late");
  EXPECT_TRUE(read_json_file(runs_file()).empty());
}

TEST_F(FootageRuns, AnEndedRunIsSavedOnceByTheFirstStatusCallForItsFolder) {
  const std::string run_id = start_run();
  const std::uint64_t size_a = fs::file_size(folder_ / "a.mp4");
  const std::uint64_t size_b = fs::file_size(folder_ / "b.mp4");

  report({{"detail", "a.mp4"}, {"fraction", 0.5}, {"runId", run_id}, {"status", "running"}});
  call("transcription_status", {{"folder", folder_.string()}, {"waitSec", 0}});
  EXPECT_EQ(sent().size(), 1u);
  EXPECT_EQ(answer(), (Json{{"detail", "a.mp4"},
                            {"fraction", 0.5},
                            {"folderTranscripts", {{"none", 2}}},
                            {"status", "running"}}));

  const Json done{{"detail", nullptr},
                  {"error", "b.mp4 could not be read"},
                  {"files",
                   {{{"coverage", {{0, 1}}},
                     {"file", "a.mp4"},
                     {"sizeBytes", size_a},
                     {"words", {{{"end", 0.5}, {"start", 0.1}, {"text", "hello"}}}}},
                    {{"file", "b.mp4"}, {"noAudio", true}, {"sizeBytes", size_b}},
                    {{"file", "c.mp4"}, {"sizeBytes", -1}}}},
                  {"fraction", 1},
                  {"runId", run_id},
                  {"status", "failed"}};
  report(done);
  // Another folder: told whose run it is, nothing saved.
  const fs::path other = footage_.path() / "other";
  fs::create_directories(other);
  call("transcription_status", {{"folder", other.string()}});
  EXPECT_EQ(answer()["message"], "The footage transcription Lumenquill is running is for " +
                                     fs::canonical(folder_).string() + ", not this folder.");
  EXPECT_FALSE(fs::exists(folder_ / ".lumenquill" / "transcripts.json"));

  // The same folder written another way.
  call("transcription_status", {{"folder", folder_.string() + "//"}});
  const Json saved = answer();
  EXPECT_EQ(saved["savedFiles"], 2);
  EXPECT_EQ(saved["status"], "failed");
  EXPECT_EQ(saved["error"], "b.mp4 could not be read");
  EXPECT_EQ(saved["folderTranscripts"], (Json{{"done", 1}, {"noAudio", 1}}));
  EXPECT_FALSE(saved.contains("message"));
  const Json store = read_json_file(folder_ / ".lumenquill" / "transcripts.json");
  EXPECT_EQ(saved["transcriptsFile"],
            (fs::path(folder_.string() + "//") / ".lumenquill" / "transcripts.json").string());
  EXPECT_EQ(store["files"]["a.mp4"]["words"][0]["text"], "hello");
  EXPECT_EQ(store["files"]["b.mp4"]["noAudio"], true);
  EXPECT_FALSE(store["files"].contains("c.mp4"));
  EXPECT_FALSE(read_json_file(runs_file()).contains(run_id));

  call("transcription_status", {{"folder", folder_.string()}});
  EXPECT_FALSE(answer().contains("savedFiles"));
  EXPECT_FALSE(answer().contains("message"));

  // The saved words are read from beside the footage, without asking the application.
  call("get_source_transcript",
       {{"file", "a.mp4"}, {"folder", folder_.string()}, {"projectId", "p1"}, {"startIndex", -1}});
  const Json page = answer();
  EXPECT_TRUE(sent().empty());
  EXPECT_EQ(page["startIndex"], 0);
  ASSERT_EQ(page["words"].size(), 1u);
  EXPECT_EQ(page["words"][0]["text"], "hello");
  call("get_source_transcript", {{"file", "A.mp4"}, {"folder", folder_.string()}});
  EXPECT_EQ(error(), "A.mp4 is not in the footage folder");

  report({{"runId", nullptr}, {"status", "idle"}});
  call("transcription_status", {{"folder", folder_.string()}});
  EXPECT_EQ(answer()["message"],
            "No footage transcription is running. Start one with transcribe_footage.");

  app_.set_running(false);
  call("transcription_status", {{"folder", folder_.string()}});
  EXPECT_EQ(error(),
            "Lumenquill is not running. Ask the user to open the Lumenquill app, then retry.");
}

TEST_F(FootageRuns, ADamagedRunsFileReadsAsEmptyAndIsReplaced) {
  fs::create_directories(runs_file().parent_path());
  write_text(runs_file(), "[]");
  const std::string run_id = start_run();
  const Json runs = read_json_file(runs_file());
  ASSERT_TRUE(runs.is_object());
  EXPECT_EQ(runs.size(), 1u);
  EXPECT_TRUE(runs.contains(run_id));
}

}  // namespace
}  // namespace lq::test
