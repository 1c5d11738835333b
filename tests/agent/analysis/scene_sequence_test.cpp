// Storing a folder's master sequence, the story-order rule, the walks over clip names and span
// lists, and the keyword warnings about filings that look wrong.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis/sequence.h"

namespace lq::test {
namespace {

using agent::Json;
using Strings = std::vector<std::string>;

const std::vector<agent::FolderVideoFile> kVideos = {
    {"a.mp4", 1}, {"b.mp4", 2}, {"c.mp4", 3}, {".hidden.mp4", 4}, {"x:y.mp4", 5}};

Json scene(const std::string& name, Json clips) {
  return {{"name", name}, {"clips", clips}};
}

TEST(StoreSequence, RefusesTheFirstFailingCheckAndLeavesTheAnalysisAlone) {
  struct Case {
    const char* why;
    Json sequence;
    const char* error;
  };
  const Json ok_scenes = Json::array({scene("Start", {"a.mp4"})});
  const std::vector<Case> cases = {
      {"a list", Json::array({1}), "sequence.scenes must be a list"},
      {"a text", "scenes", "sequence.scenes must be a list"},
      {"scenes as an object", {{"scenes", {{"name", "x"}}}}, "sequence.scenes must be a list"},
      {"no scenes", {{"scenes", Json::array()}}, "sequence.scenes is empty"},
      {"blank name", {{"scenes", {scene(" \t", {"a.mp4"})}}}, "Every scene needs a name"},
      {"scene not an object", {{"scenes", {"Start"}}}, "Every scene needs a name"},
      {"name a number",
       {{"scenes", {{{"name", 3}, {"clips", {"a.mp4"}}}}}},
       "Every scene needs a name"},
      {"no clips", {{"scenes", {{{"name", "Start"}}}}}, "Every scene needs a clips list"},
      {"a numeric clip",
       {{"scenes", {scene("Start", {"a.mp4", 42})}}},
       "Scene clips are file names"},
      {"not a video here",
       {{"scenes", {scene("Start", {"d.mp4"})}}},
       "d.mp4 is not in the footage folder"},
      {"a path",
       {{"scenes", {scene("Start", {"sub/a.mp4"})}}},
       "sub/a.mp4 is not in the footage folder"},
      {"hidden name that exists",
       {{"scenes", {scene("Start", {".hidden.mp4"})}}},
       ".hidden.mp4 is not in the footage folder"},
      {"colon name that exists",
       {{"scenes", {scene("Start", {"x:y.mp4"})}}},
       "x:y.mp4 is not in the footage folder"},
      {"twice in one scene",
       {{"scenes", {scene("Start", {"a.mp4", "a.mp4"})}}},
       "a.mp4 appears in the sequence twice"},
      {"in two scenes",
       {{"scenes", {scene("Start", {"a.mp4", "b.mp4"}), scene("End", {"c.mp4", "b.mp4"})}}},
       "b.mp4 appears in the sequence twice"},
      {"confirmed as text",
       {{"scenes", ok_scenes}, {"confirmed", "yes"}},
       "sequence.confirmed must be true or false"},
      {"confirmed null",
       {{"scenes", ok_scenes}, {"confirmed", nullptr}},
       "sequence.confirmed must be true or false"},
      {"order capitalised",
       {{"scenes", ok_scenes}, {"order", "Story"}},
       "sequence.order must be recorded or story"},
      {"order null",
       {{"scenes", ok_scenes}, {"order", nullptr}},
       "sequence.order must be recorded or story"},
      {"request null",
       {{"scenes", ok_scenes}, {"userRequest", nullptr}},
       "sequence.userRequest must be the user's words, up to 1,000 characters"},
      {"request of 1,001 characters",
       {{"scenes", ok_scenes}, {"userRequest", std::string(1001, 'w')}},
       "sequence.userRequest must be the user's words, up to 1,000 characters"},
      {"checks run in order",
       {{"scenes", {scene("Start", {"a.mp4"}), {{"clips", Json::array()}}}}, {"order", "random"}},
       "Every scene needs a name"},
  };
  const Json analysis = {{"clips", Json::object()}, {"sequences", {{"portrait", {{"x", 1}}}}}};
  for (const auto& c : cases) {
    Json changed = analysis;
    EXPECT_EQ(agent::store_sequence(changed, "landscape", c.sequence, kVideos, 9).value_or("ok"),
              c.error)
        << c.why;
    EXPECT_EQ(changed, analysis) << c.why;
  }
  Json analysis_copy = analysis;
  EXPECT_EQ(agent::store_sequence(analysis_copy, "landscape",
                                  {{"scenes", {scene("Start", {"a.mp4"})}}}, {}, 9),
            "a.mp4 is not in the footage folder")
      << "an empty folder holds no clip";
}

TEST(StoreSequence, StoresTheSequenceAsSentWithItsStampAndConfirmation) {
  // 1,000 two-byte characters: the limit counts characters, not bytes.
  std::string request;
  for (int i = 0; i < 1000; ++i) request += "\u00e9";
  const Json sequence = {{"scenes",
                          {{{"name", " Start "}, {"clips", {"b.mp4", "a.mp4"}}, {"note", "n"}},
                           scene("Empty", Json::array())}},
                         {"moves", {{{"file", "b.mp4"}, {"reason", "reshoot"}}}},
                         {"order", "story"},
                         {"userRequest", request},
                         {"extra", {1, 2}}};
  Json analysis = {{"clips", {{"a.mp4", {{"scene", "x"}}}}},
                   {"sequences", {{"portrait", {{"confirmed", true}}}}},
                   {"updatedAt", 5}};
  ASSERT_EQ(agent::store_sequence(analysis, "landscape", sequence, kVideos, 77), std::nullopt);
  Json expected = sequence;
  expected["savedAt"] = 77;
  expected["confirmed"] = false;
  EXPECT_EQ(analysis["sequences"]["landscape"], expected);
  EXPECT_EQ(analysis["sequences"]["portrait"], (Json{{"confirmed", true}})) << "other shapes stay";
  EXPECT_EQ(analysis["updatedAt"], 5);
  EXPECT_EQ(analysis["clips"], (Json{{"a.mp4", {{"scene", "x"}}}}));
  EXPECT_EQ(&agent::saved_sequence(analysis, "landscape"), &analysis["sequences"]["landscape"]);

  // Saving again without confirmation withdraws it; a list under "sequences" is replaced.
  Json confirmed = sequence;
  confirmed["confirmed"] = true;
  ASSERT_EQ(agent::store_sequence(analysis, "landscape", confirmed, kVideos, 78), std::nullopt);
  EXPECT_EQ(analysis["sequences"]["landscape"]["confirmed"], true);
  ASSERT_EQ(agent::store_sequence(analysis, "landscape", sequence, kVideos, 79), std::nullopt);
  EXPECT_EQ(analysis["sequences"]["landscape"]["confirmed"], false);

  Json listed = {{"sequences", Json::array({1})}};
  ASSERT_EQ(agent::store_sequence(listed, "square", sequence, kVideos, 1), std::nullopt);
  EXPECT_EQ(listed["sequences"].size(), 1u);
  EXPECT_TRUE(agent::saved_sequence(listed, "portrait").is_null());
  EXPECT_TRUE(agent::saved_sequence(Json::array(), "square").is_null());
}

TEST(StoryOrder, NeedsTheUsersWordsWhenClipsHaveRecordingTimes) {
  const std::string refusal =
      "Story order is only for an order the user asked for. Pass their words asking for it as "
      "sequence.userRequest, or save the sequence in recording order (leave order out): clips "
      "stay oldest to newest and the user moves any reshoot or return visit themselves.";
  struct Case {
    Json sequence;
    bool timed;
    bool refused;
  };
  const std::vector<Case> cases = {
      {{{"order", "story"}}, true, true},
      {{{"order", "story"}, {"userRequest", "  \n"}}, true, true},
      {{{"order", "story"}, {"userRequest", 5}}, true, true},
      {{{"order", "story"}, {"userRequest", "put the toast last"}}, true, false},
      {{{"order", "story"}}, false, false},
      {{{"order", "recorded"}}, true, false},
      {{{"order", "random"}}, true, false},
      {"story", true, false},
  };
  for (const auto& c : cases) {
    const auto result = agent::check_story_order(c.sequence, c.timed);
    EXPECT_EQ(result.has_value(), c.refused) << c.sequence << " timed " << c.timed;
    if (result) {
      EXPECT_EQ(*result, refusal);
    }
  }
}

TEST(SceneWalks, ClipNamesAndCoverageSpansSkipWhatIsMalformed) {
  const Json scenes = {scene("A", {"a.mp4", 3, "b.mp4"}),
                       "not a scene",
                       {{"name", "B"}, {"clips", "c.mp4"}},
                       scene("C", {"a.mp4"})};
  EXPECT_EQ(agent::scene_clip_names(scenes), (Strings{"a.mp4", "b.mp4", "a.mp4"}));
  EXPECT_TRUE(agent::scene_clip_names({{"clips", {"a.mp4"}}}).empty());
  EXPECT_EQ(agent::scene_clip_files(Json::array({"x", nullptr, "y"})), (Strings{"x", "y"}));
  EXPECT_TRUE(agent::scene_clip_files(nullptr).empty());

  const Json spans = Json::parse(R"([[3, 1], [0, 2.5, 9], true, [1], [4, 4], [5, "6"], [7, 8]])");
  std::vector<agent::Span> read;
  std::size_t position = 0;
  while (const auto span = agent::next_coverage_span(spans, position)) read.push_back(*span);
  EXPECT_EQ(read, (std::vector<agent::Span>{{0, 2.5}, {7, 8}}));
  EXPECT_EQ(agent::next_coverage_span(spans, position), std::nullopt) << "stays at the end";
  std::size_t start = 0;
  EXPECT_EQ(agent::next_coverage_span(Json::array({Json::array({std::nan(""), 1.0})}), start),
            std::nullopt);
  EXPECT_EQ(agent::next_coverage_span(Json{{"a", 1}}, start), std::nullopt);
}

TEST(SubjectWords, KeepsDistinctLongWordsThatAreNotStopWords) {
  struct Case {
    const char* subject;
    Strings words;
  };
  const std::vector<Case> cases = {
      {"Fresh bread rolls, bread basket on a wooden table", {"bread", "rolls", "basket", "wooden"}},
      {"Assorted fresh pastries", {"pastries"}},
      {"Tea", {}},
      {"CRÈME brûlée—ÉCLAIRS", {"crème", "brûlée", "éclairs"}},
      {"2024 cake_pops", {"2024", "cake", "pops"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(agent::subject_words({{"subject", c.subject}}), c.words) << c.subject;
  }
  EXPECT_TRUE(agent::subject_words({{"subject", 5}}).empty());
  EXPECT_TRUE(agent::subject_words("bread rolls").empty());
}

// The one warning each check draws, by its opening words.
Strings warning_heads(const std::vector<std::string>& warnings) {
  Strings heads;
  for (const auto& w : warnings) heads.push_back(w.substr(0, w.find(':')));
  return heads;
}

Json story(Json scenes, Json clips, Json brief = nullptr) {
  Json analysis = {{"clips", clips},
                   {"sequences", {{"landscape", {{"order", "story"}, {"scenes", scenes}}}}}};
  if (!brief.is_null()) analysis["brief"] = brief;
  return analysis;
}

TEST(SequenceWarnings, EachCheckFiresOnItsWords) {
  const Json lobby = {{"subject", "hotel lobby"}};
  struct Case {
    const char* why;
    Json analysis;
    Strings warnings;
  };
  const std::vector<Case> cases = {
      {"entrance in a later scene",
       story({scene("Arrival", {"a"}), scene("Dinner", {"b"})}, {{"b", lobby}}),
       {"Entrance-like clip(s) outside the opening scene (Arrival is first): b. An "
        "entrance/reception/lobby usually opens the story; move them first or explain why not."}},
      {"a second scene sharing the opener's name is the opening",
       story({scene("Arrival", {"a"}), scene("arrival", {"b"})}, {{"b", lobby}}),
       {}},
      {"unnamed first scene",
       story({{{"clips", {"a"}}}, scene("Dinner", {"b"})}, {{"a", lobby}, {"b", lobby}}),
       {"Entrance-like clip(s) outside the opening scene (? is first): b. An "
        "entrance/reception/lobby usually opens the story; move them first or explain why not."}},
      {"empty opener, found past a scene without clips",
       story({scene("Start", Json::array()), scene("Tables", {"a"})},
             {{"a", {{"notes", "Empty table before guests arrive"}}}}),
       {"a opens the sequence but its note reads empty/static (no people). Re-check its "
        "filmstrip: a static empty table is a weak opener; prefer an entrance or wide "
        "establisher first."}},
      {"table with people seated opens well",
       story({scene("Tables", {"a"})}, {{"a", {{"subject", "table with people seated"}}}}),
       {}},
      {"hall pan among close-ups",
       story({scene("Desserts", {"a"})},
             {{"a", {{"subject", "buffet line seen from the door"}, {"shotType", "wide"}}}}),
       {"Possible wide hall pan(s) filed as food close-ups: a (in 'Desserts'). Re-check with "
        "clip_filmstrip/sample_frame: walking pans across lines belong in a Hall/transition "
        "scene, not between close-ups."}},
      {"hall pan in a hall scene",
       story({scene("Main hall", {"a"})},
             {{"a", {{"subject", "buffet line seen from the door"}, {"shotType", "wide"}}}}),
       {}},
      {"people make a pan without wide or walk",
       story({scene("Desserts", {"a"})}, {{"a",
                                           {{"subject", "guests"},
                                            {"shotType", "medium"},
                                            {"cameraMotion", "static"},
                                            {"people", true}}}}),
       {"Possible wide hall pan(s) filed as food close-ups: a (in 'Desserts'). Re-check with "
        "clip_filmstrip/sample_frame: walking pans across lines belong in a Hall/transition "
        "scene, not between close-ups."}},
      {"Wide with a capital does not count, people false neither",
       story({scene("Desserts", {"a"})},
             {{"a", {{"subject", "guests"}, {"shotType", "Wide"}, {"people", false}}}}),
       {}},
      {"wrong station, two matching themes",
       story({scene("Bread", {"b1", "b2", "b3"}), scene("Seafood", {"s1", "s2"}),
              scene("Fish", {"f1", "f2"})},
             {{"b1", {{"subject", "sourdough bread"}}},
              {"b2", {{"subject", "bread rolls"}}},
              {"b3", {{"subject", "seafood platter"}}},
              {"s1", {{"subject", "seafood paella"}}},
              {"s2", {{"subject", "grilled seafood"}}},
              {"f1", {{"subject", "seafood skewers"}}},
              {"f2", {{"subject", "seafood soup"}}}}),
       {"Possible wrong-station clip(s): b3 (in 'Bread', looks like Seafood/Fish). Each shares "
        "no subject words with its scene-mates but matches another scene's theme. Re-check with "
        "clip_filmstrip at full size (fruit/salad and bread/seafood confuse at thumbnail size) "
        "and move or explain."}},
      {"a scene of one clip is neither examined nor a theme",
       story({scene("Bread", {"b1"}), scene("Seafood", {"s1"})},
             {{"b1", {{"subject", "seafood platter"}}}, {"s1", {{"subject", "seafood paella"}}}}),
       {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(agent::check_sequences(c.analysis, "landscape"), c.warnings) << c.why;
  }
}

TEST(SequenceWarnings, AllFourInOrderUnlessTheBriefIsTalkingOrTheOrderIsRecorded) {
  const Json scenes = {scene("Tables", {"t", "b1"}), scene("Dinner", {"lobby", "pan", "b2", "b3"}),
                       scene("Bread", {"b4", "b5"})};
  const Json clips = {{"t", {{"subject", "empty table"}}},
                      {"lobby", {{"scene", "Lobby entrance"}}},
                      {"pan", {{"subject", "dining room"}, {"cameraMotion", "walk"}}},
                      {"b1", {{"subject", "round plates"}}},
                      {"b2", {{"subject", "paella"}}},
                      {"b3", {{"subject", "bread basket"}}},
                      {"b4", {{"subject", "bread loaf"}}},
                      {"b5", {{"subject", "bread rolls"}}}};
  EXPECT_EQ(warning_heads(agent::check_sequences(story(scenes, clips), "landscape")),
            (Strings{"Entrance-like clip(s) outside the opening scene (Tables is first)",
                     "t opens the sequence but its note reads empty/static (no people). Re-check "
                     "its filmstrip",
                     "Possible wide hall pan(s) filed as food close-ups",
                     "Possible wrong-station clip(s)"}));
  EXPECT_EQ(
      agent::check_sequences(story(scenes, clips, {{"contentType", "hybrid"}}), "landscape").size(),
      4u);
  EXPECT_TRUE(
      agent::check_sequences(story(scenes, clips, {{"contentType", "talking"}}), "landscape")
          .empty());
  EXPECT_TRUE(agent::check_sequences(story(scenes, clips), "portrait").empty());
  Json recorded = story(scenes, clips);
  recorded["sequences"]["landscape"]["order"] = "recorded";
  EXPECT_TRUE(agent::check_sequences(recorded, "landscape").empty());
  recorded["sequences"]["landscape"].erase("order");
  EXPECT_TRUE(agent::check_sequences(recorded, "landscape").empty());
}

}  // namespace
}  // namespace lq::test
