// scan_folder through the real tool server over a footage folder made by ffmpeg: a landscape clip
// with speech and a silent portrait clip, beside the hidden store folder. The tool server runs from
// a folder of its own whose install record names the build's speech worker, as an installed one
// finds its programs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "agent_client.h"
#include "footage_fixtures.h"
#include "speech_check_table.h"
#include "temp_dir.h"

namespace lq::test {
namespace {

namespace fs = std::filesystem;

Json read_json(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Json::parse(in);
}

class FolderScan : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    clips_ = new TempDir("lq-scan-clips-");
    const fs::path dir = clips_->path();
    const std::string wav = (dir / "speech.wav").string();
    const std::string say = "espeak-ng -w '" + wav +
                            "' 'Hello, this is a short test of the folder scan. We are talking "
                            "about the footage folder and the clips that are in it.'";
    ASSERT_EQ(std::system(say.c_str()), 0);
    make_clip(dir / "talking.mp4", "-f lavfi -i testsrc=size=160x90:rate=10:duration=8 -i '" + wav +
                                       "' -af adelay=500,apad -c:v libx264 -preset ultrafast "
                                       "-pix_fmt yuv420p -c:a aac -shortest");
    make_test_clip(dir / "quiet.mp4", 2, "90x160");
  }
  static void TearDownTestSuite() {
    delete clips_;
    clips_ = nullptr;
  }

  void SetUp() override {
    fs::create_directories(program_.path());
    std::error_code linked;
    fs::create_hard_link(LQ_AGENT_BINARY, program_.path() / "lumenquill_agent", linked);
    if (linked) fs::copy_file(LQ_AGENT_BINARY, program_.path() / "lumenquill_agent");
    const fs::path programs = fs::path(LQ_SPEECH_WORKER_DIR).parent_path().parent_path();
    write_text(program_.path() / "install.json", Json{{"sidecarDir", programs.string()}}.dump());
    agent_.emplace(program_.path() / "lumenquill_agent", data_.path());
  }

  // Sends one tools/call and gives its result; the speech check decodes, so it may take a while.
  Json scan(const Json& arguments) {
    Json message{{"id", ++id_},
                 {"jsonrpc", "2.0"},
                 {"method", "tools/call"},
                 {"params", {{"arguments", arguments}, {"name", "scan_folder"}}}};
    agent_->send_line(message.dump());
    const auto line = agent_->read_line(std::chrono::seconds(120));
    if (!line) {
      ADD_FAILURE() << "no reply";
      return nullptr;
    }
    return Json::parse(*line)["result"];
  }

  fs::path footage() {
    const fs::path folder = footage_.path() / "trip";
    fs::create_directories(folder / ".lumenquill");
    fs::copy_file(clips_->path() / "talking.mp4", folder / "b-talk.mp4");
    fs::copy_file(clips_->path() / "quiet.mp4", folder / "a-quiet.mp4");
    // A video inside the hidden store folder is the store's, never footage.
    fs::copy_file(clips_->path() / "quiet.mp4", folder / ".lumenquill" / "stray.mp4");
    return folder;
  }

  static TempDir* clips_;
  TempDir data_;
  TempDir program_{"lq-scan-program-"};
  TempDir footage_{"lq-scan-footage-"};
  std::optional<AgentProcess> agent_;
  int id_ = 0;
};

TempDir* FolderScan::clips_ = nullptr;

TEST_F(FolderScan, ListsTheMediaHearsTheTalkingClipAndRecordsTheBriefOnce) {
  const fs::path folder = footage();
  const Json result = scan({{"folder", folder.string()}});
  ASSERT_EQ(result["content"].size(), 2u) << result.dump().substr(0, 400);
  EXPECT_FALSE(result.contains("isError"));
  const Json answer = Json::parse(result["content"][0]["text"].get<std::string>());
  EXPECT_NE(result["content"][1]["text"].get<std::string>().find("Analyze the clips"),
            std::string::npos);

  ASSERT_EQ(answer["sources"].size(), 2u);
  std::set<std::string> files;
  for (const Json& source : answer["sources"]) {
    files.insert(fs::path(source["sourcePath"].get<std::string>()).filename().string());
  }
  EXPECT_EQ(files, (std::set<std::string>{"a-quiet.mp4", "b-talk.mp4"}));
  EXPECT_EQ(answer["orientations"], (Json{{"landscape", 1}, {"portrait", 1}}));
  EXPECT_NE(answer["warning"].get<std::string>().find("more than one shape"), std::string::npos);
  EXPECT_FALSE(answer.contains("skippedFiles"));
  EXPECT_FALSE(answer.contains("speechCheckError")) << answer.dump();

  EXPECT_EQ(answer["speech"]["clips"]["talking"], Json::array({"b-talk.mp4"}));
  EXPECT_EQ(answer["speech"]["contentType"], "hybrid");
  const Json& brief = answer["brief"];
  EXPECT_EQ(brief["contentType"], "hybrid");
  EXPECT_EQ(brief["transcribe"], true);
  EXPECT_EQ(brief["transcribeClips"], "talking");
  EXPECT_EQ(brief["source"], "scan");
  const std::string next = answer["next"];
  EXPECT_EQ(next.rfind("First call start_folder_project {folder}: ", 0), 0u) << next;
  EXPECT_NE(next.find("Someone talks to the camera in 1 of the 2 clips."), std::string::npos);
  EXPECT_NE(next.find("(\"You talk to the camera in 1 of the 2 clips, so I'll transcribe just "
                      "those.\")"),
            std::string::npos);

  // Both stores stand in the hidden folder; the speech store names only the footage.
  const Json speech = read_json(folder / ".lumenquill" / "speech.json");
  EXPECT_EQ(speech["files"].size(), 2u);
  EXPECT_EQ(speech["files"]["b-talk.mp4"]["label"], "talking");
  EXPECT_EQ(speech["files"]["a-quiet.mp4"]["label"], "noSound");
  const Json analysis = read_json(folder / ".lumenquill" / "analysis.json");
  EXPECT_EQ(analysis["brief"], brief);
  EXPECT_EQ(analysis["updatedAt"], brief["savedAt"]);

  // The same footage again: the stored brief stands and nothing is rewritten.
  const auto written = fs::last_write_time(folder / ".lumenquill" / "analysis.json");
  const Json again =
      Json::parse(scan({{"folder", folder.string()}})["content"][0]["text"].get<std::string>());
  EXPECT_EQ(again["brief"], brief);
  EXPECT_EQ(fs::last_write_time(folder / ".lumenquill" / "analysis.json"), written);
}

TEST_F(FolderScan, TheUsersBriefStandsAndArgumentsAreChecked) {
  const fs::path folder = footage();
  write_text(folder / ".lumenquill" / "analysis.json",
             R"({"brief":{"contentType":"talking","savedAt":5,"transcribe":true},"clips":{},)"
             R"("sequences":{},"updatedAt":5,"version":1})");
  const Json result = scan({{"folder", folder.string()}});
  ASSERT_EQ(result["content"].size(), 1u);
  const Json answer = Json::parse(result["content"][0]["text"].get<std::string>());
  EXPECT_EQ(answer["brief"],
            (Json{{"contentType", "talking"}, {"savedAt", 5}, {"transcribe", true}}));
  EXPECT_NE(answer["next"].get<std::string>().find(
                "The user already said what this footage is (record_brief: talking); keep it."),
            std::string::npos);
  EXPECT_EQ(read_json(folder / ".lumenquill" / "analysis.json")["updatedAt"], 5);

  for (const Json& arguments : {Json::object(), Json{{"folder", 3}}}) {
    const Json refused = scan(arguments);
    EXPECT_EQ(refused["isError"], true);
    EXPECT_EQ(result_text(refused), "Missing folder");
  }
  const Json empty = scan({{"folder", footage_.path().string()}});
  EXPECT_EQ(empty["isError"], true);
  EXPECT_EQ(result_text(empty), "Choose a folder with 1 to 300 video files");
}

// The speech check's table end to end: the tool server's scan decodes each clip, runs the
// installed worker on them and files every clip under its label, in the folder's order.
TEST_F(FolderScan, TheSpeechCheckFilesEachClipOfTheTableUnderItsLabel) {
  TempDir work{"lq-scan-table-"};
  const fs::path folder = footage_.path() / "table";
  fs::create_directories(folder);
  const std::vector<SpeechCheckCase> cases = make_speech_check_table(work.path(), folder);
  Json expected = Json::object();
  for (const SpeechCheckCase& c : cases) expected[c.label].push_back(c.file);

  const Json result = scan({{"folder", folder.string()}});
  ASSERT_FALSE(result["content"].empty()) << result.dump().substr(0, 400);
  const Json answer = Json::parse(result["content"][0]["text"].get<std::string>());
  EXPECT_FALSE(answer.contains("speechCheckError")) << answer.dump();
  EXPECT_EQ(answer["speech"]["clips"], expected);
  const Json speech = read_json(folder / ".lumenquill" / "speech.json");
  for (const SpeechCheckCase& c : cases) {
    EXPECT_EQ(speech["files"][c.file]["model"], "webrtc-vad-0.3+pitch-glide-1") << c.file;
  }
}

}  // namespace
}  // namespace lq::test
