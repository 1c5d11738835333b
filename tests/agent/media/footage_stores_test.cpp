// The stores beside the footage: the analysis (format, limits, stamps, the report and the lock),
// the transcripts (status, merging a run, pages and project words), the speech labels and the
// orientation groups built on saved checks.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "analysis/store.h"
#include "file_text.h"
#include "footage_fixtures.h"
#include "media/orientation.h"
#include "media/speech.h"
#include "media/transcripts.h"
#include "temp_dir.h"

namespace lq::test {
namespace {

namespace fs = std::filesystem;
using agent::Json;

fs::path store_file(const TempDir& folder, const char* name) {
  return folder.path() / ".lumenquill" / name;
}

void write_store(const TempDir& folder, const char* name, const std::string& text) {
  fs::create_directories(folder.path() / ".lumenquill");
  write_text(store_file(folder, name), text);
}

TEST(AnalysisStore, AMissingFileReadsAsNewAndCreatesNothing) {
  TempDir folder;
  const auto analysis = agent::read_analysis_store(folder.path());
  ASSERT_TRUE(analysis) << analysis.error();
  EXPECT_EQ(analysis.value(), Json::parse(R"({"clips":{},"sequences":{},"updatedAt":0,
                                              "version":1})"));
  EXPECT_FALSE(fs::exists(folder.path() / ".lumenquill"));
}

TEST(AnalysisStore, OnlyVersionOneWithClipsIsAccepted) {
  for (const char* text : {R"({"version": 1.0, "clips": {}})", R"({"version": "1", "clips": {}})",
                           R"({"version": 2, "clips": {}})", R"({"version": -1, "clips": {}})",
                           R"({"version": 1, "clips": []})", R"({"clips": {}})", "[1]"}) {
    TempDir folder;
    write_store(folder, "analysis.json", text);
    const auto analysis = agent::read_analysis_store(folder.path());
    ASSERT_FALSE(analysis) << text;
    EXPECT_EQ(analysis.error(), "Unsupported footage analysis file") << text;
  }
  TempDir folder;
  write_store(folder, "analysis.json", "{not json");
  const auto broken = agent::read_analysis_store(folder.path());
  ASSERT_FALSE(broken);
  EXPECT_TRUE(broken.error().starts_with("Could not read " +
                                         store_file(folder, "analysis.json").string() + ": "))
      << broken.error();
  write_store(folder, "analysis.json", R"({"version": 1, "clips": {}})");
  EXPECT_EQ(agent::read_analysis_store(folder.path()).value(),
            Json::parse(R"({"version": 1, "clips": {}})"))
      << "accepted as it is, without the members a new analysis has";
}

TEST(AnalysisStore, UnknownMembersSurviveAReadAndAWriteInTheirForm) {
  TempDir folder;
  const std::string stored =
      R"({"clips":{"a.mp4":{"future":{"deep":[1,2.5,"é"]},"sizeBytes":3}},"later":{"x":null},)"
      R"("updatedAt":7,"version":1})";
  write_store(folder, "analysis.json", stored);
  const auto analysis = agent::read_analysis_store(folder.path());
  ASSERT_TRUE(analysis);
  const auto written = agent::write_analysis_store(folder.path(), analysis.value());
  ASSERT_TRUE(written) << written.error();
  EXPECT_EQ(written.value().path, store_file(folder, "analysis.json"));
  EXPECT_FALSE(written.value().report_error);
  const std::string text = read_file_text(store_file(folder, "analysis.json"));
  EXPECT_EQ(Json::parse(text), Json::parse(stored));
  EXPECT_NE(text.find("2.5"), std::string::npos);
  EXPECT_NE(text.find("\"é\""), std::string::npos) << "written as UTF-8, not escaped";
  EXPECT_NE(text.find("\n    \"a.mp4\": {"), std::string::npos) << "two spaces a level";
  EXPECT_EQ(text.back(), '}') << "no line break after the last brace";
  EXPECT_TRUE(fs::exists(store_file(folder, "analysis.md")));
  for (const auto& entry : fs::directory_iterator(folder.path() / ".lumenquill")) {
    EXPECT_FALSE(entry.path().string().ends_with(".part")) << entry.path();
  }
}

TEST(AnalysisStore, EightMillionBytesAreWrittenAndOneMoreIsRefused) {
  TempDir folder;
  const auto padded = [](std::size_t bytes) {
    Json analysis{{"clips", Json::object()}, {"pad", ""}, {"version", 1}};
    const std::size_t overhead = analysis.dump(2).size();
    analysis["pad"] = std::string(bytes - overhead, 'x');
    return analysis;
  };
  const Json exact = padded(agent::kMaxAnalysisBytes);
  ASSERT_EQ(exact.dump(2).size(), 8'000'000u);
  ASSERT_TRUE(agent::write_analysis_store(folder.path(), exact));
  EXPECT_EQ(fs::file_size(store_file(folder, "analysis.json")), 8'000'000u);
  const auto refused = agent::write_analysis_store(folder.path(), padded(8'000'001));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Footage analysis is too large");
  EXPECT_EQ(fs::file_size(store_file(folder, "analysis.json")), 8'000'000u) << "old file kept";
}

TEST(AnalysisStore, AReportThatCannotBeWrittenStillReportsTheSavedAnalysis) {
  TempDir folder;
  fs::create_directories(store_file(folder, "analysis.md") / "blocked");
  const Json analysis{{"clips", Json::object()}, {"updatedAt", 5}, {"version", 1}};
  const auto written = agent::write_analysis_store(folder.path(), analysis);
  ASSERT_TRUE(written) << "analysis.json was replaced, so the save stands";
  ASSERT_TRUE(written.value().report_error);
  EXPECT_EQ(agent::read_analysis_store(folder.path()).value(), analysis);
  Json reply{{"updatedAt", 5}};
  agent::note_report_failure(reply, written.value());
  EXPECT_EQ(reply["reportError"],
            "The analysis was saved, but its report analysis.md could not be written: " +
                *written.value().report_error);
}

TEST(AnalysisStore, TheStampPassesTheStoredTime) {
  const std::uint64_t future = 32'000'000'000'000;  // about the year 2984
  EXPECT_EQ(agent::analysis_stamp(Json{{"updatedAt", future}}), future + 1);
  const std::uint64_t now = agent::analysis_stamp(Json{{"updatedAt", 0}});
  EXPECT_GT(now, 1'700'000'000'000u);
  for (const Json& odd : {Json{{"updatedAt", -5}}, Json{{"updatedAt", 2.5}}, Json::object()}) {
    EXPECT_GE(agent::analysis_stamp(odd), now) << odd;
  }
}

TEST(StoreLock, WaitsForAnotherHolder) {
  TempDir folder;
  auto first = agent::StoreLock::acquire(folder.path());
  ASSERT_TRUE(first) << first.error();
  // A second descriptor of the same file stands for another process.
  const int other = ::open(store_file(folder, "analysis.lock").c_str(), O_RDWR);
  ASSERT_GE(other, 0);
  EXPECT_NE(::flock(other, LOCK_EX | LOCK_NB), 0) << "held while the first lock lives";
  std::atomic<bool> acquired = false;
  std::thread waiter([&] {
    ASSERT_TRUE(agent::StoreLock::acquire(folder.path()));
    acquired = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(acquired);
  { auto released = std::move(first).value(); }
  waiter.join();
  EXPECT_TRUE(acquired);
  ::close(other);
}

TEST(TranscriptsStore, StatusAtTheCoverageBoundaries) {
  struct Case {
    Json entry;
    std::string status;
  };
  const auto entry = [](Json coverage, Json duration) {
    Json e{{"coverage", std::move(coverage)}, {"sizeBytes", 100}, {"words", Json::array()}};
    if (!duration.is_null()) e["durationSec"] = std::move(duration);
    return e;
  };
  const std::vector<Case> cases = {
      {entry({{0, 10}}, 10.4), "done"},
      {entry({{0, 10}}, 10.6), "partial"},
      {entry({{0, 0.3}}, 0.6), "done"},
      {entry({{0.002, 10}}, 10), "partial"},
      {entry({{0.0005, 10}}, 10), "done"},
      {entry({{0, 5}, {5.0005, 10}}, 10), "done"},
      {entry({{0, 5}, {5.002, 10}}, 10), "partial"},
      {entry({{0, 10}}, nullptr), "partial"},
      {entry(Json::array(), 10), "partial"},
      {Json{{"noAudio", true}, {"sizeBytes", 100}}, "noAudio"},
      {Json{{"coverage", {{0, 10}}}, {"durationSec", 10}, {"sizeBytes", 101}}, "changed"},
      {Json{{"coverage", {{0, 10}}}, {"durationSec", 10}, {"sizeBytes", 100.0}}, "changed"},
  };
  for (const auto& c : cases) {
    const Json store{{"files", {{"a.mp4", c.entry}}}, {"version", 1}};
    EXPECT_EQ(agent::footage_transcript_status(store, "a.mp4", 100), c.status) << c.entry;
  }
  EXPECT_EQ(agent::footage_transcript_status(Json{{"files", Json::object()}}, "a.mp4", 1), "none");
}

TEST(TranscriptsStore, ForeignFilesReadAsEmptyAndOtherMembersAreKept) {
  for (const char* text : {R"({"version": 2, "files": {}})", R"({"version": 1.0, "files": {}})",
                           R"({"version": 1, "files": []})", "not json"}) {
    TempDir folder;
    write_store(folder, "transcripts.json", text);
    EXPECT_EQ(agent::read_transcripts_store(folder.path()),
              Json::parse(R"({"files":{},"version":1})"))
        << text;
  }
  TempDir folder;
  write_store(folder, "transcripts.json", R"({"files": {}, "owner": "x", "version": 1})");
  EXPECT_EQ(agent::read_transcripts_store(folder.path())["owner"], "x");
}

TEST(TranscriptsStore, ARunReplacesRetranscribedWordsAndMergesCoverage) {
  TempDir folder;
  write_store(folder, "transcripts.json",
              Json{{"files",
                    {{"a.mp4",
                      {{"coverage", {{0, 5.0000005}}},
                       {"durationSec", 12.0},
                       {"keep", "dropped with the entry"},
                       {"sizeBytes", 100},
                       {"words",
                        {{{"start", 4.99}, {"text", "kept"}},
                         {{"start", 4.9999995}, {"text", "gone"}},
                         {{"start", 9.9}, {"text", "gone"}},
                         {{"start", 10.0}, {"text", "old"}},
                         {{"text", "unplaced"}}}}}},
                     {"b.mp4",
                      {{"coverage", {{0, 4.99}}},
                       {"sizeBytes", 5},
                       {"words", {{{"start", 1}, {"text", "b"}}}}}}}},
                   {"version", 1}}
                  .dump());
  const Json results = Json::parse(R"([
    {"file": "a.mp4", "sizeBytes": 100, "coverage": [[5, 10]],
     "words": [{"start": 10.0, "text": "new"}, {"start": 5, "text": "five"}]},
    {"file": "b.mp4", "sizeBytes": 6, "coverage": [[5, 10]], "words": []},
    {"file": 3, "sizeBytes": 1}, {"file": "c.mp4", "sizeBytes": -1}
  ])");
  ASSERT_FALSE(agent::save_transcription_results(folder.path(), results, {{"b.mp4", 20.0}}));
  const Json store = agent::read_transcripts_store(folder.path());
  const Json& a = store["files"]["a.mp4"];
  EXPECT_EQ(a["coverage"], Json::parse("[[0, 10]]"));
  EXPECT_EQ(a["durationSec"], 12.0) << "the previous duration when the run has none";
  EXPECT_FALSE(a.contains("keep"));
  std::vector<std::string> texts;
  for (const auto& word : a["words"]) texts.push_back(word["text"]);
  EXPECT_EQ(texts, (std::vector<std::string>{"unplaced", "kept", "five", "old", "new"}))
      << "sorted by start, a word without one as 0, old before new at equal starts";
  const Json& b = store["files"]["b.mp4"];
  EXPECT_EQ(b["coverage"], Json::parse("[[5, 10]]")) << "a resized file starts afresh";
  EXPECT_EQ(b["durationSec"], 20.0);
  EXPECT_EQ(b["words"], Json::array());
  EXPECT_FALSE(store["files"].contains("c.mp4"));
}

TEST(TranscriptsStore, NoAudioClearsWordsAndASkippedRunWritesNothing) {
  TempDir folder;
  write_store(folder, "transcripts.json",
              R"({"files":{"a.mp4":{"coverage":[[0,4.99]],"sizeBytes":1,"words":[{"start":1}]}},)"
              R"("version":1})");
  const std::string before = read_file_text(store_file(folder, "transcripts.json"));
  ASSERT_FALSE(agent::save_transcription_results(
      folder.path(), Json::parse(R"([{"file": "a.mp4", "sizeBytes": "1"}])"), {}));
  EXPECT_EQ(read_file_text(store_file(folder, "transcripts.json")), before);
  ASSERT_FALSE(agent::save_transcription_results(
      folder.path(), Json::parse(R"([{"file": "a.mp4", "sizeBytes": 1, "noAudio": true}])"), {}));
  Json entry = agent::read_transcripts_store(folder.path())["files"]["a.mp4"];
  EXPECT_EQ(entry["noAudio"], true);
  EXPECT_EQ(entry["words"], Json::array());
  EXPECT_EQ(entry["coverage"], Json::array());
  ASSERT_FALSE(agent::save_transcription_results(
      folder.path(), Json::parse(R"([{"file": "a.mp4", "sizeBytes": 1, "coverage": [[0, 1]]}])"),
      {}));
  entry = agent::read_transcripts_store(folder.path())["files"]["a.mp4"];
  EXPECT_FALSE(entry.contains("noAudio"));
  EXPECT_EQ(entry["coverage"], Json::parse("[[0, 1]]"));
  const std::string text = read_file_text(store_file(folder, "transcripts.json"));
  EXPECT_EQ(text.find(' '), std::string::npos) << "written compactly";
}

TEST(TranscriptsStore, PagesAndProjectWords) {
  Json words = Json::array();
  for (int i = 0; i < 450; ++i) words.push_back({{"end", i + 0.5}, {"start", i}, {"text", "w"}});
  words[0]["speaker"] = "A";
  words[1]["speaker"] = 2;
  const Json store{{"files",
                    {{"a.mp4", {{"coverage", {{0, 450}}}, {"sizeBytes", 9}, {"words", words}}},
                     {"b.mp4",
                      {{"coverage", Json::array()},
                       {"sizeBytes", 4},
                       {"words",
                        {{{"end", 1}, {"start", 2}, {"text", "backwards"}},
                         {{"end", 3}, {"start", 2}, {"text", "used"}},
                         {{"end", 3}, {"start", 2}, {"text", 7}}}}}}}},
                   {"version", 1}};
  const Json first = agent::source_transcript_page(store, "a.mp4", 9, 0);
  EXPECT_EQ(first["words"].size(), 200u);
  EXPECT_EQ(first["nextStartIndex"], 200);
  EXPECT_EQ(first["words"][0], Json::parse(R"({"sourceEnd":0.5,"sourceStart":0,"speaker":"A",
                                               "text":"w"})"));
  EXPECT_FALSE(first["words"][1].contains("speaker")) << "a speaker that is not text is left out";
  EXPECT_EQ(first["coverage"], Json::parse(R"([{"sourceEnd":450,"sourceStart":0}])"));
  const Json tail = agent::source_transcript_page(store, "a.mp4", 9, 400);
  EXPECT_EQ(tail["words"].size(), 50u);
  EXPECT_TRUE(tail["nextStartIndex"].is_null());
  const Json past = agent::source_transcript_page(store, "a.mp4", 9, 500);
  EXPECT_EQ(past["words"], Json::array());
  EXPECT_EQ(past["totalWords"], 450);
  const Json changed = agent::source_transcript_page(store, "a.mp4", 10, 0);
  EXPECT_EQ(changed["state"], "changed");
  EXPECT_EQ(changed["totalWords"], 0);

  const auto clips =
      agent::footage_words_for_clips(store, {{"s1", "a.mp4", 8}, {"s2", "b.mp4", 4}});
  ASSERT_TRUE(clips);
  EXPECT_EQ(*clips, Json::parse(R"({"words":[{"id":"s2:0","sourceEnd":3,"sourceId":"s2",
                                     "sourceStart":2,"text":"used"}]})"))
      << "only matching sizes, only usable words, counted from 0 per source";
  EXPECT_FALSE(agent::footage_words_for_clips(store, {{"s1", "c.mp4", 1}}));
}

TEST(SpeechStore, LabelsAtTheThresholds) {
  struct Case {
    const char* answer;
    const char* label;
  };
  for (const Case& c : std::vector<Case>{
           {R"({"confidentSec": 1.0, "speechSec": 1.0})", "talking"},
           {R"({"confidentSec": 0.99, "speechSec": 1.5, "meanProbability": 0.7})", "talking"},
           {R"({"confidentSec": 0.99, "speechSec": 1.5, "meanProbability": 0.69})", "background"},
           {R"({"speechSec": 1.0})", "background"},
           {R"({"speechSec": 0.99})", "none"},
           {R"({"speechSec": "9", "confidentSec": "2"})", "none"},
           {R"({})", "none"},
       }) {
    Json store{{"files", Json::object()}, {"version", 1}};
    agent::speech_stats(store, "a.mp4", 7, 12.48, Json::parse(c.answer));
    EXPECT_EQ(store["files"]["a.mp4"]["label"], c.label) << c.answer;
  }
  Json store{{"files", Json::object()}, {"version", 1}};
  agent::speech_stats(store, "a.mp4", 7, 12.48, Json::parse(R"({"durationSec": 12.5})"));
  EXPECT_EQ(
      store["files"]["a.mp4"],
      Json::parse(R"({"durationSec":12.5,"label":"none","model":"webrtc-vad-0.3+pitch-glide-1",
                            "sizeBytes":7})"));
  agent::speech_stats(store, "a.mp4", 7, 12.48, Json::parse(R"({"durationSec": null})"));
  EXPECT_EQ(store["files"]["a.mp4"]["durationSec"], 12.48);
  agent::speech_stats(store, "b.mp4", 3, 2, std::nullopt);
  EXPECT_EQ(store["files"]["b.mp4"]["label"], "noSound");
}

TEST(SpeechStore, CurrentLabelsDecideTalkingClipsAndWhatIsTranscribed) {
  Json store{{"files", Json::object()}, {"version", 1}};
  agent::speech_stats(store, "talk.mp4", 1, 5, Json{{"confidentSec", 3}});
  agent::speech_stats(store, "quiet.mp4", 2, 5, Json{{"speechSec", 1.2}});
  agent::speech_entry(store, "odd.mp4", 3, 5, "unreadable sound");
  const std::vector<agent::FolderVideoFile> files = {{"talk.mp4", 1}, {"quiet.mp4", 2}};
  EXPECT_EQ(agent::talking_clips(store, files), std::vector<std::string>{"talk.mp4"});
  EXPECT_EQ(agent::talking_clips(store, {{"quiet.mp4", 2}}), std::vector<std::string>{})
      << "an empty list, not nothing";
  EXPECT_FALSE(agent::talking_clips(store, {{"talk.mp4", 1}, {"quiet.mp4", 9}}));
  Json other_model = store;
  // An entry of the check before this detector is not reused.
  other_model["files"]["talk.mp4"]["model"] = "silero-vad-6.2.3";
  EXPECT_FALSE(agent::speech_label(other_model, "talk.mp4", 1));
  EXPECT_EQ(agent::speech_label(store, "odd.mp4", 3), "unchecked");

  const Json talking_only{{"transcribeClips", "talking"}};
  EXPECT_TRUE(agent::skip_clip_transcription(talking_only, store, "quiet.mp4", 2));
  EXPECT_FALSE(agent::skip_clip_transcription(talking_only, store, "talk.mp4", 1));
  EXPECT_FALSE(agent::skip_clip_transcription(talking_only, store, "odd.mp4", 3))
      << "a clip that could not be measured is transcribed";
  EXPECT_FALSE(agent::skip_clip_transcription(Json::object(), store, "quiet.mp4", 2));
  EXPECT_FALSE(agent::skip_clip_transcription(talking_only, store, "quiet.mp4", 3));

  const Json transcripts{
      {"files",
       {{"talk.mp4", {{"coverage", {{0, 5}}}, {"durationSec", 5}, {"sizeBytes", 1}}},
        {"quiet.mp4", {{"coverage", {{0, 1}}}, {"durationSec", 5}, {"sizeBytes", 2}}}}},
      {"version", 1}};
  const Json analysis{{"brief", talking_only}};
  EXPECT_TRUE(agent::clip_transcription_settled(transcripts, analysis, store, "talk.mp4", 1));
  EXPECT_TRUE(agent::clip_transcription_settled(transcripts, analysis, store, "quiet.mp4", 2))
      << "partial, but the brief leaves it out";
  EXPECT_FALSE(
      agent::clip_transcription_settled(transcripts, Json::object(), store, "quiet.mp4", 2));
  EXPECT_FALSE(agent::clip_transcription_settled(transcripts, analysis, store, "talk.mp4", 4))
      << "changed since it was transcribed";
}

TEST(OrientationGroups, ChecksGroupTheFilesAndMissingReadableOnesAreNamed) {
  // Unchecked files are probed to tell the readable ones, which need a verdict, from the rest.
  TempDir folder;
  make_test_clip(folder.path() / "d.mp4", 0.3, "64x36");
  for (int i = 0; i < 10; ++i) {
    fs::copy_file(folder.path() / "d.mp4", folder.path() / ("v" + std::to_string(i) + ".mp4"));
  }
  write_text(folder.path() / "broken.mp4", "garbage");
  make_clip(folder.path() / "voice.mp4", "-f lavfi -i sine=duration=0.5 -c:a aac");
  const fs::path& f = folder.path();
  const auto checked = [](const char* shape, std::uint64_t size) {
    return Json{{"orientationCheck", {{"shape", shape}, {"turnClockwise", 0}}},
                {"sizeBytes", size}};
  };
  const Json analysis{{"clips",
                       {{"b.mp4", checked("portrait", 1)},
                        {"a.mp4", checked("landscape", 1)},
                        {"c.mp4", checked("odd", 1)},
                        {"d.mp4", checked("portrait", 2)}}}};
  const auto groups = agent::orientation_groups(
      f, analysis, {{"b.mp4", 1}, {"a.mp4", 1}, {"broken.mp4", 7}, {"c.mp4", 1}, {"voice.mp4", 9}});
  ASSERT_TRUE(groups) << groups.error();
  EXPECT_EQ(groups.value(),
            (std::map<std::string, std::vector<std::string>>{
                {"landscape", {"a.mp4"}}, {"odd", {"c.mp4"}}, {"portrait", {"b.mp4"}}}))
      << "an unreadable file needs no verdict";
  EXPECT_EQ(agent::shape_label("odd"), "Horizontal");
  EXPECT_EQ(agent::orientation_canvas_size("odd").width, 1920u);
  EXPECT_EQ(agent::orientation_canvas_size("portrait").height, 1920u);
  EXPECT_EQ(agent::shape_label("portrait"), "Vertical");
  EXPECT_EQ(agent::shape_label("square"), "Square");

  EXPECT_EQ(agent::orientation_groups(f, analysis, {{"a.mp4", 1}, {"broken.mp4", 7}, {"d.mp4", 3}})
                .error(),
            "Check orientation first: d.mp4 has no orientation check. Page orientation_sheet "
            "through the folder, then call record_orientation with a turn for every video.");
  std::vector<agent::FolderVideoFile> ten;
  for (int i = 0; i < 10; ++i) ten.push_back({"v" + std::to_string(i) + ".mp4", 1});
  EXPECT_EQ(agent::orientation_groups(f, analysis, ten).error(),
            "Check orientation first: v0.mp4, v1.mp4, v2.mp4, v3.mp4, v4.mp4, v5.mp4, v6.mp4, "
            "v7.mp4 and 2 more have no orientation check. Page orientation_sheet through the "
            "folder, then call record_orientation with a turn for every video.");
  EXPECT_EQ(agent::orientation_groups(f, analysis, {}).error(), "The folder has no videos");
  const std::string none =
      agent::orientation_groups(f, analysis, {{"voice.mp4", 9}, {"broken.mp4", 7}}).error();
  EXPECT_TRUE(none.starts_with("None of the videos in this folder could be read (")) << none;
}

}  // namespace
}  // namespace lq::test
