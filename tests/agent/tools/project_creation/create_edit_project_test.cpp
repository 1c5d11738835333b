// create_edit_project and create_talking_project over stdio on the real tool server, with real
// ffmpeg footage: the sources and clips of the written project, the words saved beside the
// footage, the folder's started project filled in place, and plans appended to the open project.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "creation_fixtures.h"
#include "fake_application.h"
#include "footage_fixtures.h"
#include "media/transcripts.h"
#include "temp_dir.h"

namespace lq::test {
namespace {

using namespace creation;

class EditProject : public ::testing::Test {
 protected:
  void SetUp() override {
    footage_ = base_.path() / "Trip";
    fs::create_directories(footage_);
  }
  void clip(const std::string& name, double seconds = 2.0, const std::string& size = "160x90") {
    make_test_clip(footage_ / name, seconds, size);
  }
  Json in_folder(Json args) const {
    args["folder"] = footage_.string();
    return args;
  }
  Json reply(const std::string& tool, const Json& args) {
    return tool_reply(agent_, tool, in_folder(args));
  }
  std::string refusal(const std::string& tool, const Json& args) {
    return tool_refusal(agent_, tool, in_folder(args));
  }
  Json saved(const std::string& id) const { return read_json_file(project_file(data_.path(), id)); }
  // An empty project of the data folder, as start_folder_project leaves it.
  void write_started_project(const std::string& id, const Json& clips) const {
    write_json_file(project_file(data_.path(), id),
                    {{"createdAt", 1234},
                     {"id", id},
                     {"name", "Started"},
                     {"transcript", {{"clips", clips}, {"sources", Json::array()}}},
                     {"updatedAt", 1234},
                     {"version", 5}});
  }
  void bind(const std::string& id, const std::string& mode) {
    edit_analysis(footage_, [&](Json& analysis) {
      analysis["project"] = {{"id", id}, {"mode", mode}, {"startedAt", 1}};
    });
  }

  TempDir base_{"lq-footage-"};
  fs::path footage_;
  TempDir data_;
  FootageAgent agent_{LQ_AGENT_BINARY, data_.path()};
};

const Json kSelections = {{{"file", "b.mp4"}, {"in", 0}, {"out", 1.5}},
                          {{"file", "a.mp4"}, {"in", 0.5}, {"out", 2}},
                          {{"file", "b.mp4"}, {"in", 1}, {"out", 2}}};

TEST_F(EditProject, ChosenFilesComeFirstAndTheWrittenFileCarriesTheSavedWords) {
  for (const char* name : {"a.mp4", "b.mp4", "c.mp4"}) clip(name);
  prepare_folder(footage_, {{"a.mp4"}, {"b.mp4"}, {"c.mp4"}});
  ASSERT_FALSE(agent::save_transcription_results(
      footage_,
      Json::array({{{"coverage", {{0, 2}}},
                    {"file", "a.mp4"},
                    {"sizeBytes", fs::file_size(footage_ / "a.mp4")},
                    {"words",
                     {{{"end", 0.9}, {"start", 0.6}, {"text", "hello"}},
                      {{"end", 1.4}, {"start", 1.0}, {"text", "there"}}}}}}),
      {{"a.mp4", 2.0}}));

  const Json created = reply("create_edit_project", {{"selections", kSelections}});
  EXPECT_EQ(created["clips"], 3);
  EXPECT_EQ(created["sources"], 3);
  EXPECT_EQ(created["unusedSources"], 1);
  EXPECT_EQ(created["transcriptWords"], 2);
  EXPECT_FALSE(created.contains("transcriptNote"));
  EXPECT_EQ(created["filledStartedProject"], false);
  EXPECT_EQ(created["orientation"], "landscape");
  EXPECT_EQ(created["name"], "Trip");
  EXPECT_DOUBLE_EQ(created["durationSec"].get<double>(), 4.0);
  EXPECT_EQ(created["note"],
            "Created and saved. Lumenquill is not running: ask the user to open it, then call "
            "open_project.");
  EXPECT_FALSE(created.contains("editorReady"));

  const std::string id = created["projectId"];
  const std::string text = read_text(project_file(data_.path(), id));
  EXPECT_TRUE(text.starts_with("{\"createdAt\":")) << text.substr(0, 40);
  EXPECT_TRUE(text.ends_with(",\"version\":5}"));
  const Json project = Json::parse(text);
  EXPECT_EQ(project["id"], id);
  const Json& body = project["transcript"];
  std::vector<std::string> files;
  std::vector<std::uint64_t> added;
  for (const Json& source : body["sources"]) {
    files.push_back(fs::path(source["sourcePath"].get<std::string>()).filename().string());
    added.push_back(source["addedAt"]);
    EXPECT_EQ(source["proxyPath"], source["sourcePath"]);
    EXPECT_FALSE(source.contains("file"));
  }
  EXPECT_EQ(files, (std::vector<std::string>{"b.mp4", "a.mp4", "c.mp4"}));
  EXPECT_EQ(added[1], added[0] + 1);
  EXPECT_EQ(added[2], added[0] + 2);
  std::vector<std::string> clip_sources;
  for (const Json& c : body["clips"]) clip_sources.push_back(c["sourceId"]);
  EXPECT_EQ(clip_sources, (std::vector<std::string>{"s1", "s2", "s1"}));
  EXPECT_EQ(body["clips"][1], (Json{{"id", "c2"},
                                    {"in", 0.5},
                                    {"mask", nullptr},
                                    {"out", 2},
                                    {"sourceId", "s2"},
                                    {"transcript", nullptr},
                                    {"trimmedGaps", Json::array()}}));
  EXPECT_EQ(body["mediaLabel"], "b.mp4 + 2 more");
  EXPECT_EQ(body["output"]["width"], 1920);
  EXPECT_EQ(body["output"]["height"], 1080);
  const Json& words = body["projectTranscript"]["words"];
  ASSERT_EQ(words.size(), 2u);
  EXPECT_EQ(words[0]["sourceId"], "s2") << "the words follow a.mp4 to its new source id";
  EXPECT_EQ(words[0]["text"], "hello");
}

TEST_F(EditProject, ArgumentAndFolderRefusalsWriteNothing) {
  clip("a.mp4");
  prepare_folder(footage_, {{"a.mp4"}});
  struct Case {
    Json selections;
    std::string text;
  };
  const std::vector<Case> cases = {
      {{{"file", "a.mp4"}}, "selections must be a list of {file, in, out}"},
      {Json::array(), "Use 1 to 300 selections"},
      {{"a.mp4"}, "Missing file"},
      {{{{"file", "A.mp4"}, {"in", 0}, {"out", 1}}}, "A.mp4 is not in the footage folder"},
      {{{{"file", "a.mp4"}, {"in", 0.2}, {"out", 0.3}}}, "Invalid range for s1"},
      {{{{"file", "a.mp4"}, {"in", 0}, {"out", 2.01}}}, "Invalid range for s1"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(refusal("create_edit_project", {{"selections", c.selections}}), c.text)
        << c.selections.dump();
  }
  EXPECT_EQ(agent_.call("create_edit_project", {{"selections", kSelections}})["content"][0]["text"],
            "Missing folder");
  EXPECT_FALSE(fs::exists(data_.path() / "projects"));
}

TEST_F(EditProject, TheGateNamesEveryMissingPreparationAndMixedShapesEndItFirst) {
  for (const char* name : {"a.mp4", "b.mp4"}) clip(name);
  prepare_folder(footage_, {{"a.mp4"}, {"b.mp4"}});
  edit_analysis(footage_, [](Json& analysis) {
    analysis["clips"]["a.mp4"]["usable"] = false;
    analysis["sequences"]["landscape"]["confirmed"] = false;
  });
  fs::remove(footage_ / ".lumenquill" / "inspection.json");
  const Json plan = {{{"file", "a.mp4"}, {"in", 0}, {"out", 1}},
                     {{"file", "b.mp4"}, {"in", 0}, {"out", 1}}};
  EXPECT_EQ(
      refusal("create_edit_project", {{"selections", plan}}),
      "Shared preparation is not complete, so the plan was not applied. Call get_editing_guide if "
      "you have not read it.\n"
      "a.mp4 are excluded in the saved notes (unusable or duplicateOf). Drop them from the plan, "
      "or update their notes if the user overruled the exclusion.\n"
      "Not viewed through to the end: a.mp4, b.mp4. Page clip_filmstrip through each (follow "
      "nextStartIndex until it is null).\n"
      "The landscape master sequence is not confirmed. Ask the checkpoint question "
      "(get_editing_guide): which clips you would use and leave out and why, then a normal edit "
      "or Highlights. Save it with confirmed:true once the user has answered.");

  edit_analysis(footage_, [](Json& analysis) {
    analysis["clips"]["b.mp4"]["orientationCheck"]["shape"] = "portrait";
  });
  EXPECT_EQ(refusal("create_edit_project", {{"selections", plan}}),
            "This plan mixes landscape and portrait clips. A project holds one orientation: plan "
            "each orientation group's edit on its own and create it as its own project.");
  EXPECT_FALSE(fs::exists(data_.path() / "projects"));
}

TEST_F(EditProject, ATalkingBriefNeedsTranscriptsButNoViewingAndRecordingOrderIsKept) {
  for (const char* name : {"20230101.mp4", "20230202.mp4"}) clip(name);
  prepare_folder(footage_, {{"20230101.mp4"}, {"20230202.mp4"}});
  edit_analysis(footage_,
                [](Json& analysis) { analysis["sequences"]["landscape"]["order"] = "recorded"; });
  const Json reversed = {{{"file", "20230202.mp4"}, {"in", 0}, {"out", 1}},
                         {{"file", "20230101.mp4"}, {"in", 0}, {"out", 1}}};
  const std::string text = refusal("create_edit_project", {{"selections", reversed}});
  EXPECT_NE(text.find("\n20230101.mp4 comes before 20230202.mp4 in recording order but is placed "
                      "after it."),
            std::string::npos)
      << text;

  edit_analysis(footage_, [](Json& analysis) {
    analysis["brief"] = {{"contentType", "talking"}, {"savedAt", 1}, {"transcribe", true}};
    analysis.erase("sequences");
  });
  fs::remove(footage_ / ".lumenquill" / "inspection.json");
  EXPECT_EQ(refusal("create_edit_project", {{"selections", reversed}}),
            "Shared preparation is not complete, so the plan was not applied. Call "
            "get_editing_guide if you have not read it.\n"
            "Not transcribed yet: 20230202.mp4, 20230101.mp4. The brief says to transcribe this "
            "footage: transcribe_footage for the folder, then transcription_status with the "
            "folder until done.");
}

TEST_F(EditProject, ATurnedClipGetsItsTransformAndTheNameCarriesTheShape) {
  clip("p.mp4", 2.0, "90x160");
  clip("l.mp4");
  prepare_folder(footage_, {{"p.mp4", "portrait"}, {"l.mp4", "landscape", 90}});
  const Json plan = {{{"file", "l.mp4"}, {"in", 0}, {"out", 1}}};
  const Json created = reply("create_edit_project", {{"selections", plan}});
  EXPECT_EQ(created["name"], "Trip - Horizontal");
  EXPECT_EQ(created["transcriptNote"],
            "No saved footage transcript for these clips. If their speech matters, run "
            "transcribe_project in the project.");
  const Json body = saved(created["projectId"])["transcript"];
  EXPECT_EQ(body["clips"][0]["transform"],
            (Json{{"rotation", 90}, {"scale", 56.25}, {"x", 0}, {"y", 0}}));
  EXPECT_EQ(body["projectTranscript"], nullptr);

  EXPECT_EQ(reply("create_edit_project", {{"name", "  Summer "}, {"selections", plan}})["name"],
            "Summer");
  EXPECT_EQ(reply("create_edit_project", {{"name", "   "}, {"selections", plan}})["name"],
            "Trip - Horizontal");
}

TEST_F(EditProject, TheEmptyStartedProjectIsFilledInPlaceAndOneWithClipsIsKept) {
  for (const char* name : {"a.mp4", "b.mp4", "c.mp4"}) clip(name);
  prepare_folder(footage_, {{"a.mp4"}, {"b.mp4"}, {"c.mp4"}});
  write_started_project("started", Json::array());
  bind("started", "fill");
  const Json filled = reply("create_edit_project", {{"selections", kSelections}});
  EXPECT_EQ(filled["filledStartedProject"], true);
  EXPECT_EQ(filled["projectId"], "started");
  EXPECT_EQ(filled["name"], "Started");
  const Json project = saved("started");
  EXPECT_EQ(project["createdAt"], 1234);
  EXPECT_GT(project["updatedAt"].get<std::uint64_t>(), 1234u);
  EXPECT_EQ(project["name"], "Started");
  EXPECT_EQ(project["transcript"]["clips"].size(), 3u);

  // The started project now holds the edit: the next plan is a project of its own.
  const Json second = reply("create_edit_project", {{"selections", kSelections}});
  EXPECT_EQ(second["filledStartedProject"], false);
  EXPECT_NE(second["projectId"], "started");
  EXPECT_EQ(saved("started"), project);
}

TEST_F(EditProject, TheRunningApplicationOpensTheNewProjectOrSaysWhyNot) {
  clip("a.mp4");
  prepare_folder(footage_, {{"a.mp4"}});
  const Json plan = {{{"file", "a.mp4"}, {"in", 0}, {"out", 1}}};
  FakeApplication app(data_.path());
  app.set_running(true);
  app.set_responder([&](const Json& request) -> std::optional<Json> {
    if (request.value("build", false))
      app.set_open_project(request["projectId"].get<std::string>());
    return FakeApplication::ok();
  });
  const Json opened = reply("create_edit_project", {{"selections", plan}});
  EXPECT_EQ(opened["editorReady"], true);
  EXPECT_FALSE(opened.contains("note"));
  const auto claimed = app.claimed();
  ASSERT_EQ(claimed.size(), 1u);
  EXPECT_EQ(claimed[0].request["command"], "open_project");
  EXPECT_EQ(claimed[0].request["projectId"], opened["projectId"]);

  app.set_responder([](const Json&) -> std::optional<Json> {
    return Json{{"message", "A dialog is open"}, {"ok", false}};
  });
  const Json refused = reply("create_edit_project", {{"selections", plan}});
  EXPECT_EQ(refused["note"],
            "Created, but Lumenquill did not open it (A dialog is open). Call open_project.");
  EXPECT_FALSE(refused.contains("editorReady"));
  EXPECT_TRUE(fs::exists(project_file(data_.path(), refused["projectId"])));

  // Crashed while opening it: the project is kept, and nobody waits out the 20 s.
  const SleepingProcess application;
  ASSERT_TRUE(application.identity());
  app.set_process(application.identity());
  app.set_running(true);  // rewrites the presence records now, naming the process
  app.set_responder([](const Json&) -> std::optional<Json> { return FakeApplication::ok(); });
  app.set_after_answer([&](const Json&) { application.kill(); });
  const auto started = std::chrono::steady_clock::now();
  const Json closed = reply("create_edit_project", {{"selections", plan}});
  app.set_after_answer(nullptr);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
  EXPECT_EQ(closed["note"],
            "Created and saved, but Lumenquill closed while opening it: ask the user to open it, "
            "then call open_project.");
  EXPECT_FALSE(closed.contains("editorReady"));
  EXPECT_TRUE(fs::exists(project_file(data_.path(), closed["projectId"])));
}

TEST_F(EditProject, TheStartedProjectShownEmptyIsClosedBeforeItsFileIsReplaced) {
  clip("a.mp4");
  prepare_folder(footage_, {{"a.mp4"}});
  write_started_project("started", Json::array());
  bind("started", "fill");
  FakeApplication app(data_.path());
  app.set_running(true);
  app.set_open_project("started");
  std::size_t timeline_clips = 0;
  app.set_responder([&](const Json& request) -> std::optional<Json> {
    const std::string command = request.value("command", "");
    if (command == "get_timeline") {
      return FakeApplication::ok({{"clips", Json(timeline_clips, Json::object())}});
    }
    if (command == "close_project") app.set_open_project(std::nullopt);
    if (command == "open_project") app.set_open_project(request["projectId"].get<std::string>());
    return FakeApplication::ok();
  });
  const Json plan = {{{"file", "a.mp4"}, {"in", 0}, {"out", 1}}};

  // An edit the editor holds but has not saved yet is never overwritten.
  timeline_clips = 2;
  const Json kept = reply("create_edit_project", {{"selections", plan}});
  EXPECT_EQ(kept["filledStartedProject"], false);
  EXPECT_EQ(saved("started")["transcript"]["clips"], Json::array());

  timeline_clips = 0;
  app.set_open_project("started");
  const std::size_t before = app.claimed().size();
  const Json filled = reply("create_edit_project", {{"selections", plan}});
  EXPECT_EQ(filled["filledStartedProject"], true);
  EXPECT_EQ(filled["editorReady"], true);
  std::vector<std::string> commands;
  const auto claimed = app.claimed();
  for (std::size_t i = before; i < claimed.size(); ++i) {
    commands.push_back(claimed[i].request.value("command", ""));
  }
  EXPECT_EQ(commands, (std::vector<std::string>{"get_timeline", "close_project", "open_project"}));
  EXPECT_EQ(claimed.back().request["build"], true);
  EXPECT_EQ(saved("started")["transcript"]["clips"].size(), 1u);
}

TEST_F(EditProject, AnAppendPlanRetriesWhileTheProjectChangedAndAddsTheMissingMedia) {
  for (const char* name : {"a.mp4", "b.mp4", "c.mp4"}) clip(name);
  prepare_folder(footage_, {{"a.mp4"}, {"b.mp4", "landscape", -90}, {"c.mp4"}});
  write_started_project("bound", Json::array({{{"id", "c1"}}}));
  bind("bound", "append");

  FakeApplication app(data_.path());
  app.set_running(true);
  const std::string a_path = fs::canonical(footage_ / "a.mp4").string();
  const std::string b_path = fs::canonical(footage_ / "b.mp4").string();
  Json media = Json::array({{{"id", "m-a"}, {"path", a_path}}});
  app.set_responder([&](const Json& request) -> std::optional<Json> {
    const std::string command = request.value("command", "");
    if (command == "open_project") {
      app.set_open_project(request["projectId"].get<std::string>());
      return FakeApplication::ok();
    }
    if (command == "get_media") return FakeApplication::ok({{"media", media}});
    if (command == "add_media") {
      media.push_back({{"id", "m-b"}, {"path", b_path}});
      return FakeApplication::ok({{"sourceIds", {"m-b"}}});
    }
    return FakeApplication::ok();
  });
  int refusals = 0;
  PlanEditor editor(data_.path(), "bound", [&](const Json&) -> std::optional<Json> {
    if (refusals < 3) {
      ++refusals;
      return Json{{"message",
                   "The project changed since the visual scan. Scan it again before "
                   "applying."},
                  {"ok", false}};
    }
    return Json{{"message", "Added 3 clips"}, {"ok", true}};
  });

  const Json appended = reply("create_edit_project", {{"selections", kSelections}});
  EXPECT_EQ(appended["addedAfterExistingEdit"], true);
  EXPECT_EQ(appended["message"], "Added 3 clips");
  EXPECT_EQ(appended["projectId"], "bound");
  EXPECT_EQ(appended["name"], "Started");
  EXPECT_FALSE(appended.contains("skippedFiles"));
  EXPECT_EQ(appended["transcriptNote"],
            "The saved footage words are not attached in an existing project: run "
            "transcribe_project for the new clips if their speech matters.");

  const auto requests = editor.requests();
  ASSERT_EQ(requests.size(), 4u);
  const auto times = editor.claim_times();
  for (std::size_t i = 1; i < times.size(); ++i) {
    EXPECT_GE(times[i] - times[i - 1], std::chrono::milliseconds(1400)) << "try " << i;
  }
  const Json& plan = requests.back();
  EXPECT_EQ(plan["mode"], "append");
  EXPECT_EQ(plan["selections"],
            (Json{{{"in", 0.0}, {"out", 1.5}, {"sourceId", "m-b"}, {"turnClockwise", -90}},
                  {{"in", 0.5}, {"out", 2.0}, {"sourceId", "m-a"}},
                  {{"in", 1.0}, {"out", 2.0}, {"sourceId", "m-b"}, {"turnClockwise", -90}}}));
  std::vector<Json> added;
  for (const auto& claimed : app.claimed()) {
    if (claimed.request.value("command", "") == "add_media") added.push_back(claimed.request);
  }
  ASSERT_EQ(added.size(), 1u);
  EXPECT_EQ(added[0]["paths"], Json::array({b_path})) << "only the plan's file the media lacked";
}

TEST_F(EditProject, AnAppendPlanWithoutTheApplicationFailsAndWritesNothing) {
  clip("a.mp4");
  prepare_folder(footage_, {{"a.mp4"}});
  write_started_project("bound", Json::array({{{"id", "c1"}}}));
  bind("bound", "append");
  const std::string before = read_text(project_file(data_.path(), "bound"));
  EXPECT_EQ(refusal("create_edit_project",
                    {{"selections", {{{"file", "a.mp4"}, {"in", 0}, {"out", 1}}}}}),
            "Lumenquill is not running. Ask the user to open the Lumenquill app, then retry.");
  EXPECT_EQ(read_text(project_file(data_.path(), "bound")), before);
}

TEST_F(EditProject, TalkingProjectsPutEveryVideoOfTheShapeOnTheTimelineWhole) {
  clip("p1.mp4", 1.0, "90x160");
  clip("l1.mp4", 1.0);
  clip("p2.mp4", 2.0, "90x160");
  prepare_folder(footage_,
                 {{"p1.mp4", "portrait", 0, 1.0},
                  {"l1.mp4", "landscape", 0, 1.0},
                  {"p2.mp4", "portrait", 180, 2.0}},
                 {{"contentType", "talking"}, {"savedAt", 1}, {"transcribe", true}});
  EXPECT_EQ(refusal("create_talking_project", {}),
            "This folder mixes shapes. Ask the user which to make (usually the one they talk to "
            "camera in), then call create_talking_project once per shape, each its own project: "
            "orientation \"landscape\" (1 Horizontal), orientation \"portrait\" (2 Vertical).");
  EXPECT_EQ(refusal("create_talking_project", {{"orientation", "Portrait"}}),
            "No Portrait videos in this folder; its shapes are landscape, portrait");

  const Json created = reply("create_talking_project", {{"orientation", "portrait"}});
  EXPECT_EQ(created["clips"], 2);
  EXPECT_EQ(created["sources"], 3);
  EXPECT_EQ(created["unusedSources"], 1);
  EXPECT_EQ(created["name"], "Trip - Vertical");
  EXPECT_EQ(created["orientation"], "portrait");
  EXPECT_TRUE(created["next"].get<std::string>().starts_with("Transcribe the project"));
  const Json body = saved(created["projectId"])["transcript"];
  std::vector<std::string> files;
  for (const Json& source : body["sources"]) {
    files.push_back(fs::path(source["sourcePath"].get<std::string>()).filename().string());
  }
  EXPECT_EQ(files[2], "l1.mp4") << "the other shape waits after the talking clips";
  EXPECT_EQ(body["output"]["width"], 1080);
  EXPECT_EQ(body["output"]["height"], 1920);
  EXPECT_EQ(body["clips"][0]["in"].dump(), "0.0");
  std::map<std::string, std::string> paths;
  for (const Json& source : body["sources"]) paths[source["id"]] = source["sourcePath"];
  for (const Json& c : body["clips"]) {
    if (paths[c["sourceId"]].ends_with("p2.mp4")) {
      EXPECT_EQ(c["transform"], (Json{{"rotation", 180}, {"scale", 100}, {"x", 0}, {"y", 0}}));
    } else {
      EXPECT_FALSE(c.contains("transform"));
    }
  }

  edit_analysis(footage_, [](Json& analysis) { analysis["brief"]["contentType"] = "hybrid"; });
  EXPECT_TRUE(refusal("create_talking_project", {{"orientation", "portrait"}})
                  .starts_with("create_talking_project is for a talking brief."));
}

}  // namespace
}  // namespace lq::test
