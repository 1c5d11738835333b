// The project tools end to end: the real tool server over stdio and a fake application answering
// through the bridge folder, whose editor keeps a small storyline that splits and moves change.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "tools/project/tool_call_fixture.h"

namespace lq::test {
namespace {

// The commands the application was sent, without the bridge's envelope.
std::vector<Json> commands_of(const std::vector<FakeApplication::Claimed>& claimed) {
  std::vector<Json> commands;
  for (const auto& one : claimed) {
    Json command = FakeApplication::without_envelope(one.request);
    command.erase("projectId");
    command.erase("basedOnRevision");
    commands.push_back(std::move(command));
  }
  return commands;
}

class ProjectTools : public ToolCallTest {
 protected:
  void SetUp() override {
    app_.set_running(true);
    app_.set_open_project("p1");
  }

  // Answers every command with the data `answer` gives for it.
  void answer_with(std::function<Json(const Json& command)> answer) {
    app_.set_responder(
        [answer](const Json& request) -> std::optional<Json> { return answer(request); });
  }

  // The commands the last call sent.
  std::vector<Json> sent() const { return commands_of(claimed_by_call()); }
};

TEST_F(ProjectTools, ArgumentsAreCheckedBeforeAnythingIsSent) {
  answer_with([](const Json&) { return FakeApplication::ok(Json{{"status", "done"}}); });
  struct Case {
    const char* tool;
    Json arguments;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"get_transcript", Json::object(), "Missing projectId"},
      {"get_transcript", {{"projectId", 5}}, "Missing projectId"},
      {"export_status", {{"projectId", "p1"}, {"waitSec", 50.5}}, "waitSec must be 0 to 50"},
      {"export_status", {{"projectId", "p1"}, {"waitSec", -1}}, "waitSec must be 0 to 50"},
      {"export_status", {{"waitSec", 51}}, "Missing projectId"},
      {"find_silences", {{"projectId", "p1"}, {"waitSec", 51}}, "waitSec must be 0 to 50"},
      {"transcription_status", {{"projectId", "p1"}, {"waitSec", 60}}, "waitSec must be 0 to 50"},
      {"transcription_status",
       {{"folder", 3}},
       "Pass folder (a footage transcription) or "
       "projectId (a project's)"},
      {"transcribe_project",
       {{"projectId", "p1"}, {"mode", "All"}},
       "mode must be \"new\" or \"all\""},
      {"move_lines",
       {{"projectId", "p1"}, {"marker", "m"}, {"fromLine", 3.0}, {"toLine", 4}},
       "fromLine must be a line number"},
      {"move_lines",
       {{"projectId", "p1"}, {"marker", "m"}, {"fromLine", 3}, {"toLine", -4}},
       "toLine must be a line number"},
      {"cut_words", {{"projectId", "p1"}}, "Missing marks"},
      {"proofread_transcript", {{"projectId", "p1"}, {"fixes", 1}}, "Missing fixes"},
      {"get_source_transcript", {{"sourceId", "s1"}}, "Missing projectId"},
      {"Get_transcript", {{"projectId", "p1"}}, "Unknown tool Get_transcript"},
      {"get_transcript ", {{"projectId", "p1"}}, "Unknown tool get_transcript "},
  };
  for (const Case& c : cases) {
    call(c.tool, c.arguments);
    EXPECT_EQ(error(), c.error) << c.tool << " " << c.arguments.dump();
    EXPECT_TRUE(sent().empty()) << c.tool;
  }
}

TEST_F(ProjectTools, StatusToolsPollOnlyWhileWorkIsInProgressAndTheWaitLasts) {
  std::mutex mutex;
  std::string export_state = "rendering";
  answer_with([&](const Json& request) {
    std::lock_guard lock(mutex);
    if (request["command"] == "export_status")
      return FakeApplication::ok({{"status", export_state}});
    return FakeApplication::ok({{"status", "transcribing"}});
  });
  struct Case {
    const char* tool;
    Json wait;
    std::size_t requests;
  };
  const std::vector<Case> cases = {
      {"export_status", 0, 1}, {"export_status", "10", 1},  // not a number: the default, no wait
      {"export_status", 1, 2}, {"transcription_status", 0, 1}, {"transcription_status", 1, 2},
  };
  for (const Case& c : cases) {
    Json arguments{{"projectId", "p1"}};
    if (!c.wait.is_null()) arguments["waitSec"] = c.wait;
    call(c.tool, arguments);
    EXPECT_EQ(sent().size(), c.requests) << c.tool << " " << c.wait.dump();
    EXPECT_EQ(sent().front()["command"], c.tool);
  }
  {
    std::lock_guard lock(mutex);
    export_state = "done";
  }
  const auto started = std::chrono::steady_clock::now();
  call("export_status", {{"projectId", "p1"}, {"waitSec", 50}});
  EXPECT_EQ(answer(), (Json{{"status", "done"}}));
  EXPECT_EQ(sent().size(), 1u);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
}

TEST_F(ProjectTools, FindSilencesSendsItsSettingsAndWaitsForTheAnalysis) {
  answer_with([](const Json& request) {
    if (request["command"] == "silence_status") {
      return FakeApplication::ok({{"silences", Json::array()}, {"status", "ready"}});
    }
    return FakeApplication::ok({{"status", "analysing"}});
  });
  call("find_silences", {{"projectId", "p1"}, {"settings", nullptr}, {"waitSec", 0}});
  EXPECT_EQ(sent(),
            (std::vector<Json>{{{"command", "find_silences"}, {"settings", Json::object()}}}));
  EXPECT_EQ(answer(), (Json{{"status", "analysing"}}));

  call("find_silences", {{"projectId", "p1"}, {"settings", "loud"}, {"waitSec", 5}});
  ASSERT_EQ(sent().size(), 2u);
  EXPECT_EQ(sent()[0]["settings"], "loud");
  EXPECT_EQ(sent()[1], (Json{{"command", "silence_status"}}));
  EXPECT_EQ(answer()["status"], "ready");

  // Without waitSec it waits up to 20 seconds while the editor still measures.
  answer_with([](const Json&) { return FakeApplication::ok({{"status", "analysing"}}); });
  const auto started = std::chrono::steady_clock::now();
  call("find_silences", {{"projectId", "p1"}});
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
  EXPECT_GE(sent().size(), 3u);
  EXPECT_EQ(answer()["status"], "analysing");
}

TEST_F(ProjectTools, TranscriptPagesComeAsTheFactsAndTheMarkedText) {
  Json data{{"fromLine", 1},
            {"revisionMarker", "#rev 7"},
            {"text", "1| Hello there.\n2| Bye."},
            {"toLine", 2},
            {"totalLines", 2}};
  answer_with([&](const Json&) { return FakeApplication::ok(data); });
  call("get_transcript", {{"fromLine", nullptr}, {"projectId", "p1"}, {"toLine", "3"}});
  EXPECT_EQ(
      sent(),
      (std::vector<Json>{{{"command", "get_transcript"}, {"toLine", "3"}, {"withTimes", false}}}));
  ASSERT_EQ(last_["content"].size(), 2u);
  EXPECT_EQ(last_["content"][0]["text"],
            R"({"fromLine":1,"toLine":2,"totalLines":2,"transcription":null})");
  EXPECT_EQ(last_["content"][1]["text"], "#rev 7\n1| Hello there.\n2| Bye.");

  data.erase("revisionMarker");
  data["lineTimes"] = Json::array({{{"end", 1.5}, {"start", 0}}});
  call("get_transcript", {{"projectId", "p1"}, {"withTimes", "true"}});
  EXPECT_EQ(sent()[0]["withTimes"], false);
  EXPECT_EQ(Json::parse(last_["content"][0]["text"].get<std::string>())["lineTimes"],
            data["lineTimes"]);
  EXPECT_EQ(last_["content"][1]["text"], "\n1| Hello there.\n2| Bye.");

  data = Json{{"transcription", {{"status", "idle"}}}};
  call("get_transcript", {{"projectId", "p1"}});
  ASSERT_EQ(last_["content"].size(), 1u);
  EXPECT_EQ(answer(), (Json{{"message", nullptr}, {"transcription", {{"status", "idle"}}}}));
}

TEST_F(ProjectTools, RepliesAreShapedAsEachToolPromises) {
  struct Case {
    const char* tool;
    Json arguments;
    Json reply;
    Json command;
    std::string text;
  };
  const Json cut{
      {"apply", false}, {"command", "cut_words"}, {"marks", "#r\nnone"}, {"skip", Json::array()}};
  const std::vector<Case> cases = {
      {"cut_words",
       {{"apply", "true"}, {"marks", "#r\nnone"}, {"projectId", "p1"}},
       {{"data", {{"cuts", 0}}}, {"message", "Nothing to cut"}, {"ok", true}},
       cut,
       R"({"cuts":0,"message":"Nothing to cut"})"},
      {"cut_words",
       {{"marks", "#r\nnone"}, {"projectId", "p1"}, {"skip", nullptr}},
       {{"data", {1, 2}}, {"ok", true}},
       cut,
       "[1,2]"},
      {"proofread_transcript",
       {{"apply", true}, {"fixes", "#r\n1| Hi."}, {"projectId", "p1"}, {"skip", {"k1"}}},
       FakeApplication::ok({{"applied", 1}}),
       {{"apply", true}, {"command", "proofread"}, {"fixes", "#r\n1| Hi."}, {"skip", {"k1"}}},
       R"({"applied":1})"},
      {"remove_word_gaps",
       {{"projectId", "p1"}},
       {{"message", "3 gaps"}, {"ok", true}},
       {{"apply", false}, {"command", "word_gaps"}, {"thresholdSec", nullptr}},
       R"({"message":"3 gaps"})"},
      {"remove_silences",
       {{"projectId", "p1"}},
       FakeApplication::ok(),
       {{"command", "remove_silences"}, {"skip", Json::array()}},
       R"({"message":null})"},
      {"export_video",
       {{"projectId", "p1"}, {"settings", {{"format", "mp4"}}}},
       {{"data", {{"status", "starting"}}}, {"message", "Export started"}, {"ok", true}},
       {{"command", "export"}, {"overwrite", false}, {"settings", {{"format", "mp4"}}}},
       R"({"message":"Export started","status":"starting"})"},
      {"get_export_settings",
       {{"projectId", "p1"}, {"settings", nullptr}},
       FakeApplication::ok({{"encoder", "libx264"}}),
       {{"command", "export_settings"}, {"settings", Json::object()}},
       R"({"encoder":"libx264"})"},
      {"transcribe_project",
       {{"mode", 4}, {"projectId", "p1"}},
       {{"data", {{"x", 1}}}, {"message", "Transcribing"}, {"ok", true}},
       {{"command", "transcribe"}, {"mode", "new"}},
       R"({"message":"Transcribing"})"},
      {"get_source_transcript",
       {{"projectId", "p1"}, {"sourceId", "s1"}, {"startIndex", 2.5}},
       FakeApplication::ok({{"words", Json::array()}}),
       {{"command", "get_source_transcript"}, {"sourceId", "s1"}, {"startIndex", 2.5}},
       R"({"words":[]})"},
  };
  for (const Case& c : cases) {
    answer_with([reply = c.reply](const Json&) { return reply; });
    call(c.tool, c.arguments);
    EXPECT_EQ(sent(), (std::vector<Json>{c.command})) << c.tool;
    EXPECT_EQ(first_text(last_), c.text) << c.tool;
  }
}

TEST_F(ProjectTools, GuidesComeFromTheEditorAndTheCleanupGuideSaysHowToUseIt) {
  answer_with([](const Json& request) {
    if (request["command"] == "cleanup_guide")
      return FakeApplication::ok({{"guide", "Cut fillers."}});
    return FakeApplication::ok({{"guide", "Fix names."}});
  });
  call("get_cleanup_guide", {{"projectId", "p1"}});
  const std::string cleanup = first_text(last_);
  ASSERT_TRUE(cleanup.starts_with("Cut fillers.\n\n## USING THIS WITH THE MCP TOOLS\n\n"));
  EXPECT_EQ(cleanup.size() - std::string("Cut fillers.").size(), 388u);
  EXPECT_TRUE(cleanup.ends_with("then call it again with apply: true."));
  call("get_proofread_guide", {{"projectId", "p1"}});
  EXPECT_EQ(first_text(last_), "Fix names.");
  EXPECT_EQ(sent(), (std::vector<Json>{{{"command", "proofread_guide"}}}));

  answer_with([](const Json&) { return FakeApplication::ok({{"guide", 3}}); });
  call("get_cleanup_guide", {{"projectId", "p1"}});
  EXPECT_EQ(error(), "The editor sent no guide");
}

TEST_F(ProjectTools, BridgeFailuresPassOnUnchanged) {
  answer_with([](const Json&) { return Json{{"message", "Revision mismatch"}, {"ok", false}}; });
  call("export_video", {{"projectId", "p1"}});
  EXPECT_EQ(error(), "Revision mismatch");
  app_.set_open_project("p2");
  call("get_transcript", {{"projectId", "p1"}});
  EXPECT_TRUE(error().starts_with("Open the project ")) << error();
  EXPECT_TRUE(sent().empty());
}

// The editor of the line-move tests: a transcript of lines with fixed times and a storyline of
// clips laid end to end, which "split" and "move" edits change as the editor would.
class Storyline {
 public:
  struct Clip {
    std::string id;
    double length = 0;
  };

  Storyline(std::vector<double> line_ends, std::vector<Clip> clips)
      : line_ends_(std::move(line_ends)), clips_(std::move(clips)) {}

  Json answer(const Json& request) {
    std::lock_guard lock(mutex_);
    const std::string command = request["command"];
    if (command == "get_transcript") {
      Json times = Json::array();
      double start = 0;
      for (const double end : line_ends_) {
        // A short pause before every line but the first.
        times.push_back({{"end", end}, {"start", start == 0 ? 0 : start + 0.2}});
        start = end;
      }
      return FakeApplication::ok({{"lineTimes", times}, {"revisionMarker", "#rev 3 "}});
    }
    if (command == "get_timeline") return FakeApplication::ok({{"clips", timeline()}});
    const Json& edit = request["edit"];
    if (edit["action"] == "split") {
      const double at = edit["at"];
      double start = 0;
      for (std::size_t i = 0; i < clips_.size(); ++i) {
        const double end = start + clips_[i].length;
        if (at > start && at < end) {
          clips_.insert(clips_.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                        Clip{clips_[i].id + "b", end - at});
          clips_[i].length = at - start;
          return FakeApplication::ok({{"changed", true}});
        }
        start = end;
      }
      return FakeApplication::ok({{"changed", false}});
    }
    const auto it = std::find_if(clips_.begin(), clips_.end(),
                                 [&](const Clip& clip) { return clip.id == edit["clipId"]; });
    const Clip moving = *it;
    clips_.erase(it);
    clips_.insert(clips_.begin() + edit["toIndex"].get<std::ptrdiff_t>(), moving);
    return FakeApplication::ok({{"changed", true}});
  }

  std::vector<std::string> order() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> ids;
    for (const Clip& clip : clips_) ids.push_back(clip.id);
    return ids;
  }

 private:
  Json timeline() const {
    Json clips = Json::array();
    double start = 0;
    for (std::size_t i = 0; i < clips_.size(); ++i) {
      clips.push_back({{"end", start + clips_[i].length},
                       {"id", clips_[i].id},
                       {"index", i},
                       {"start", start}});
      start += clips_[i].length;
    }
    return clips;
  }

  mutable std::mutex mutex_;
  std::vector<double> line_ends_;
  std::vector<Clip> clips_;
};

class MoveLines : public ProjectTools {
 protected:
  Json move(Json arguments) {
    arguments["projectId"] = "p1";
    if (!arguments.contains("marker")) arguments["marker"] = "  #rev 3\n";
    return call("move_lines", arguments);
  }
  std::vector<Json> edits() const {
    std::vector<Json> out;
    for (const Json& command : sent()) {
      if (command["command"] == "timeline_edit") out.push_back(command["edit"]);
    }
    return out;
  }
};

TEST_F(MoveLines, LinesAlreadyInPlaceAndBadNumbersSendNoEdit) {
  // Eight lines of two seconds, one clip each, cut exactly between the lines.
  std::vector<Storyline::Clip> clips;
  std::vector<double> ends;
  for (int i = 1; i <= 8; ++i) {
    ends.push_back(2.0 * i);
    clips.push_back({"c" + std::to_string(i), i == 1 ? 2.1 : 2.0});
  }
  Storyline storyline(ends, clips);
  answer_with([&](const Json& request) { return storyline.answer(request); });

  for (const int before : {2, 3, 4, 5}) {
    move({{"beforeLine", before}, {"fromLine", 2}, {"toLine", 4}});
    EXPECT_EQ(answer(), (Json{{"changed", false},
                              {"message", "Those lines are already there; nothing moved."}}));
    EXPECT_EQ(sent().size(), 1u) << before;
  }
  move({{"fromLine", 7}, {"toLine", 8}});
  EXPECT_EQ(answer()["changed"], false);
  move({{"fromLine", 1}, {"toLine", 2}, {"beforeLine", 1}});
  EXPECT_EQ(answer()["changed"], false);

  move({{"beforeLine", 10}, {"fromLine", 2}, {"toLine", 3}});
  EXPECT_EQ(error(), "beforeLine must be 1 to 8, or left out to move the lines to the end");
  move({{"beforeLine", 0}, {"fromLine", 2}, {"toLine", 3}});
  EXPECT_EQ(error(), "beforeLine must be 1 to 8, or left out to move the lines to the end");
  move({{"fromLine", 3}, {"toLine", 9}});
  EXPECT_EQ(error(), "fromLine and toLine must be 1 to 8, fromLine first");
  move({{"fromLine", 0}, {"toLine", 2}});
  EXPECT_EQ(error(), "fromLine and toLine must be 1 to 8, fromLine first");
  move({{"fromLine", 1}, {"marker", "#rev 2"}, {"toLine", 2}});
  EXPECT_EQ(error(),
            "The transcript changed since that marker was read. Read it again with "
            "get_transcript and plan the move against the new line numbers.");
  EXPECT_EQ(sent().size(), 1u);
  EXPECT_EQ(storyline.order(),
            (std::vector<std::string>{"c1", "c2", "c3", "c4", "c5", "c6", "c7", "c8"}));
}

TEST_F(MoveLines, ClipsCutAtTheLinesMoveOneAtATimeWithoutSplits) {
  std::vector<Storyline::Clip> clips;
  std::vector<double> ends;
  for (int i = 1; i <= 8; ++i) {
    ends.push_back(2.0 * i);
    // The edge at the boundary before line 3 sits 0.01 s off it: close enough, no split.
    const double length = i == 1 ? 2.1 : (i == 2 ? 2.01 : (i == 3 ? 1.99 : 2.0));
    clips.push_back({"c" + std::to_string(i), length});
  }
  Storyline storyline(ends, clips);
  answer_with([&](const Json& request) { return storyline.answer(request); });

  // Lines 3 and 4 stand at storyline positions 2 and 3; before line 7 is position 6.
  move({{"beforeLine", 7}, {"fromLine", 3}, {"toLine", 4}});
  const Json result = answer();
  EXPECT_EQ(edits(), (std::vector<Json>{{{"action", "move"}, {"clipId", "c3"}, {"toIndex", 5}},
                                        {{"action", "move"}, {"clipId", "c4"}, {"toIndex", 5}}}));
  EXPECT_EQ(storyline.order(),
            (std::vector<std::string>{"c1", "c2", "c5", "c6", "c3", "c4", "c7", "c8"}));
  EXPECT_EQ(result["clipsMoved"], 2);
  EXPECT_EQ(result["undoSteps"], 2);
  EXPECT_EQ(result["beforeLine"], 7);
  EXPECT_EQ(result["movedLines"], Json::array({3, 4}));
  EXPECT_EQ(result["message"],
            "Moved lines 3 to 4. The transcript has a new revision: call get_transcript before "
            "any further edit. To take it back, call undo 2 time(s).");
  EXPECT_FALSE(result.contains("warning"));

  // To the end, beforeLine n + 1 given: the same as leaving it out.
  move({{"beforeLine", 9}, {"fromLine", 1}, {"toLine", 2}, {"marker", "#rev 3"}});
  EXPECT_EQ(answer()["beforeLine"], nullptr);
  EXPECT_EQ(storyline.order(),
            (std::vector<std::string>{"c5", "c6", "c3", "c4", "c7", "c8", "c1", "c2"}));
}

TEST_F(MoveLines, OneLongClipIsSplitAtTheLinesAndTheBlockMovesToTheStart) {
  std::vector<double> ends;
  for (int i = 1; i <= 8; ++i) ends.push_back(2.0 * i);
  Storyline storyline(ends, {{"a", 16.0}});
  answer_with([&](const Json& request) { return storyline.answer(request); });

  move({{"beforeLine", 1}, {"fromLine", 5}, {"toLine", 6}});
  const Json result = answer();
  const std::vector<Json> made = edits();
  ASSERT_EQ(made.size(), 3u);
  EXPECT_EQ(made[0]["action"], "split");
  EXPECT_NEAR(made[0]["at"].get<double>(), 8.1, 1e-9);
  EXPECT_EQ(made[1]["action"], "split");
  EXPECT_NEAR(made[1]["at"].get<double>(), 12.1, 1e-9);
  EXPECT_EQ(made[2], (Json{{"action", "move"}, {"clipId", "ab"}, {"toIndex", 0}}));
  EXPECT_EQ(storyline.order(), (std::vector<std::string>{"ab", "a", "abb"}));
  EXPECT_EQ(result["undoSteps"], 3);
  EXPECT_EQ(result["clipsMoved"], 1);
  EXPECT_EQ(result["beforeLine"], 1);
}

TEST_F(MoveLines, ABlockThatIsNotOneStretchOrSitsInAGroupIsRefused) {
  Json clips = Json::array();
  for (int i = 0; i < 8; ++i) {
    clips.push_back({{"end", 2.0 * (i + 1)},
                     {"id", "c" + std::to_string(i)},
                     {"index", i},
                     {"start", 2.0 * i}});
  }
  // Lines 5 to 7 are carried by the clips at positions 4, 5 and 7; position 6 lies elsewhere.
  clips[6]["start"] = 30.0;
  clips[6]["end"] = 32.0;
  clips[7]["start"] = 12.0;
  clips[7]["end"] = 14.0;
  clips.push_back({{"end", 50.0}, {"id", "t1"}, {"start", 0}, {"videoTrack", 1}});
  answer_with([&](const Json& request) {
    if (request["command"] == "get_transcript") {
      Json times = Json::array();
      for (int i = 0; i < 8; ++i) times.push_back({{"end", 2.0 * (i + 1)}, {"start", 2.0 * i}});
      return FakeApplication::ok({{"lineTimes", times}, {"revisionMarker", "#r"}});
    }
    return FakeApplication::ok({{"clips", clips}});
  });
  move({{"fromLine", 5}, {"marker", "#r"}, {"toLine", 7}, {"beforeLine", 1}});
  EXPECT_EQ(error(),
            "Lines 5 to 7 are not one unbroken stretch of the storyline (0 split(s) "
            "made). Move them in smaller parts.");
  EXPECT_TRUE(edits().empty());

  clips[4]["group"] = "g1";
  move({{"fromLine", 4}, {"marker", "#r"}, {"toLine", 5}, {"beforeLine", 1}});
  EXPECT_EQ(error(), "Lines 4 to 5 are inside a group. Ungroup it first (0 split(s) made).");
}

}  // namespace
}  // namespace lq::test
