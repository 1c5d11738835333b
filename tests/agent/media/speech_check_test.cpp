// The speech check: real footage decoded by ffmpeg and measured by the built speech worker, and a
// stand-in worker script for what a broken or cut-short worker writes.
#include "media/speech_check.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "footage_fixtures.h"
#include "media/speech.h"
#include "speech_check_table.h"
#include "temp_dir.h"

namespace lq::test {
namespace {

namespace fs = std::filesystem;
using agent::FolderVideoFile;
using agent::Json;

Json read_json_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return nullptr;
  return Json::parse(in, nullptr, false);
}

std::vector<FolderVideoFile> listing(const fs::path& folder,
                                     const std::vector<std::string>& names) {
  std::vector<FolderVideoFile> files;
  for (const std::string& name : names) files.push_back({name, fs::file_size(folder / name)});
  return files;
}

// The folders holding the built worker ("resources/offline-speech-host" under the first).
agent::ProgramFolders built_worker() {
  return [] {
    return lq::Result<std::vector<fs::path>>(
        std::vector<fs::path>{fs::path(LQ_SPEECH_WORKER_DIR).parent_path().parent_path()});
  };
}

agent::ProgramFolders never_asked(std::atomic<int>& asked) {
  return [&asked] {
    ++asked;
    return lq::Result<std::vector<fs::path>>(lq::Failure{"no folders"});
  };
}

// A stand-in worker: a shell script that is given the real command line ($5 is the list file).
class ScriptWorker {
 public:
  explicit ScriptWorker(const std::string& body) {
    const fs::path dir = root_.path() / "resources" / "offline-speech-host";
    fs::create_directories(dir / "speech");
    write_text(dir / "speech" / "voice_activity.json", "{}");
    write_text(dir / "offline-speech-host", "#!/bin/sh\n" + body + "\n");
    fs::permissions(dir / "offline-speech-host", fs::perms::owner_all);
  }
  agent::ProgramFolders folders() const {
    return [root = root_.path()] {
      return lq::Result<std::vector<fs::path>>(std::vector<fs::path>{root});
    };
  }
  fs::path root() const { return root_.path(); }

 private:
  TempDir root_{"lq-speech-worker-"};
};

class SpeechCheck : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    clips_ = new TempDir("lq-speech-clips-");
    const fs::path dir = clips_->path();
    const std::string wav = (dir / "speech.wav").string();
    const std::string say = "espeak-ng -w '" + wav +
                            "' 'Hello, this is a short test of the speech check. We are talking "
                            "about the footage folder and the clips that are in it.'";
    ASSERT_EQ(std::system(say.c_str()), 0);
    const std::string video = " -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -shortest";
    make_clip(dir / "talking.mp4", "-f lavfi -i testsrc=size=160x90:rate=10:duration=9 -i '" + wav +
                                       "' -af adelay=1000,apad" + video);
    make_clip(dir / "tone.mp4",
              "-f lavfi -i testsrc=size=160x90:rate=10:duration=6 -f lavfi -i "
              "sine=frequency=440:duration=6" +
                  video);
    make_test_clip(dir / "silent.mp4", 2);
    make_clip(dir / "tiny.mp4",
              "-f lavfi -i testsrc=size=32x32:rate=5:duration=0.2 -f lavfi -i "
              "sine=duration=0.2" +
                  video);
  }
  static void TearDownTestSuite() {
    delete clips_;
    clips_ = nullptr;
  }

  // A footage folder holding copies of the named clips under the given names.
  fs::path folder_with(const std::vector<std::pair<std::string, std::string>>& copies) {
    const fs::path folder = footage_.path() / ("f" + std::to_string(++folders_));
    fs::create_directories(folder);
    for (const auto& [clip, name] : copies) fs::copy_file(clips_->path() / clip, folder / name);
    return folder;
  }

  static TempDir* clips_;
  TempDir footage_;
  int folders_ = 0;
};

TempDir* SpeechCheck::clips_ = nullptr;

TEST_F(SpeechCheck, TheBuiltWorkerHearsSpokenWordsButNotAToneAndResultsAreReused) {
  const fs::path folder =
      folder_with({{"silent.mp4", "a.mp4"}, {"talking.mp4", "b.mp4"}, {"tone.mp4", "c.mp4"}});
  const auto files = listing(folder, {"a.mp4", "b.mp4", "c.mp4"});
  const auto summary = agent::check_speech(folder, files, built_worker());
  ASSERT_TRUE(summary) << summary.error();
  EXPECT_EQ(summary.value()["clips"],
            (Json{{"noSound", {"a.mp4"}}, {"none", {"c.mp4"}}, {"talking", {"b.mp4"}}}));
  EXPECT_EQ(summary.value()["contentType"], "hybrid");

  const Json store = read_json_file(folder / ".lumenquill" / "speech.json");
  const Json& talking = store["files"]["b.mp4"];
  EXPECT_EQ(talking["model"], "webrtc-vad-0.3+pitch-glide-1");
  EXPECT_EQ(talking["sizeBytes"], files[1].size_bytes);
  EXPECT_GE(talking["confidentSec"].get<double>(), 1.0);
  EXPECT_GT(talking["speechSec"].get<double>(), 3.0);
  EXPECT_LT(store["files"]["c.mp4"]["speechSec"].get<double>(), 1.0);
  EXPECT_EQ(store["files"]["a.mp4"]["label"], "noSound");
  EXPECT_NEAR(store["files"]["a.mp4"]["durationSec"].get<double>(), 2.0, 0.1);
  // The scratch folders are gone.
  for (const auto& entry : fs::directory_iterator(fs::temp_directory_path())) {
    EXPECT_FALSE(entry.path().filename().string().starts_with("lumenquill-speech-" +
                                                              std::to_string(::getpid()) + "-"));
  }

  // Nothing changed: the store alone answers; no worker is looked for, nothing is written.
  const auto written = fs::last_write_time(folder / ".lumenquill" / "speech.json");
  std::atomic<int> asked{0};
  const auto again = agent::check_speech(folder, files, never_asked(asked));
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(again.value(), summary.value());
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(fs::last_write_time(folder / ".lumenquill" / "speech.json"), written);
}

// The table through ffmpeg and the built worker: each voice is heard for about as long as it
// reads and no longer, and none of the other sounds counts as a second of talk.
TEST(SpeechCheckTable, TheBuiltWorkerTellsTwoVoicesFromTonesNotesNoiseChordsAndSilence) {
  TempDir work{"lq-speech-table-"};
  const fs::path folder = work.path() / "footage";
  fs::create_directories(folder);
  const std::vector<SpeechCheckCase> cases = make_speech_check_table(work.path(), folder);
  std::vector<std::string> names;
  Json expected = Json::object();
  for (const SpeechCheckCase& c : cases) {
    names.push_back(c.file);
    expected[c.label].push_back(c.file);
  }
  const auto summary = agent::check_speech(folder, listing(folder, names), built_worker());
  ASSERT_TRUE(summary) << summary.error();

  const Json store = read_json_file(folder / ".lumenquill" / "speech.json");
  for (const SpeechCheckCase& c : cases) {
    SCOPED_TRACE(c.file);
    const Json& entry = store["files"][c.file];
    EXPECT_EQ(entry["label"], c.label) << entry.dump();
    EXPECT_EQ(entry["model"], "webrtc-vad-0.3+pitch-glide-1");
    const double speech = entry["speechSec"].get<double>();
    if (c.spoken_sec > 0) {
      // The clip holds a second of quiet on either side of the voice, which must not count.
      EXPECT_GE(speech, 0.6 * c.spoken_sec) << entry.dump();
      EXPECT_LE(speech, c.spoken_sec + 0.3) << entry.dump();
    } else {
      EXPECT_LT(speech, 1.0) << entry.dump();
    }
  }
  EXPECT_EQ(summary.value()["clips"], expected);
}

TEST_F(SpeechCheck, AFileWhoseSizeChangedIsCheckedAgainAndLeftFilesArePruned) {
  const fs::path folder = folder_with({{"silent.mp4", "a.mp4"}, {"silent.mp4", "b.mp4"}});
  Json store{{"files",
              {{"a.mp4",
                {{"durationSec", 2},
                 {"label", "unchecked"},
                 {"model", "webrtc-vad-0.3+pitch-glide-1"},
                 {"sizeBytes", fs::file_size(folder / "a.mp4")}}},
               {"b.mp4",
                {{"durationSec", 2},
                 {"label", "talking"},
                 {"model", "webrtc-vad-0.3+pitch-glide-1"},
                 {"sizeBytes", 1}}},
               {"gone.mp4", {{"label", "none"}}}}},
             {"version", 1}};
  fs::create_directories(folder / ".lumenquill");
  write_text(folder / ".lumenquill" / "speech.json", store.dump());
  const auto summary =
      agent::check_speech(folder, listing(folder, {"a.mp4", "b.mp4"}), built_worker());
  ASSERT_TRUE(summary) << summary.error();
  // An earlier failure is reused until the file changes; the changed file is measured again.
  EXPECT_EQ(summary.value()["clips"], (Json{{"noSound", {"b.mp4"}}, {"unchecked", {"a.mp4"}}}));
  const Json written = read_json_file(folder / ".lumenquill" / "speech.json");
  EXPECT_FALSE(written["files"].contains("gone.mp4"));
  EXPECT_EQ(written["files"]["b.mp4"]["sizeBytes"], fs::file_size(folder / "b.mp4"));
}

TEST_F(SpeechCheck, WhatTheWorkerWritesDecidesEachFile) {
  struct Case {
    const char* name;
    std::string script;
    Json labels;  // by file, or the failure sentence
    Json errors;  // "error" of the entries that have one
  };
  const std::string first = "A=$(sed -n 1p \"$5\"); B=$(sed -n 2p \"$5\"); ";
  const std::string result =
      R"({"type":"result","confidentSec":2,"speechSec":3,"meanProbability":0.9,"input":"%s"}\n)";
  const std::vector<Case> cases = {
      {"stops early",
       first + "printf '" + result + "' \"$A\"; exit 3",
       {{"talking", {"a.mp4"}}, {"unchecked", {"b.mp4"}}},
       {{"b.mp4", "the speech check stopped before this clip"}}},
      {"error without message, later line wins",
       first + "printf '{\"type\":\"error\",\"input\":\"%s\"}\\n' \"$A\"; printf '" + result +
           "' \"$B\"; printf '{\"type\":\"error\",\"input\":\"%s\",\"message\":\"bad\"}\\n' "
           "\"$B\"; printf 'not json\\n{\"type\":7}\\n'",
       {{"unchecked", {"a.mp4", "b.mp4"}}},
       {{"a.mp4", "unreadable sound"}, {"b.mp4", "bad"}}},
      {"nothing at all", "exit 0", "The speech check failed (no output).", nullptr},
      {"only its standard error",
       "printf '{\"type\":\"progress\"}\\n'; printf 'loading\\nout of memory\\n' >&2",
       "The speech check failed (out of memory).", nullptr},
      {"its own failure",
       "printf '{\"type\":\"error\",\"message\":\"model broken\"}\\n'; echo x >&2",
       "The speech check failed (model broken).", nullptr},
  };
  for (const Case& c : cases) {
    ScriptWorker worker(c.script);
    const fs::path folder = folder_with({{"tone.mp4", "a.mp4"}, {"tone.mp4", "b.mp4"}});
    const auto summary =
        agent::check_speech(folder, listing(folder, {"a.mp4", "b.mp4"}), worker.folders());
    if (c.labels.is_string()) {
      ASSERT_FALSE(summary) << c.name;
      EXPECT_EQ(summary.error(), c.labels.get<std::string>()) << c.name;
      EXPECT_FALSE(fs::exists(folder / ".lumenquill" / "speech.json")) << c.name;
      continue;
    }
    ASSERT_TRUE(summary) << c.name << ": " << summary.error();
    EXPECT_EQ(summary.value()["clips"], c.labels) << c.name;
    const Json store = read_json_file(folder / ".lumenquill" / "speech.json");
    for (const auto& [file, error] : c.errors.items()) {
      EXPECT_EQ(store["files"][file]["error"], error) << c.name << " " << file;
    }
  }
}

TEST_F(SpeechCheck, ManyFilesAreCheckedInChunksOfAHundredWithOneWorkerRunEach) {
  // The worker logs how many files each run was given and where, then answers for all of them.
  ScriptWorker worker(
      "while IFS= read -r f || [ -n \"$f\" ]; do printf "
      "'{\"type\":\"result\",\"speechSec\":0,\"input\":\"%s\"}\\n' \"$f\"; done < "
      "\"$5\"; echo \"$(grep -c '' \"$5\") $(dirname \"$5\")\" >> \"$0.log\"");
  std::vector<std::pair<std::string, std::string>> copies;
  std::vector<std::string> names;
  for (int i = 0; i < 250; ++i) {
    names.push_back("clip" + std::to_string(1000 + i) + ".mp4");
    copies.emplace_back("tiny.mp4", names.back());
  }
  const fs::path folder = folder_with(copies);
  const auto summary = agent::check_speech(folder, listing(folder, names), worker.folders());
  ASSERT_TRUE(summary) << summary.error();
  EXPECT_EQ(summary.value()["clips"]["none"].size(), 250u);

  std::ifstream log(worker.root() / "resources" / "offline-speech-host" /
                    "offline-speech-host.log");
  std::vector<std::string> counts;
  std::vector<std::string> scratch;
  for (std::string count, dir; log >> count >> dir;) {
    counts.push_back(count);
    scratch.push_back(dir);
    EXPECT_FALSE(fs::exists(dir));
  }
  EXPECT_EQ(counts, (std::vector<std::string>{"100", "100", "50"}));
  ASSERT_EQ(scratch.size(), 3u);
  EXPECT_NE(scratch[0], scratch[1]);
  EXPECT_EQ(read_json_file(folder / ".lumenquill" / "speech.json")["files"].size(), 250u);
}

TEST_F(SpeechCheck, AMissingWorkerEndsTheCheck) {
  const fs::path folder = folder_with({{"tone.mp4", "a.mp4"}});
  TempDir empty;
  const auto missing = agent::check_speech(folder, listing(folder, {"a.mp4"}), [&] {
    return lq::Result<std::vector<fs::path>>(std::vector<fs::path>{empty.path()});
  });
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(),
            "Lumenquill's speech check is not installed with this copy of the app.");
  std::atomic<int> asked{0};
  const auto no_folders =
      agent::check_speech(folder, listing(folder, {"a.mp4"}), never_asked(asked));
  ASSERT_FALSE(no_folders);
  EXPECT_EQ(no_folders.error(), "no folders");
}

// The built worker beside settings it cannot use: it names the reason, and the check fails with
// it rather than storing figures from a detector that did not run.
TEST_F(SpeechCheck, TheBuiltWorkerRefusesSettingsItCannotUse) {
  const fs::path folder = folder_with({{"tone.mp4", "a.mp4"}});
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"({"likelihood": 7})", "the voice-activity settings need a likelihood of 0, 1, 2 or 3"},
      {R"({"pitchMinHz": 400, "pitchMaxHz": 60})",
       "the voice-activity settings need 0 < pitchMinHz < pitchMaxHz <= 4000"},
      {"[]", "the voice-activity settings are not a JSON object"},
  };
  for (const auto& [settings, reason] : cases) {
    TempDir root{"lq-speech-settings-"};
    const fs::path dir = root.path() / "resources" / "offline-speech-host";
    fs::create_directories(dir / "speech");
    fs::create_symlink(fs::path(LQ_SPEECH_WORKER_DIR) / "offline-speech-host",
                       dir / "offline-speech-host");
    write_text(dir / "speech" / "voice_activity.json", settings);
    const auto summary = agent::check_speech(folder, listing(folder, {"a.mp4"}), [&] {
      return lq::Result<std::vector<fs::path>>(std::vector<fs::path>{root.path()});
    });
    ASSERT_FALSE(summary) << settings;
    EXPECT_EQ(summary.error(), "The speech check failed (" + reason + ").");
  }
  EXPECT_FALSE(fs::exists(folder / ".lumenquill" / "speech.json"));
}

TEST(SpeechCheckSummary, ContentTypeAndSharesFollowTheTalkingFiles) {
  const auto store_of = [](int talking, double speech, const char* other_label, int others) {
    Json files = Json::object();
    std::vector<FolderVideoFile> listed;
    for (int i = 0; i < talking + others; ++i) {
      const std::string name = "f" + std::to_string(i);
      files[name] = {{"durationSec", 60},
                     {"label", i < talking ? "talking" : other_label},
                     {"model", "webrtc-vad-0.3+pitch-glide-1"},
                     {"sizeBytes", 1},
                     {"speechSec", i < talking ? speech : 0}};
      listed.push_back({name, 1});
    }
    return std::pair{Json{{"files", files}, {"version", 1}}, listed};
  };
  struct Case {
    int talking;
    double speech;
    const char* other;
    int others;
    const char* type;
    double talking_share;
    double speech_share;
  };
  const std::vector<Case> cases = {
      {9, 30, "none", 1, "talking", 0.9, 0.45},   {9, 20, "none", 1, "hybrid", 0.9, 0.3},
      {0, 0, "background", 3, "nonverbal", 0, 0}, {1, 30, "none", 3, "nonverbal", 0.25, 0.13},
      {2, 30, "none", 3, "hybrid", 0.4, 0.2},
  };
  for (const Case& c : cases) {
    const auto [store, files] = store_of(c.talking, c.speech, c.other, c.others);
    const Json summary = agent::speech_check_summary(store, files);
    EXPECT_EQ(summary["contentType"], c.type) << c.talking << " " << c.speech;
    EXPECT_DOUBLE_EQ(summary["talkingShareOfLength"].get<double>(), c.talking_share);
    EXPECT_DOUBLE_EQ(summary["speechShareOfLength"].get<double>(), c.speech_share);
  }
  // Nothing counted: no division by zero, and only the "unchecked" group.
  const std::vector<FolderVideoFile> unknown = {{"x.mp4", 5}, {"y.mp4", 6}};
  EXPECT_EQ(agent::speech_check_summary(Json{{"files", Json::object()}, {"version", 1}}, unknown),
            (Json{{"clips", {{"unchecked", {"x.mp4", "y.mp4"}}}},
                  {"contentType", "nonverbal"},
                  {"speechShareOfLength", 0.0},
                  {"talkingShareOfLength", 0.0}}));
}

}  // namespace
}  // namespace lq::test
