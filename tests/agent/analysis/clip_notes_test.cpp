// The footage analysis's clip states, the brief and its transcription check, the selections that
// name the clips blocking a confirmation, and the summary of noted folders.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "analysis/notes.h"
#include "footage_fixtures.h"
#include "temp_dir.h"

namespace lq::test {
namespace {

namespace fs = std::filesystem;
using agent::Json;
using Strings = std::vector<std::string>;

TEST(ClipStates, EachVideoIsHeldAgainstItsSavedNote) {
  struct Case {
    const char* why;
    Json note;  // null: no note saved under the name
    const char* state;
  };
  const Json check = {{"shape", "landscape"}, {"turnClockwise", 0}};
  const std::vector<Case> cases = {
      {"no note", nullptr, "new"},
      {"only bookkeeping",
       {{"sizeBytes", 100}, {"savedAt", 5}, {"orientationCheck", check}},
       "new"},
      {"empty note", Json::object(), "changed"},
      {"an empty scene is analysis", {{"sizeBytes", 100}, {"scene", ""}}, "current"},
      {"size as a float", {{"sizeBytes", 100.0}, {"scene", "hall"}}, "changed"},
      {"file grew", {{"sizeBytes", 99}, {"scene", "hall"}}, "changed"},
      {"negative size", {{"sizeBytes", -100}, {"scene", "hall"}}, "changed"},
      {"size as text", {{"sizeBytes", "100"}, {"scene", "hall"}}, "changed"},
      {"note not an object", "a text", "changed"},
  };
  for (const auto& c : cases) {
    Json analysis = {{"clips", Json::object()}};
    if (!c.note.is_null()) analysis["clips"]["a.mp4"] = c.note;
    const auto states = agent::refresh_clip_states(analysis, {{"a.mp4", 100}});
    ASSERT_EQ(states.entries.size(), 1u) << c.why;
    const Json& entry = states.entries[0];
    EXPECT_EQ(entry["state"], c.state) << c.why;
    EXPECT_EQ(entry["file"], "a.mp4");
    EXPECT_EQ(entry["sizeBytes"], 100);
    if (c.note.is_null()) {
      EXPECT_FALSE(entry.contains("note")) << c.why;
    } else {
      EXPECT_EQ(entry["note"], c.note) << c.why << ": the whole note rides along";
    }
  }
}

TEST(ClipStates, NotesOfGoneVideosAreListedInNameOrderAndMalformedClipsReadAsNone) {
  const Json analysis = {{"clips",
                          {{"z.mov", {{"scene", "x"}}},
                           {"b.mp4", {{"sizeBytes", 7}, {"scene", "x"}}},
                           {"B.mp4", {{"scene", "x"}}},
                           {"a.mp4", {{"scene", "x"}}}}}};
  const auto states = agent::refresh_clip_states(analysis, {{"b.mp4", 7}, {"c.mp4", 1}});
  ASSERT_EQ(states.entries.size(), 2u);
  EXPECT_EQ(states.entries[0]["state"], "current");
  EXPECT_EQ(states.entries[1]["state"], "new");
  EXPECT_EQ(states.notes_for_missing_files, (Strings{"B.mp4", "a.mp4", "z.mov"}));

  for (const Json& bad : {Json::array({1}), Json(nullptr), Json("clips")}) {
    const auto none = agent::refresh_clip_states({{"clips", bad}}, {{"a.mp4", 1}});
    EXPECT_EQ(none.entries[0]["state"], "new");
    EXPECT_FALSE(none.entries[0].contains("note"));
    EXPECT_TRUE(none.notes_for_missing_files.empty());
  }
}

TEST(ClipStates, OrientationCheckIsCurrentOnlyForTheSizeItWasMadeFor) {
  const Json check = {{"shape", "portrait"}, {"turnClockwise", 90}};
  struct Case {
    const char* why;
    Json note;
    bool current;
  };
  const std::vector<Case> cases = {
      {"made for this size", {{"sizeBytes", 100}, {"orientationCheck", check}}, true},
      {"file changed size after the check",
       {{"sizeBytes", 90}, {"orientationCheck", check}},
       false},
      {"size as a float", {{"sizeBytes", 100.0}, {"orientationCheck", check}}, false},
      {"no check", {{"sizeBytes", 100}, {"scene", "x"}}, false},
      {"check not an object", {{"sizeBytes", 100}, {"orientationCheck", "portrait"}}, false},
  };
  for (const auto& c : cases) {
    const auto states =
        agent::refresh_clip_states({{"clips", {{"a.mp4", c.note}}}}, {{"a.mp4", 100}});
    EXPECT_EQ(agent::clip_has_current_orientation_check(states.entries[0]), c.current) << c.why;
  }
  EXPECT_FALSE(agent::clip_has_current_orientation_check({{"file", "a"}, {"sizeBytes", 1}}))
      << "no note";
  EXPECT_TRUE(agent::clip_has_current_orientation_check({{"note", {{"orientationCheck", check}}}}))
      << "both sizes absent count as equal";
}

TEST(Brief, ContentTypeAndTheSpeechFindingDecideTranscription) {
  struct Case {
    const char* why;
    const char* type;
    std::optional<bool> transcribe;
    std::optional<bool> talking;
    bool transcribe_all;
    Json brief;  // without savedAt; null for the nonverbal refusal
  };
  const std::vector<Case> cases = {
      {"talking",
       "talking",
       false,
       std::nullopt,
       false,
       {{"contentType", "talking"}, {"transcribe", true}}},
      {"hybrid ignores transcribe false",
       "hybrid",
       false,
       std::nullopt,
       false,
       {{"contentType", "hybrid"}, {"transcribe", true}}},
      {"hybrid with a finding: only the talking clips",
       "hybrid",
       std::nullopt,
       false,
       false,
       {{"contentType", "hybrid"}, {"transcribe", true}, {"transcribeClips", "talking"}}},
      {"nonverbal, one clip talks",
       "nonverbal",
       std::nullopt,
       true,
       false,
       {{"contentType", "nonverbal"}, {"transcribe", true}, {"transcribeClips", "talking"}}},
      {"nonverbal, transcribe all",
       "nonverbal",
       std::nullopt,
       true,
       true,
       {{"contentType", "nonverbal"}, {"transcribe", true}}},
      {"nonverbal, nobody talks",
       "nonverbal",
       std::nullopt,
       false,
       false,
       {{"contentType", "nonverbal"}, {"transcribe", false}}},
      {"nonverbal, the user's answer wins",
       "nonverbal",
       false,
       true,
       false,
       {{"contentType", "nonverbal"}, {"transcribe", false}}},
      {"talking with a finding keeps every clip",
       "talking",
       std::nullopt,
       true,
       false,
       {{"contentType", "talking"}, {"transcribe", true}}},
      {"nonverbal without any answer", "nonverbal", std::nullopt, std::nullopt, false, nullptr},
  };
  for (const auto& c : cases) {
    Json analysis = {{"clips", Json::object()}, {"updatedAt", 3}, {"version", 1}};
    const Json before = analysis;
    const auto brief = agent::parse_brief(analysis, c.type, c.transcribe, c.talking,
                                          c.transcribe_all, nullptr, 42);
    if (c.brief.is_null()) {
      ASSERT_FALSE(brief) << c.why;
      EXPECT_EQ(brief.error(),
                "For nonverbal footage, call scan_folder for the folder first (it listens for "
                "talking), or pass transcribe with the user's answer");
      EXPECT_EQ(analysis, before) << "a refusal changes nothing";
      continue;
    }
    ASSERT_TRUE(brief) << c.why << ": " << brief.error();
    Json expected = c.brief;
    expected["savedAt"] = 42;
    EXPECT_EQ(brief.value(), expected) << c.why;
    EXPECT_EQ(analysis["brief"], expected);
    EXPECT_EQ(analysis["updatedAt"], 42);
  }
}

TEST(Brief, ContentTypeIsExactAndNotesAreTrimmedText) {
  for (const char* type : {"Talking", "", "talk", "nonverbal "}) {
    Json analysis = Json::object();
    EXPECT_EQ(agent::parse_brief(analysis, type, true, std::nullopt, false, nullptr, 1).error(),
              "contentType must be talking, nonverbal or hybrid")
        << type;
    EXPECT_EQ(analysis, Json::object());
  }
  struct Case {
    Json note;
    Json stored;  // null: no "note"
  };
  const std::vector<Case> notes = {{"  wedding, two cameras \n", "wedding, two cameras"},
                                   {"   ", nullptr},
                                   {"\u3000", nullptr},
                                   {7, nullptr},
                                   {nullptr, nullptr}};
  for (const auto& c : notes) {
    Json analysis = Json::object();
    const auto brief =
        agent::parse_brief(analysis, "talking", std::nullopt, std::nullopt, false, c.note, 1);
    ASSERT_TRUE(brief);
    if (c.stored.is_null()) {
      EXPECT_FALSE(brief.value().contains("note")) << c.note;
    } else {
      EXPECT_EQ(brief.value()["note"], c.stored);
    }
  }
}

std::string joined(const Strings& names) {
  std::string text;
  for (const auto& name : names) text += (text.empty() ? "" : "+") + name;
  return text;
}

TEST(Brief, RequireBriefNamesTheUntranscribedClipsWhenTheBriefWantsTranscripts) {
  const std::vector<agent::FolderVideoFile> clips = {{"a.mp4", 1}, {"b.mp4", 2}, {"c.mp4", 3}};
  const agent::ClipTest only_a = [](const std::string& file, std::uint64_t size) {
    return file == "a.mp4" && size == 1;
  };
  EXPECT_EQ(agent::require_brief({{"clips", Json::object()}}, clips, only_a, joined),
            Strings{"No brief for this footage. Call scan_folder for the folder: it listens to "
                    "the clips and records what the footage is."});
  EXPECT_EQ(agent::require_brief({{"brief", "talking"}}, clips, only_a, joined).size(), 1u)
      << "a brief that is not an object is no brief";
  EXPECT_EQ(agent::require_brief({{"brief", {{"transcribe", true}}}}, clips, only_a, joined),
            Strings{"Not transcribed yet: b.mp4+c.mp4. The brief says to transcribe this "
                    "footage: transcribe_footage for the folder, then transcription_status with "
                    "the folder until done."});
  for (const Json& transcribe : {Json(false), Json("true"), Json(1), Json(nullptr)}) {
    EXPECT_TRUE(
        agent::require_brief({{"brief", {{"transcribe", transcribe}}}}, clips, only_a, joined)
            .empty())
        << transcribe;
  }
  EXPECT_TRUE(
      agent::require_brief({{"brief", {{"transcribe", true}}}}, {}, only_a, joined).empty());
}

TEST(ClipSelections, NameTheClipsThatBlockAConfirmation) {
  const std::vector<Json> entries = {
      {{"file", "keep.mp4"}, {"sizeBytes", 10}, {"state", "current"}, {"note", {{"usable", true}}}},
      {{"file", "filed.mp4"}, {"sizeBytes", 11}, {"state", "current"}, {"note", Json::object()}},
      {{"file", "bad.mp4"}, {"sizeBytes", 12}, {"state", "current"}, {"note", {{"usable", false}}}},
      {{"file", "dup.mp4"},
       {"sizeBytes", 13},
       {"state", "current"},
       {"note", {{"usable", true}, {"duplicateOf", "keep.mp4"}}}},
      {{"file", "new.mp4"}, {"sizeBytes", 14}, {"state", "new"}},
      {{"file", 5}, {"sizeBytes", -1}, {"state", "changed"}},
      "not an entry",
  };
  EXPECT_EQ(agent::clips_without_current_note(entries), (Strings{"new.mp4", "", ""}));
  EXPECT_EQ(agent::retained_clips_outside_scenes(entries, {"filed.mp4"}), Strings{"keep.mp4"});
  EXPECT_EQ(agent::retained_clips_outside_scenes(entries, {}), (Strings{"keep.mp4", "filed.mp4"}));

  const auto sizes = agent::clip_sizes(entries);
  ASSERT_EQ(sizes.size(), 5u);
  EXPECT_EQ(sizes[4].name, "new.mp4");
  EXPECT_EQ(sizes[4].size_bytes, 14u);

  const agent::ClipTest viewed = [](const std::string& file, std::uint64_t) {
    return file != "bad.mp4";
  };
  EXPECT_EQ(agent::clips_failing_check(entries, viewed), (Strings{"bad.mp4", "", ""}));
}

TEST(FolderSummary, ListsOnlyFoldersWithNotesOrAPlanUpToTheLimit) {
  TempDir root;
  const auto folder_with = [&](const std::string& name, const std::string& analysis) {
    const fs::path folder = root.path() / name;
    fs::create_directories(folder / ".lumenquill");
    if (!analysis.empty()) write_text(folder / ".lumenquill" / "analysis.json", analysis);
    return folder;
  };
  std::vector<fs::path> folders = {
      folder_with("notes", R"({"version":1,"clips":{"a.mp4":{},"b.mp4":{}}})"),
      folder_with("plan", R"({"version":1,"clips":{},"sequences":{"portrait":{}}})"),
      folder_with("empty", R"({"version":1,"clips":{},"sequences":{}})"),
      folder_with("version2", R"({"version":2,"clips":{"a.mp4":{}}})"),
      folder_with("broken", R"({"version":1,"clips":)"),
      folder_with("none", ""),
      root.path() / "missing",
  };
  fs::create_directories(root.path() / "dir" / ".lumenquill" / "analysis.json");
  folders.push_back(root.path() / "dir");

  const auto summary = agent::folder_analysis_summary(folders, 12);
  ASSERT_EQ(summary.size(), 2u);
  EXPECT_EQ(summary[0],
            (Json{{"folder", folders[0].string()}, {"hasPlan", false}, {"notedClips", 2}}));
  EXPECT_EQ(summary[1],
            (Json{{"folder", folders[1].string()}, {"hasPlan", true}, {"notedClips", 0}}));

  std::vector<fs::path> many(13, folders[0]);
  EXPECT_EQ(agent::folder_analysis_summary(many, 12).size(), 12u);
}

TEST(ClipSelections, PlanClipsAreExcludedOnlyByACurrentUnusableOrDuplicateNote) {
  const std::vector<Json> records = {
      {{"file", "dup.mp4"},
       {"state", "current"},
       {"note", {{"usable", true}, {"duplicateOf", "a"}}}},
      {{"file", "bad.mp4"}, {"state", "current"}, {"note", {{"usable", false}}}},
      {{"file", "stale.mp4"}, {"state", "changed"}, {"note", {{"usable", false}}}},
      {{"file", "fresh.mp4"}, {"state", "new"}, {"note", {{"duplicateOf", "a"}}}},
      {{"file", "fine.mp4"}, {"state", "current"}, {"note", {{"usable", "no"}}}},
      {{"file", "odd.mp4"}, {"state", "current"}, {"note", "unusable"}},
      {{"file", "bad.mp4"}, {"state", "current"}, {"note", {{"usable", true}}}},
  };
  const Strings plan = {"fine.mp4", "bad.mp4", "stale.mp4",  "fresh.mp4",
                        "odd.mp4",  "dup.mp4", "unknown.mp4"};
  const auto excluded = agent::excluded_plan_clips(plan, records);
  EXPECT_EQ(Strings(excluded.begin(), excluded.end()), (Strings{"bad.mp4", "dup.mp4"}));
}

}  // namespace
}  // namespace lq::test
