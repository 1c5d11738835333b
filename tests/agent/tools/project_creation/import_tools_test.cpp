// import_folder and apply_visual_plan over stdio on the real tool server: one orientation group
// imported with its edges trimmed, and plans handed to the editor through the visual-plan files
// (a waiting plan is never replaced, a plan nobody took is withdrawn, only a true "ok" succeeds).
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bridge/editor_bridge.h"
#include "creation_fixtures.h"
#include "fake_application.h"
#include "footage_fixtures.h"
#include "temp_dir.h"

namespace lq::test {
namespace {

using namespace creation;

class ImportTools : public ::testing::Test {
 protected:
  void SetUp() override {
    footage_ = base_.path() / "Trip";
    fs::create_directories(footage_);
  }
  Json call(const std::string& tool, const Json& args) { return agent_.call(tool, args); }
  Json reply(const std::string& tool, const Json& args) { return tool_reply(agent_, tool, args); }
  std::string refusal(const std::string& tool, const Json& args) {
    return tool_refusal(agent_, tool, args);
  }
  Json folder_args(Json args = Json::object()) const {
    args["folder"] = footage_.string();
    return args;
  }
  // A project whose sources are the given files, with the canvas given.
  void write_project(const std::string& id, const std::vector<fs::path>& files,
                     const Json& output = {{"height", 1080}, {"width", 1920}},
                     double duration = 2.0) const {
    Json sources = Json::array();
    for (std::size_t i = 0; i < files.size(); ++i) {
      sources.push_back({{"id", "s" + std::to_string(i + 1)},
                         {"info", {{"duration", duration}, {"hasVideo", true}}},
                         {"sourcePath", files[i].string()}});
    }
    write_json_file(project_file(data_.path(), id), {{"id", id},
                                                     {"name", "Plan"},
                                                     {"transcript",
                                                      {{"clips", Json::array()},
                                                       {"output", output},
                                                       {"projectTranscript", nullptr},
                                                       {"sources", sources}}},
                                                     {"version", 5}});
  }

  TempDir base_{"lq-footage-"};
  fs::path footage_;
  TempDir data_;
  FootageAgent agent_{LQ_AGENT_BINARY, data_.path()};
};

TEST_F(ImportTools, OneGroupIsImportedTrimmedAndTheOtherWaitsUnused) {
  make_test_clip(footage_ / "l.mp4", 2.0);
  make_test_clip(footage_ / "p.mp4", 2.0, "90x160");
  make_test_clip(footage_ / "short.mp4", 0.3, "90x160");
  prepare_folder(footage_, {{"l.mp4"}, {"p.mp4", "portrait", 90}, {"short.mp4", "portrait"}});

  EXPECT_EQ(refusal("import_folder", folder_args()),
            "This folder holds more than one orientation. Call import_folder once per group, each "
            "its own project: orientation \"landscape\" (1 Horizontal), orientation \"portrait\" "
            "(2 Vertical). The footage stays where it is.");
  EXPECT_EQ(refusal("import_folder", folder_args({{"orientation", "square"}})),
            "No square videos in this folder after the orientation check; its groups are "
            "landscape, portrait");
  for (const Json& trim : {Json(2.5), Json(-1)}) {
    EXPECT_EQ(
        refusal("import_folder", folder_args({{"edgeTrimSec", trim}, {"orientation", "portrait"}})),
        "edgeTrimSec must be 0 to 2");
  }

  const Json imported = reply("import_folder", folder_args({{"orientation", "portrait"}}));
  EXPECT_EQ(imported["name"], "Trip - Vertical");
  EXPECT_EQ(imported["clips"], 2);
  EXPECT_EQ(imported["sources"], 3);
  EXPECT_EQ(imported["unusedSources"], 1);
  const Json body = read_json_file(project_file(data_.path(), imported["projectId"]))["transcript"];
  EXPECT_TRUE(body["sources"][2]["sourcePath"].get<std::string>().ends_with("l.mp4"));
  std::map<std::string, Json> by_file;
  for (std::size_t i = 0; i < 2; ++i) {
    const Json& source = body["sources"][i];
    by_file[fs::path(source["sourcePath"].get<std::string>()).filename().string()] =
        body["clips"][i];
    EXPECT_EQ(body["clips"][i]["sourceId"], source["id"]);
  }
  EXPECT_DOUBLE_EQ(by_file["p.mp4"]["in"].get<double>(), 0.25);
  EXPECT_EQ(by_file["p.mp4"]["transform"]["rotation"], 90);
  // A 0.3 s clip keeps its middle 0.1 s with the default trim.
  EXPECT_NEAR(by_file["short.mp4"]["in"].get<double>(), 0.1, 1e-9);
  EXPECT_NEAR(by_file["short.mp4"]["out"].get<double>(), 0.2, 0.02);

  const Json named =
      reply("import_folder",
            folder_args({{"edgeTrimSec", 0}, {"name", ""}, {"orientation", "landscape"}}));
  EXPECT_EQ(named["name"], "") << "a given name is used as it is";
  const Json whole = read_json_file(project_file(data_.path(), named["projectId"]))["transcript"];
  EXPECT_EQ(whole["clips"][0]["in"], 0.0);
  EXPECT_EQ(whole["output"]["width"], 1920);
}

TEST_F(ImportTools, SelectionsAreCheckedAgainstTheProjectsSources) {
  make_test_clip(footage_ / "a.mp4", 1.0);
  write_project("long", {footage_ / "a.mp4"}, {{"height", 1080}, {"width", 1920}}, 20'000.0);
  const std::string gate = "Shared preparation is not complete";
  struct Case {
    Json selections;
    std::string text;
  };
  const std::vector<Case> cases = {
      {nullptr, "selections must be an array"},
      {Json::array(), "Use 1 to 300 selections"},
      {Json::array({{{"in", 0}, {"out", 1}}}), "Missing sourceId"},
      {Json::array({{{"in", 0}, {"out", 1}, {"sourceId", "s9"}}}), "Unknown source s9"},
      {Json::array({{{"in", 0.2}, {"out", 0.3}, {"sourceId", "s1"}}}), "Invalid range for s1"},
      {Json::array({{{"in", 0}, {"out", 0.1}, {"sourceId", "s1"}}}), gate},
      {Json::array({{{"in", 0}, {"out", "1"}, {"sourceId", "s1"}}}), "Invalid out"},
      {Json::array({{{"in", 0}, {"out", 4800}, {"sourceId", "s1"}},
                    {{"in", 0}, {"out", 4800}, {"sourceId", "s1"}},
                    {{"in", 0}, {"out", 4800}, {"sourceId", "s1"}}}),
       gate},
      {Json::array({{{"in", 0}, {"out", 4800}, {"sourceId", "s1"}},
                    {{"in", 0}, {"out", 4800}, {"sourceId", "s1"}},
                    {{"in", 0}, {"out", 4801}, {"sourceId", "s1"}}}),
       "Timeline is over four hours"},
  };
  for (const Case& c : cases) {
    Json args{{"projectId", "long"}};
    if (!c.selections.is_null()) args["selections"] = c.selections;
    EXPECT_TRUE(refusal("apply_visual_plan", args).starts_with(c.text)) << c.selections.dump();
  }
  EXPECT_EQ(refusal("apply_visual_plan", Json::object()), "Missing projectId");
}

TEST_F(ImportTools, APlanSpanningTwoFoldersListsEachFoldersProblems) {
  const fs::path other = base_.path() / "Other";
  fs::create_directories(other);
  make_test_clip(footage_ / "a.mp4", 1.0);
  make_test_clip(other / "b.mp4", 1.0);
  prepare_folder(footage_, {{"a.mp4", "landscape", 0, 1.0}});
  edit_analysis(footage_, [](Json& analysis) {
    analysis["clips"]["a.mp4"].erase("scene");
    analysis["clips"]["a.mp4"].erase("usable");
  });
  write_project("two", {other / "b.mp4", footage_ / "a.mp4"});
  const std::string text =
      refusal("apply_visual_plan", {{"projectId", "two"},
                                    {"selections",
                                     {{{"in", 0}, {"out", 1}, {"sourceId", "s1"}},
                                      {{"in", 0}, {"out", 1}, {"sourceId", "s2"}}}}});
  const std::string first = "In " + other.string() + ":\nNo brief for this footage.";
  const std::string second = "In " + footage_.string() + ":\nNo current footage note for a.mp4.";
  EXPECT_NE(text.find(first), std::string::npos) << text;
  EXPECT_NE(text.find(second), std::string::npos) << text;
  EXPECT_EQ(text.find("In " + footage_.string()) < text.find("In " + other.string()),
            footage_.string() < other.string())
      << "folders in path order";
}

class VisualPlans : public ImportTools {
 protected:
  void SetUp() override {
    ImportTools::SetUp();
    make_test_clip(footage_ / "p.mp4", 2.0, "90x160");
    prepare_folder(footage_, {{"p.mp4", "portrait", 90}});
    write_project("plan", {footage_ / "p.mp4"});
    app_.set_running(true);
    app_.set_open_project("plan");
  }
  fs::path request_file() const {
    return data_.path() / "visual-agent" / "plan.visual-request.json";
  }
  Json apply() {
    return call("apply_visual_plan", {{"projectId", "plan"},
                                      {"selections",
                                       {{{"in", 0}, {"note", "x"}, {"out", 1}, {"sourceId", "s1"}},
                                        {{"in", 1}, {"out", 2}, {"sourceId", "s1"}}}}});
  }

  FakeApplication app_{data_.path()};
};

TEST_F(VisualPlans, TheEditorsAnswerDecidesAndOnlyATrueOkSucceeds) {
  Json answer = {{"message", "Applied 2 clips"}, {"ok", true}};
  PlanEditor editor(data_.path(), "plan", [&](const Json&) { return std::optional<Json>(answer); });
  const Json applied = apply();
  ASSERT_FALSE(applied.value("isError", false)) << first_text(applied);
  const Json done = Json::parse(first_text(applied));
  EXPECT_EQ(done["clips"], 2);
  EXPECT_EQ(done["message"], "Applied 2 clips");
  EXPECT_DOUBLE_EQ(done["durationSec"].get<double>(), 2.0);
  EXPECT_EQ(done["warning"],
            "The clips are portrait but the saved canvas is landscape; call set_canvas to match "
            "unless the user wants bars.");
  const Json request = editor.requests().at(0);
  EXPECT_FALSE(request.contains("mode")) << "a replacing plan carries no mode";
  EXPECT_EQ(request["selections"][0],
            (Json{{"in", 0}, {"out", 1}, {"sourceId", "s1"}, {"turnClockwise", 90}}));
  EXPECT_EQ(request["base"]["sources"][0]["id"], "s1");

  struct Case {
    Json result;
    std::string text;
  };
  const std::vector<Case> cases = {
      {{{"message", "Busy"}, {"ok", "true"}}, "Busy"},
      {{{"ok", false}}, "Plan failed"},
      {{{"message", ""}, {"ok", false}}, ""},
  };
  for (const Case& c : cases) {
    answer = c.result;
    const Json refused = apply();
    EXPECT_TRUE(refused.value("isError", false)) << c.result.dump();
    EXPECT_EQ(first_text(refused), c.text);
  }
  EXPECT_FALSE(fs::exists(request_file()));
}

TEST_F(VisualPlans, AWaitingPlanIsNeverReplacedAndAnUntakenOneIsWithdrawn) {
  write_text(request_file(), R"({"requestId":"other"})");
  const Json refused = apply();
  EXPECT_EQ(first_text(refused), "A plan is already waiting for this project");
  EXPECT_EQ(read_text(request_file()), R"({"requestId":"other"})");

  fs::remove(request_file());
  // Nobody takes plans: after about 30 s the request is taken back.
  const Json untaken = apply();
  EXPECT_EQ(first_text(untaken),
            "Lumenquill did not pick up the plan, so nothing changed. Keep this project open in "
            "Lumenquill and retry");
  EXPECT_FALSE(fs::exists(request_file()));
  // Listed by the stand-in application, so its own presence record is never caught mid-rewrite.
  for (const std::string& name : app_.file_names()) {
    EXPECT_FALSE(name.ends_with(".part")) << name;
  }
}

// An application killed while a plan waits never answers it: the assistant hears so at once, not
// after 30 s, and a plan nobody took is taken back.
TEST_F(VisualPlans, APlanWaitingOnAnApplicationThatEndsIsAnsweredAtOnce) {
  struct Case {
    const char* what;
    bool taken;
    std::string_view text;
  };
  for (const Case& c : {Case{"taken", true, agent::kAppClosedBeforeAnswering},
                        Case{"never taken", false, agent::kAppClosedBeforeTaking}}) {
    const SleepingProcess application;
    ASSERT_TRUE(application.identity()) << c.what;
    app_.set_process(application.identity());
    app_.set_running(true);
    app_.set_open_project("plan");
    std::optional<PlanEditor> editor;
    if (c.taken) {
      editor.emplace(data_.path(), "plan", [](const Json&) { return std::optional<Json>(); });
    }
    auto answer = std::async(std::launch::async, [this] { return apply(); });
    const auto sent = [&] {
      return c.taken ? !editor->requests().empty() : fs::exists(request_file());
    };
    for (int tries = 0; tries < 500 && !sent(); ++tries) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(sent()) << c.what;
    application.kill();
    ASSERT_EQ(answer.wait_for(std::chrono::seconds(10)), std::future_status::ready) << c.what;
    const Json refused = answer.get();
    EXPECT_TRUE(refused.value("isError", false)) << c.what;
    EXPECT_EQ(first_text(refused), c.text) << c.what;
    EXPECT_FALSE(fs::exists(request_file())) << c.what;
  }
}

TEST_F(VisualPlans, APlanForAProjectTheEditorDoesNotShowIsRefusedUnsent) {
  app_.set_open_project("another");
  EXPECT_EQ(first_text(apply()),
            "Open the project \"Plan\" in Lumenquill first. This tool works through the open "
            "editor, and the project is not open there.");
  EXPECT_FALSE(fs::exists(request_file()));
}

}  // namespace
}  // namespace lq::test
