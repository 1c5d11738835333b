// The checkpoint a confirmed sequence must pass: which problems it names, in which order, and how
// long lists of clips are cut short.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis/checkpoint.h"

namespace lq::test {
namespace {

using agent::Json;

// A clip state as the folder's clip states give it, checked as `shape` unless that is empty.
Json clip_state(const std::string& file, const char* state, const char* shape = "landscape",
                Json note = Json::object()) {
  if (*shape) note["orientationCheck"] = {{"shape", shape}, {"turnClockwise", 0}};
  note["sizeBytes"] = 10;
  return {{"file", file}, {"note", std::move(note)}, {"sizeBytes", 10}, {"state", state}};
}

const Json kEmpty{{"files", Json::object()}, {"version", 1}};

std::optional<std::string> check(const Json& analysis, const std::vector<Json>& entries,
                                 const std::map<std::string, std::size_t>& positions = {}) {
  return agent::sequence_confirmation_check(analysis, "landscape", entries,
                                            agent::FolderStores{kEmpty, kEmpty, kEmpty}, positions);
}

TEST(ShortNameList, EightNamesInFullThenACount) {
  std::vector<std::string> names;
  for (int i = 1; i <= 8; ++i) names.push_back("c" + std::to_string(i));
  EXPECT_EQ(agent::short_name_list(names), "c1, c2, c3, c4, c5, c6, c7, c8");
  names.push_back("c9");
  EXPECT_EQ(agent::short_name_list_from_slice(names), "c1, c2, c3, c4, c5, c6, c7, c8 and 1 more");
  EXPECT_EQ(agent::short_name_list({}), "");
}

TEST(SequenceCheckpoint, NamesEveryMissingStepAndOnlyTheFirstOrderViolation) {
  std::vector<Json> entries;
  for (int i = 1; i <= 9; ++i) entries.push_back(clip_state("c" + std::to_string(i), "new"));
  entries.push_back(clip_state("kept.mp4", "current"));
  entries.push_back(clip_state("dropped.mp4", "current", "landscape", {{"usable", false}}));
  entries.push_back(clip_state("copy.mp4", "current", "landscape", {{"duplicateOf", "kept.mp4"}}));
  entries.push_back(clip_state("tall.mp4", "current", "portrait"));
  const Json analysis{
      {"brief", {{"contentType", "nonverbal"}, {"transcribe", false}}},
      {"sequences",
       {{"landscape", {{"scenes", {{{"clips", {"c1", "c3", "c2", "c1", "elsewhere.mp4"}}}}}}}}}};
  const auto refusal = check(analysis, entries, {{"c1", 0}, {"c2", 1}, {"c3", 2}});
  ASSERT_TRUE(refusal);
  EXPECT_EQ(*refusal,
            "The landscape sequence cannot be confirmed yet.\n"
            "No current note for c1, c2, c3, c4, c5, c6, c7, c8 and 1 more.\n"
            "Not viewed through to the end: c1, c2, c3, c4, c5, c6, c7, c8 and 4 more (page "
            "clip_filmstrip until nextStartIndex is null).\n"
            "Retained but not in any scene: kept.mp4. Add each to a scene, or record why it is "
            "excluded (usable:false with unusableReason, or duplicateOf with duplicateReason).\n"
            "c2 comes before c3 in recording order but is placed after it. Keep the clips in "
            "recording order, oldest to newest (scan_folder's order, with clips that have no "
            "recording time last), and leave reshoots and return visits where they were filmed: "
            "the user moves them. If the user asked for a different order, save the sequence "
            "with order \"story\" and each move with its reason, then confirm it again.");

  Json story = analysis;
  story["sequences"]["landscape"]["order"] = "story";
  EXPECT_EQ(check(story, entries, {{"c1", 0}, {"c2", 1}, {"c3", 2}})->find("recording order"),
            std::string::npos);
}

TEST(SequenceCheckpoint, TalkingFootageNeedsOnlyChecksAndTranscripts) {
  const std::vector<Json> entries = {clip_state("a.mp4", "new"), clip_state("b.mp4", "new")};
  const Json transcripts{
      {"files",
       {{"a.mp4", {{"coverage", {{0, 5}}}, {"durationSec", 5}, {"sizeBytes", 10}}},
        {"b.mp4", {{"noAudio", true}, {"sizeBytes", 10}}}}},
      {"version", 1}};
  const Json analysis{{"brief", {{"contentType", "talking"}, {"transcribe", true}}}};
  EXPECT_FALSE(agent::sequence_confirmation_check(
      analysis, "landscape", entries, agent::FolderStores{kEmpty, transcripts, kEmpty}, {}));
  const auto refusal = check(analysis, entries);
  ASSERT_TRUE(refusal);
  EXPECT_EQ(*refusal,
            "The landscape sequence cannot be confirmed yet.\nNot transcribed yet: a.mp4, b.mp4. "
            "The brief says to transcribe this footage: transcribe_footage for the folder, then "
            "transcription_status with the folder until done.");
}

TEST(SequenceCheckpoint, AnUncheckedVideoWithoutABriefIsNamedFirst) {
  const auto refusal = check(Json::object(), {clip_state("solo.mp4", "new", "")});
  ASSERT_TRUE(refusal);
  EXPECT_EQ(*refusal,
            "The landscape sequence cannot be confirmed yet.\n"
            "No orientation check for solo.mp4 (orientation_sheet, then record_orientation).\n"
            "No brief for this footage. Call scan_folder for the folder: it listens to the clips "
            "and records what the footage is.");
}

}  // namespace
}  // namespace lq::test
