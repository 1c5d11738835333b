// The tools that keep the analysis beside the footage, over stdio on the real tool server:
// record_orientation, record_brief, save_footage_analysis and get_footage_analysis, and two
// servers saving notes into one folder at once.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "footage_fixtures.h"
#include "temp_dir.h"

namespace lq::test {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

Json read_json_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Json::parse(std::string(std::istreambuf_iterator<char>(in), {}));
}

std::string file_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class AnalysisTools : public ::testing::Test {
 protected:
  fs::path store(const char* name) const { return footage_.path() / ".lumenquill" / name; }
  // Stand-in videos: the note tools list files by name and size and never open them.
  void add_files(const std::vector<std::string>& names) {
    for (const auto& name : names) write_text(footage_.path() / name, name);
  }
  void write_store(const char* name, const Json& value) {
    fs::create_directories(footage_.path() / ".lumenquill");
    write_text(store(name), value.dump());
  }
  Json call(const std::string& tool, Json args) {
    args["folder"] = footage_.path().string();
    return agent_.call(tool, args);
  }
  Json call_json(const std::string& tool, Json args) {
    const Json result = call(tool, std::move(args));
    EXPECT_FALSE(result.value("isError", false)) << first_text(result);
    return Json::parse(first_text(result));
  }
  std::string refusal(const std::string& tool, Json args) {
    const Json result = call(tool, std::move(args));
    EXPECT_TRUE(result.value("isError", false)) << first_text(result);
    return first_text(result);
  }

  TempDir footage_{"lq-footage-"};
  TempDir data_;
  FootageAgent agent_{LQ_AGENT_BINARY, data_.path()};
};

TEST_F(AnalysisTools, NotesMergeAndAStaleOrPartlyInvalidSaveWritesNothing) {
  add_files({"a.mp4", "b.mp4", "c.mp4"});
  const Json first = call_json(
      "save_footage_analysis",
      {{"clips", {{{"file", "a.mp4"}, {"scene", "Hall"}, {"usable", true}, {"odd", {1, 2}}}}},
       {"expectedUpdatedAt", 0}});
  EXPECT_EQ(first["savedClips"], 1);
  EXPECT_EQ(first["clipsWithNotes"], 1);
  EXPECT_EQ(first["sequenceSaved"], false);
  EXPECT_EQ(first["sequenceWarnings"], Json::object());
  const std::uint64_t stamp = first["updatedAt"];
  const Json note = read_json_file(store("analysis.json"))["clips"]["a.mp4"];
  EXPECT_EQ(note, (Json{{"odd", {1, 2}},
                        {"savedAt", stamp},
                        {"scene", "Hall"},
                        {"sizeBytes", 5},
                        {"usable", true}}));

  const std::string before = file_text(store("analysis.json"));
  EXPECT_EQ(refusal("save_footage_analysis", {{"clips", {{{"file", "b.mp4"}, {"scene", "x"}}}},
                                              {"expectedUpdatedAt", stamp - 1}}),
            "The footage analysis changed since it was read. Call get_footage_analysis again "
            "before saving.");
  EXPECT_EQ(refusal("save_footage_analysis", {{"clips",
                                               {{{"file", "b.mp4"}, {"scene", "x"}},
                                                {{"file", "c.mp4"}, {"bestPassage", {3, 3}}},
                                                {{"file", "a.mp4"}, {"bestPassage", {5, 2}}}}}}),
            "bestPassage must be [start, end] in seconds");
  EXPECT_EQ(file_text(store("analysis.json")), before) << "nothing of the first two notes landed";

  const Json second =
      call_json("save_footage_analysis", {{"clips",
                                           {{{"file", "a.mp4"}, {"scene", nullptr}, {"notes", "n"}},
                                            {{"file", "a.mp4"}, {"subject", "s"}}}},
                                          {"expectedUpdatedAt", stamp},
                                          {"sequence", nullptr}});
  EXPECT_EQ(second["savedClips"], 2);
  EXPECT_GT(second["updatedAt"].get<std::uint64_t>(), stamp);
  const Json merged = read_json_file(store("analysis.json"))["clips"]["a.mp4"];
  EXPECT_FALSE(merged.contains("scene")) << "null clears a stored member";
  EXPECT_EQ(merged["notes"], "n");
  EXPECT_EQ(merged["subject"], "s");
  EXPECT_EQ(merged["odd"], Json({1, 2}));
}

TEST_F(AnalysisTools, NoteChecksRefuseWithTheirOwnTexts) {
  add_files({"a.mp4"});
  struct Case {
    Json note;
    std::string text;
  };
  const std::string forty(40, 'e');
  const std::vector<Case> cases = {
      {{{"file", "sub/a.mp4"}},
       "Invalid file name \"sub/a.mp4\"; use the plain file name inside the footage folder"},
      {{{"file", ".a\"b"}},
       "Invalid file name \".a\\\"b\"; use the plain file name inside the footage folder"},
      {{{"file", "A.mp4"}}, "A.mp4 is not in the footage folder"},
      {{{"file", "a.mp4"}, {"orientationCheck", nullptr}},
       "orientationCheck is recorded by record_orientation, not by save_footage_analysis"},
      {{{"file", "a.mp4"}, {"usable", nullptr}}, "usable must be true or false"},
      {{{"file", "a.mp4"}, {"shotType", "   "}}, "shotType must be 1 to 40 characters"},
      {{{"file", "a.mp4"}, {"shotType", forty + "e"}}, "shotType must be 1 to 40 characters"},
      {{{"file", "a.mp4"}, {"shotType", 3}}, "shotType must be a string"},
      {{{"file", "a.mp4"}, {"cameraMotion", "Static"}},
       "cameraMotion must be static, pan, walk or handheld"},
      {{{"file", "a.mp4"}, {"evidence", Json::array()}},
       "evidence must be a non-empty list of {second, observation}"},
      {{{"file", "a.mp4"}, {"evidence", {{{"second", -1}, {"observation", "x"}}}}},
       "evidence must be a non-empty list of {second, observation}"},
      {{{"file", "a.mp4"}, {"actionPassages", {{1, 2, 3}}}},
       "actionPassages must be a list of [start, end] ranges in seconds"},
      {{{"file", "a.mp4"}, {"deadTime", {{0, 1.5, std::string(121, 'r')}}}},
       "deadTime must be a list of [start, end, \"reason\"] ranges in seconds (the reason is "
       "optional, up to 120 characters)"},
      {{{"file", "a.mp4"}, {"notes", std::string(8'000 - 11, 'n')}}, "A clip note is too long"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(refusal("save_footage_analysis", {{"clips", {c.note}}}), c.text) << c.note.dump();
  }
  EXPECT_EQ(refusal("save_footage_analysis", {{"clips", Json::array()}}),
            "Pass clips, sequence or both");
  EXPECT_EQ(refusal("save_footage_analysis", {{"clips", {3}}}), "Each clip note must be an object");
  EXPECT_FALSE(fs::exists(store("analysis.json")));
  // {"notes":"..."} is 12 bytes around its text: exactly 8,000 bytes is accepted.
  const Json saved = call_json("save_footage_analysis",
                               {{"clips",
                                 {{{"file", "a.mp4"},
                                   {"shotType", std::string(40, 'e')},
                                   {"deadTime", {{0, 1.5, "Finger over the lens"}, {0, 1.5}}},
                                   {"evidence", {{{"second", 0}, {"observation", "x"}}}}},
                                  {{"file", "a.mp4"}, {"notes", std::string(8'000 - 12, 'n')}}}}});
  EXPECT_EQ(saved["savedClips"], 2);
}

TEST_F(AnalysisTools, RecordBriefFollowsTheContentTypeAndTheSpeechLabels) {
  add_files({"a.mp4", "b.mp4"});
  EXPECT_EQ(refusal("record_brief", {{"contentType", "nonverbal"}}),
            "For nonverbal footage, call scan_folder for the folder first (it listens for "
            "talking), or pass transcribe with the user's answer");
  EXPECT_EQ(refusal("record_brief", {{"contentType", "Talking"}}),
            "contentType must be talking, nonverbal or hybrid");
  EXPECT_EQ(refusal("record_brief", Json::object()), "Missing contentType");
  EXPECT_FALSE(fs::exists(store("analysis.json")));

  const Json hybrid = call("record_brief", {{"contentType", "hybrid"}, {"transcribe", false}});
  ASSERT_EQ(hybrid["content"].size(), 2u);
  EXPECT_TRUE(hybrid["content"][1]["text"].get<std::string>().starts_with("# Analyze the clips"));
  const Json hybrid_reply = Json::parse(first_text(hybrid));
  EXPECT_EQ(hybrid_reply["brief"]["transcribe"], true);
  EXPECT_EQ(hybrid_reply["brief"]["source"], "user");
  EXPECT_EQ(hybrid_reply["note"], "Talking and hybrid footage is always transcribed.");
  EXPECT_EQ(read_json_file(store("analysis.json"))["brief"], hybrid_reply["brief"]);

  write_store(
      "speech.json",
      {{"files",
        {{"a.mp4",
          {{"label", "none"}, {"model", "webrtc-vad-0.3+pitch-glide-1"}, {"sizeBytes", 5}}},
         {"b.mp4",
          {{"label", "background"}, {"model", "webrtc-vad-0.3+pitch-glide-1"}, {"sizeBytes", 5}}}}},
       {"version", 1}});
  const Json silent = Json::parse(first_text(call("record_brief", {{"contentType", "nonverbal"}})));
  EXPECT_EQ(silent["brief"]["transcribe"], false);
  EXPECT_FALSE(silent["brief"].contains("transcribeClips"));
  EXPECT_TRUE(silent["next"].get<std::string>().starts_with(
      "A no-talking video with no one talking in it (scan_folder)"));
  const Json wanted = Json::parse(first_text(
      call("record_brief", {{"contentType", "nonverbal"}, {"transcribe", true}, {"note", "  "}})));
  EXPECT_EQ(wanted["brief"]["transcribeClips"], "talking");
  EXPECT_EQ(wanted["transcribeFiles"], Json::array());
  EXPECT_FALSE(wanted["brief"].contains("note"));
  EXPECT_TRUE(
      wanted["next"].get<std::string>().starts_with("A no-talking video with some talking"));

  Json analysis = read_json_file(store("analysis.json"));
  analysis["updatedAt"] = 32'000'000'000'000;
  write_store("analysis.json", analysis);
  const Json talking = call("record_brief", {{"contentType", "talking"}, {"transcribeAll", true}});
  ASSERT_EQ(talking["content"].size(), 1u);
  const Json talking_reply = Json::parse(first_text(talking));
  EXPECT_EQ(talking_reply["brief"]["savedAt"], 32'000'000'000'001);
  EXPECT_FALSE(talking_reply["brief"].contains("transcribeClips"));
  EXPECT_EQ(read_json_file(store("analysis.json"))["updatedAt"], 32'000'000'000'001);
}

TEST_F(AnalysisTools, GetFootageAnalysisPagesFiftyAndCountsEveryVideo) {
  std::vector<std::string> names;
  for (int i = 0; i < 120; ++i)
    names.push_back("v" +
                    std::string(i < 10    ? "00"
                                : i < 100 ? "0"
                                          : "") +
                    std::to_string(i) + ".mp4");
  add_files(names);
  write_store(
      "analysis.json",
      {{"clips",
        {{"v000.mp4",
          {{"orientationCheck", {{"shape", "landscape"}}}, {"savedAt", 1}, {"sizeBytes", 8}}},
         {"v001.mp4", {{"scene", "x"}, {"sizeBytes", 8}}},
         {"v002.mp4", {{"scene", "x"}, {"sizeBytes", 9}}},
         {"gone.mp4", {{"scene", "x"}}}}},
       {"sequences", Json::object()},
       {"updatedAt", 4},
       {"version", 1}});
  const Json first = call_json("get_footage_analysis", {{"startIndex", -1}});
  EXPECT_EQ(first["clips"].size(), 50u);
  EXPECT_EQ(first["startIndex"], 0);
  EXPECT_EQ(first["nextStartIndex"], 50);
  EXPECT_EQ(first["notesForMissingFiles"], Json({"gone.mp4"}));
  EXPECT_EQ(first["counts"], (Json{{"changed", 1},
                                   {"current", 1},
                                   {"new", 118},
                                   {"orientationChecked", 1},
                                   {"transcribed", 0},
                                   {"videos", 120},
                                   {"viewedThroughEnd", 0}}));
  EXPECT_EQ(first["clips"][0]["state"], "new") << "a note of an orientation check alone";
  EXPECT_EQ(first["clips"][0]["orientationChecked"], true);
  EXPECT_EQ(first["clips"][2]["state"], "changed");
  EXPECT_EQ(first["clips"][2]["note"]["scene"], "x");
  EXPECT_EQ(first["clips"][2]["transcript"], "none");
  EXPECT_TRUE(first["brief"].is_null());
  EXPECT_EQ(first["updatedAt"], 4);
  const Json last = call_json("get_footage_analysis", {{"startIndex", 100}});
  EXPECT_EQ(last["clips"].size(), 20u);
  EXPECT_TRUE(last["nextStartIndex"].is_null());
  const Json past = call_json("get_footage_analysis", {{"startIndex", 500}});
  EXPECT_EQ(past["clips"], Json::array());
  EXPECT_EQ(past["startIndex"], 500);
}

TEST_F(AnalysisTools, SequencesNeedOneCheckedShapeAndAConfirmedOnePassesTheCheckpoint) {
  add_files({"a.mp4", "b.mp4", "c.mp4"});
  const auto checked = [](const char* shape) {
    return Json{{"orientationCheck", {{"shape", shape}, {"turnClockwise", 0}}}, {"sizeBytes", 5}};
  };
  write_store("analysis.json", {{"clips",
                                 {{"a.mp4", checked("landscape")},
                                  {"b.mp4", checked("portrait")},
                                  {"c.mp4", checked("landscape")}}},
                                {"sequences", {{"portrait", {{"scenes", Json::array()}}}}},
                                {"version", 1}});
  const auto scenes = [](Json clips) { return Json::array({{{"clips", clips}, {"name", "All"}}}); };
  EXPECT_EQ(
      refusal("save_footage_analysis", {{"sequence", {{"scenes", scenes({"a.mp4", "b.mp4"})}}}}),
      "A sequence holds one orientation, but this one names landscape and portrait clips. "
      "Save one sequence per orientation group.");
  EXPECT_EQ(refusal("save_footage_analysis", {{"sequence", "not an object"}}),
            "sequence.scenes names no clips");
  EXPECT_EQ(refusal("save_footage_analysis",
                    {{"clips", {{{"file", "a.mp4"}, {"sizeBytes", 9}, {"scene", "x"}}}},
                     {"sequence", {{"scenes", scenes({"zz.mp4"})}}}}),
            "zz.mp4 is not in the footage folder");
  const std::string before = file_text(store("analysis.json"));
  const std::string refused =
      refusal("save_footage_analysis",
              {{"clips", {{{"file", "a.mp4"}, {"scene", "Hall"}}}},
               {"sequence", {{"confirmed", true}, {"scenes", scenes({"a.mp4", "c.mp4"})}}}});
  EXPECT_TRUE(
      refused.starts_with("The landscape sequence cannot be confirmed yet.\nNo brief for "
                          "this footage."))
      << refused;
  EXPECT_EQ(file_text(store("analysis.json")), before) << "not even the note landed";

  // A report that cannot be written does not undo the save.
  fs::create_directories(store("analysis.md") / "blocked");
  const Json saved =
      call_json("save_footage_analysis", {{"sequence", {{"scenes", scenes({"a.mp4", "c.mp4"})}}}});
  EXPECT_EQ(saved["sequenceSaved"], true);
  EXPECT_EQ(saved["savedClips"], 0);
  EXPECT_EQ(saved["sequenceWarnings"],
            (Json{{"landscape", Json::array()}, {"portrait", Json::array()}}));
  EXPECT_TRUE(saved["reportError"].get<std::string>().starts_with(
      "The analysis was saved, but its report analysis.md could not be written: "));
  const Json stored = read_json_file(store("analysis.json"))["sequences"]["landscape"];
  EXPECT_EQ(stored["confirmed"], false);
  EXPECT_EQ(stored["savedAt"], saved["updatedAt"]);
}

class OrientationVerdicts : public AnalysisTools {
 protected:
  void SetUp() override {
    make_test_clip(footage_.path() / "wide.mp4", 1);
    make_test_clip(footage_.path() / "tall.mp4", 1, "90x160");
  }
  void mark_shown() {
    Json files = Json::object();
    for (const char* name : {"wide.mp4", "tall.mp4"}) {
      files[name] = {{"orientationSheet", true},
                     {"sizeBytes", fs::file_size(footage_.path() / name)},
                     {"viewed", Json::array()}};
    }
    write_store("inspection.json", {{"files", files}, {"version", 1}});
  }
  static Json verdict(const char* file, Json turn, const char* evidence = "sign reads level") {
    return {{"evidence", evidence}, {"file", file}, {"turn", std::move(turn)}};
  }
};

TEST_F(OrientationVerdicts, TurnsAreNormalisedAndEveryVerdictIsNeeded) {
  EXPECT_EQ(refusal("record_orientation", {{"checks", {verdict("wide.mp4", 0)}}}),
            "Every video needs a verdict; missing tall.mp4. Look at each on orientation_sheet and "
            "pass turn 0 when it is already upright.");
  EXPECT_EQ(
      refusal("record_orientation", {{"checks", {verdict("wide.mp4", 0), verdict("tall.mp4", 0)}}}),
      "Look before judging: tall.mp4, wide.mp4 have not been shown on orientation_sheet (or "
      "changed since). Page orientation_sheet through the whole folder first.");
  mark_shown();
  EXPECT_EQ(refusal("record_orientation",
                    {{"checks", {verdict("wide.mp4", 90.0), verdict("tall.mp4", 0)}}}),
            "wide.mp4: turn must be 0, 90, -90, 180 or \"uncertain\"");
  EXPECT_EQ(refusal("record_orientation",
                    {{"checks", {verdict("wide.mp4", 45), verdict("tall.mp4", 0)}}}),
            "wide.mp4: turn must be 0, 90, -90 or 180");
  EXPECT_EQ(
      refusal("record_orientation", {{"checks", {verdict("wide.mp4", 0), verdict("wide.mp4", 0)}}}),
      "wide.mp4 is checked twice");
  EXPECT_TRUE(refusal("record_orientation",
                      {{"checks", {verdict("wide.mp4", "uncertain"), verdict("tall.mp4", 0)}}})
                  .starts_with("Orientation is uncertain for wide.mp4. No verdicts were saved."));
  const std::string no_evidence =
      refusal("record_orientation",
              {{"checks", {verdict("wide.mp4", 0, " "), verdict("tall.mp4", -90, "")}}});
  EXPECT_NE(no_evidence.find("): tall.mp4 (turn -90), wide.mp4 (turn 0). Compare"),
            std::string::npos)
      << no_evidence;
  EXPECT_FALSE(fs::exists(store("analysis.json")));

  write_store("analysis.json",
              {{"clips",
                {{"wide.mp4",
                  {{"scene", "kept"}, {"sizeBytes", fs::file_size(footage_.path() / "wide.mp4")}}},
                 {"tall.mp4", {{"scene", "dropped"}, {"sizeBytes", 1}}}}},
               {"updatedAt", 32'000'000'000'000},
               {"version", 1}});
  const Json reply = call_json("record_orientation",
                               {{"checks", {verdict("wide.mp4", 270), verdict("tall.mp4", 0)}}});
  const Json analysis = read_json_file(store("analysis.json"));
  const Json& wide = analysis["clips"]["wide.mp4"];
  EXPECT_EQ(wide["orientationCheck"], (Json{{"checkedAt", 32'000'000'000'001},
                                            {"evidence", "sign reads level"},
                                            {"shape", "portrait"},
                                            {"turnClockwise", -90}}));
  EXPECT_EQ(wide["scene"], "kept");
  EXPECT_FALSE(analysis["clips"]["tall.mp4"].contains("scene")) << "made for another size";
  EXPECT_EQ(analysis["updatedAt"], 32'000'000'000'001);
  EXPECT_EQ(reply["groups"], Json::parse(R"({"portrait":{"files":["tall.mp4","wide.mp4"],
      "label":"Vertical","turned":[{"file":"wide.mp4","turnClockwise":-90}]}})"));
  EXPECT_TRUE(reply["next"].get<std::string>().starts_with("One orientation."));
}

// A folder holding a video beside an audio-only file with a video's extension and a broken file:
// the unreadable two are named wherever the road lists the folder and need no verdict, so the
// readable video goes from the orientation sheet to a project.
TEST_F(AnalysisTools, UnreadableFilesAreNamedAndLeftOutOfTheRoadToAProject) {
  make_test_clip(footage_.path() / "clip.mp4", 1);
  make_clip(footage_.path() / "voice.mp4", "-f lavfi -i sine=duration=1 -c:a aac");
  write_text(footage_.path() / "broken.mp4", "garbage");
  const auto skipped_names = [](const Json& reply) {
    std::vector<std::string> names;
    for (const Json& skipped : reply["skippedFiles"]) {
      EXPECT_FALSE(skipped["error"].get<std::string>().empty()) << skipped;
      names.push_back(skipped["file"]);
    }
    return names;
  };
  const std::vector<std::string> unreadable{"broken.mp4", "voice.mp4"};

  ASSERT_TRUE(call_json("record_brief", {{"contentType", "talking"}}).contains("brief"));
  EXPECT_EQ(refusal("create_talking_project", Json::object()),
            "Check orientation first: clip.mp4 has no orientation check. Page orientation_sheet "
            "through the folder, then call record_orientation with a turn for every video.");

  const Json sheet = call("orientation_sheet", Json::object());
  ASSERT_FALSE(sheet.value("isError", false)) << first_text(sheet);
  const Json rows = Json::parse(first_text(sheet));
  EXPECT_EQ(rows["totalVideos"], 1);
  ASSERT_EQ(rows["clips"].size(), 1u);
  EXPECT_EQ(rows["clips"][0]["file"], "clip.mp4");
  EXPECT_EQ(skipped_names(rows), unreadable);
  EXPECT_EQ(result_image_size(sheet), (std::pair{1974, 252})) << "one row";

  EXPECT_EQ(refusal("record_orientation",
                    {{"checks", {{{"file", "voice.mp4"}, {"turn", 0}, {"evidence", "level"}}}}}),
            "voice.mp4 is not a video in this folder");
  const Json recorded = call_json(
      "record_orientation",
      {{"checks", {{{"file", "clip.mp4"}, {"turn", 0}, {"evidence", "text reads level"}}}}});
  EXPECT_EQ(recorded["groups"]["landscape"]["files"], Json::array({"clip.mp4"}));
  EXPECT_EQ(skipped_names(recorded), unreadable);
  const Json analysis = read_json_file(store("analysis.json"));
  EXPECT_FALSE(analysis["clips"].contains("voice.mp4"));
  EXPECT_FALSE(analysis["clips"].contains("broken.mp4"));

  const Json project = call_json("create_talking_project", Json::object());
  EXPECT_EQ(project["clips"], 1);
  EXPECT_EQ(skipped_names(project), unreadable);
}

// Every video of the folder is unreadable: the sheet says so rather than showing nothing.
TEST_F(AnalysisTools, AFolderOfOnlyUnreadableVideosIsRefusedSo) {
  write_text(footage_.path() / "broken.mp4", "garbage");
  for (const char* tool : {"orientation_sheet", "record_orientation"}) {
    const std::string text = refusal(tool, {{"checks", Json::array()}});
    EXPECT_TRUE(text.starts_with("None of the videos in this folder could be read (")) << text;
    EXPECT_NE(text.find("broken.mp4"), std::string::npos) << "ffprobe's text names it: " << text;
  }
}

// Two tool servers save notes into one folder at once; each save reads, changes and writes the
// whole analysis, so without the lock one would overwrite the other's notes.
TEST(AnalysisLock, TwoServersSavingNotesAtOnceBothLand) {
  TempDir footage("lq-footage-");
  constexpr int kSaves = 25;
  for (int i = 0; i < kSaves; ++i) {
    for (const char* side : {"a", "b"}) {
      write_text(footage.path() / (side + std::to_string(i) + ".mp4"), "x");
    }
  }
  const auto save_all = [&](const std::string& side) {
    TempDir data;
    FootageAgent agent(LQ_AGENT_BINARY, data.path());
    for (int i = 0; i < kSaves; ++i) {
      const Json result =
          agent.call("save_footage_analysis",
                     {{"clips", {{{"file", side + std::to_string(i) + ".mp4"}, {"scene", side}}}},
                      {"folder", footage.path().string()}});
      EXPECT_FALSE(result.value("isError", false)) << first_text(result);
    }
  };
  std::thread a(save_all, "a");
  std::thread b(save_all, "b");
  a.join();
  b.join();
  const Json clips = read_json_file(footage.path() / ".lumenquill" / "analysis.json")["clips"];
  EXPECT_EQ(clips.size(), 2u * kSaves);
}

}  // namespace
}  // namespace lq::test
