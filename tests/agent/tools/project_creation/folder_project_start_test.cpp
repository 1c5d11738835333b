// start_folder_project over stdio on the real tool server, with a fake application whose editor
// opens, creates and shows projects and keeps each project's timeline and media pool: which project
// a footage folder gets, the media it is given, the binding kept beside the footage, and the first
// plan filling the project the start made.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tools/project/tool_call_fixture.h"
#include "tools/project_creation/creation_fixtures.h"

namespace lq::test {
namespace {

namespace fs = std::filesystem;
using creation::read_json_file;
using creation::write_json_file;

// The editor's side: projects by id with their timeline clip count and media paths, the one it
// shows, and the project files it writes for projects it creates.
class Editor {
 public:
  struct Project {
    std::string name;
    std::size_t clips = 0;
    std::vector<std::string> media;
  };

  Editor(FakeApplication& app, fs::path data) : app_(app), data_(std::move(data)) {}

  void add(const std::string& id, Project project) {
    const std::lock_guard lock(mutex_);
    store(id, std::move(project));
  }
  void show(std::optional<std::string> id) {
    const std::lock_guard lock(mutex_);
    shown_ = id;
    app_.set_open_project(std::move(id));
  }
  // The problems text add_media reports.
  void report_problems(std::string text) {
    const std::lock_guard lock(mutex_);
    problems_ = std::move(text);
  }
  std::vector<std::string> media(const std::string& id) const {
    const std::lock_guard lock(mutex_);
    return projects_.at(id).media;
  }

  Json answer(const Json& request) {
    const std::lock_guard lock(mutex_);
    const std::string command = request.value("command", "");
    if (command == "app_status") {
      Json data = Json::object();
      if (shown_) data["openProject"] = {{"id", *shown_}, {"name", projects_[*shown_].name}};
      return FakeApplication::ok(data);
    }
    if (command == "open_project" || command == "close_project") {
      shown_ =
          command == "open_project" ? request.value("projectId", "") : std::optional<std::string>();
      app_.set_open_project(shown_);
      return FakeApplication::ok();
    }
    if (command == "create_project") {
      const std::string id = "made" + std::to_string(++made_);
      store(id, {request["name"].get<std::string>()});
      shown_ = id;
      app_.set_open_project(id);
      return FakeApplication::ok({{"projectId", id}});
    }
    Project& project = projects_[request.value("projectId", "")];
    if (command == "get_timeline") {
      return FakeApplication::ok({{"clips", Json(project.clips, Json::object())}});
    }
    if (command == "get_media") {
      Json media = Json::array();
      for (std::size_t i = 0; i < project.media.size(); ++i) {
        media.push_back({{"id", "m" + std::to_string(i + 1)}, {"path", project.media[i]}});
      }
      return FakeApplication::ok({{"media", media}});
    }
    if (command == "add_media") {
      Json ids = Json::array();
      for (const Json& path : request["paths"]) {
        project.media.push_back(path);
        ids.push_back("m" + std::to_string(project.media.size()));
      }
      Json data{{"sourceIds", ids}};
      if (!problems_.empty()) data["problems"] = problems_;
      return FakeApplication::ok(data);
    }
    return FakeApplication::ok();
  }

 private:
  // Its project file, with an empty timeline, as the application saves a new project.
  void store(const std::string& id, Project project) {
    write_json_file(data_ / "projects" / (id + ".json"),
                    {{"id", id},
                     {"name", project.name},
                     {"transcript", {{"clips", Json::array()}, {"sources", Json::array()}}},
                     {"version", 5}});
    projects_[id] = std::move(project);
  }

  FakeApplication& app_;
  fs::path data_;
  mutable std::mutex mutex_;
  std::map<std::string, Project> projects_;
  std::optional<std::string> shown_;
  std::string problems_;
  int made_ = 0;
};

class FolderStart : public ToolCallTest {
 protected:
  void SetUp() override {
    folder_ = footage_.path() / "Trip";
    fs::create_directories(folder_);
    for (const char* name : {"a.mp4", "b.mp4"}) write_text(folder_ / name, name);
    app_.set_running(true);
    app_.set_responder([this](const Json& request) { return editor_.answer(request); });
  }

  Json start(Json arguments = Json::object()) {
    arguments["folder"] = folder_.string();
    return call("start_folder_project", arguments);
  }
  fs::path analysis_file() const { return folder_ / ".lumenquill" / "analysis.json"; }
  void bind(const std::string& id, const std::string& mode) const {
    write_json_file(analysis_file(), {{"clips", Json::object()},
                                      {"project", {{"id", id}, {"mode", mode}, {"startedAt", 1}}},
                                      {"version", 1}});
  }
  Json binding() const { return read_json_file(analysis_file())["project"]; }
  std::vector<std::string> commands() const {
    std::vector<std::string> names;
    for (const auto& claimed : claimed_by_call()) {
      names.push_back(claimed.request.value("command", ""));
    }
    return names;
  }
  std::string media_path(const std::string& name) const {
    return fs::canonical(folder_ / name).string();
  }

  TempDir footage_{"lq-folder-start-"};
  fs::path folder_;
  Editor editor_{app_, data_.path()};
};

TEST_F(FolderStart, EachSituationGetsItsProjectAndTheBindingRemembersIt) {
  struct Case {
    const char* situation;
    std::optional<std::string> shown;
    std::size_t shown_clips;
    std::optional<std::pair<std::string, std::string>> bound;  // id, mode
    Json use;
    std::string project;
    std::string mode;
    std::vector<std::string> commands;
  };
  const std::vector<std::string> sync = {"get_media", "add_media"};
  const auto with_sync = [&](std::vector<std::string> first) {
    first.insert(first.end(), sync.begin(), sync.end());
    return first;
  };
  const std::vector<Case> cases = {
      {"new, the bound project shown", "bound", 0, std::pair{"bound", "fill"}, "new", "made",
       "fill", with_sync({"app_status", "get_timeline", "create_project"})},
      {"nothing shown, a binding", std::nullopt, 0, std::pair{"bound", "append"}, nullptr, "bound",
       "append", with_sync({"app_status", "open_project"})},
      {"nothing shown, no binding, use open", std::nullopt, 0, std::nullopt, "open", "made", "fill",
       with_sync({"app_status", "create_project"})},
      {"the bound project shown with its edit", "bound", 3, std::pair{"bound", "fill"}, nullptr,
       "bound", "fill", with_sync({"app_status", "get_timeline"})},
      {"another project shown, a binding", "other", 0, std::pair{"bound", "fill"}, nullptr, "bound",
       "fill", with_sync({"app_status", "get_timeline", "open_project"})},
      {"an empty project shown, no binding", "other", 0, std::nullopt, nullptr, "other", "fill",
       with_sync({"app_status", "get_timeline"})},
      {"an edit shown, use open", "other", 2, std::pair{"bound", "fill"}, "open", "other", "append",
       with_sync({"app_status", "get_timeline"})},
      {"an empty project shown, use open, another bound", "other", 0, std::pair{"bound", "append"},
       "open", "other", "fill", with_sync({"app_status", "get_timeline"})},
  };
  for (const Case& c : cases) {
    fs::remove_all(folder_ / ".lumenquill");
    fs::remove_all(data_.path() / "projects");
    editor_.add("bound", {"Bound", c.shown == "bound" ? c.shown_clips : 0});
    editor_.add("other", {"Other", c.shown == "other" ? c.shown_clips : 0});
    editor_.show(c.shown);
    if (c.bound) bind(c.bound->first, c.bound->second);
    Json arguments = Json::object();
    if (!c.use.is_null()) arguments["use"] = c.use;

    start(arguments);
    const Json reply = answer();
    const std::string id = reply.value("projectId", "");
    EXPECT_TRUE(id.starts_with(c.project)) << c.situation << ": " << id;
    EXPECT_EQ(commands(), c.commands) << c.situation;
    EXPECT_EQ(binding()["id"], id) << c.situation;
    EXPECT_EQ(binding()["mode"], c.mode) << c.situation;
    EXPECT_GT(binding()["startedAt"].get<std::uint64_t>(), 1u) << c.situation;
    EXPECT_EQ(reply["mediaAdded"], 2) << c.situation;
    EXPECT_EQ(reply["videos"], 2) << c.situation;
    EXPECT_EQ(reply["plan"],
              c.mode == "append"
                  ? "The finished plan goes on this project's timeline after the edit already "
                    "there."
                  : "The finished plan becomes this project's edit (create_edit_project or "
                    "create_talking_project fill it).")
        << c.situation;
    EXPECT_FALSE(reply.contains("problems")) << c.situation;
    EXPECT_EQ(editor_.media(id),
              (std::vector<std::string>{media_path("a.mp4"), media_path("b.mp4")}))
        << c.situation;
  }
}

TEST_F(FolderStart, AnEditNobodyChoseForIsLeftAsItIs) {
  editor_.add("other", {"Summer cut", 4});
  editor_.show("other");
  start();
  EXPECT_EQ(error(),
            "\"Summer cut\" is open in Lumenquill and already holds an edit, so nothing changed. "
            "Unless the user already said which they want, ask them in one short question: make a "
            "new project for this video (call start_folder_project with use \"new\"), or add it to "
            "\"Summer cut\" after what is there (use \"open\").");
  EXPECT_EQ(commands(), (std::vector<std::string>{"app_status", "get_timeline"}));
  EXPECT_TRUE(editor_.media("other").empty());
  EXPECT_FALSE(fs::exists(analysis_file()));
}

TEST_F(FolderStart, ANewProjectIsNamedAfterTheFolderAndOnlyMissingMediaIsAdded) {
  struct Case {
    Json name;
    std::string made;
  };
  for (const Case& c : {Case{nullptr, "Trip"}, Case{"   ", "Trip"}, Case{" Summer ", "Summer"}}) {
    editor_.show(std::nullopt);
    Json arguments{{"use", "new"}};
    if (!c.name.is_null()) arguments["name"] = c.name;
    start(arguments);
    const Json reply = answer();
    EXPECT_EQ(claimed_by_call()[1].request["name"], c.made) << c.name;
    EXPECT_EQ(reply["name"], c.made) << "read back from the project file";
  }

  // The media pool already holds a.mp4, written with the other separator. (A POSIX path in other
  // letter case would name another file.)
  fs::remove_all(folder_ / ".lumenquill");
  std::string spelled = media_path("a.mp4");
  std::replace(spelled.begin(), spelled.end(), '/', '\\');
  editor_.add("other", {"Other", 0, {spelled}});
  editor_.show("other");
  editor_.report_problems("b.mp4 has no picture");
  start();
  const Json reply = answer();
  EXPECT_EQ(claimed_by_call().back().request["paths"], Json::array({media_path("b.mp4")}));
  EXPECT_EQ(reply["mediaAdded"], 1);
  EXPECT_EQ(reply["problems"], "b.mp4 has no picture");
  EXPECT_EQ(reply["next"],
            "The user now sees the folder's videos in this project's Media panel. Analyze the "
            "footage from the folder as the editing guide says; keep this project open.");

  // Everything there already: nothing is added.
  start();
  EXPECT_EQ(commands(), (std::vector<std::string>{"app_status", "get_timeline", "get_media"}));
  EXPECT_EQ(answer()["mediaAdded"], 0);
}

TEST_F(FolderStart, RefusalsComeInTheirOrderBeforeAnythingChanges) {
  const fs::path empty = footage_.path() / "empty";
  fs::create_directories(empty);
  app_.set_running(false);
  call("start_folder_project", {{"folder", empty.string()}});
  EXPECT_EQ(error(), "This folder has no videos");
  call("start_folder_project", Json::object());
  EXPECT_EQ(error(), "Missing folder");
  call("start_folder_project", {{"folder", (folder_ / "a.mp4").string()}});
  EXPECT_EQ(error(), (folder_ / "a.mp4").string() + " is not a folder");
  start({{"use", "maybe"}});
  EXPECT_EQ(error(),
            "Lumenquill is not running. Ask the user to open it, then call start_folder_project "
            "again.");

  app_.set_running(true);
  start({{"use", "maybe"}});
  EXPECT_EQ(error(), "use must be \"new\" or \"open\"");
  EXPECT_TRUE(claimed_by_call().empty());
  // A "use" that is not a string says nothing: the folder simply gets its project.
  start({{"use", 5}});
  EXPECT_TRUE(answer()["projectId"].get<std::string>().starts_with("made"));
  fs::remove_all(folder_ / ".lumenquill");

  // The application makes no project, or does not show the one it made.
  app_.set_responder([](const Json& request) -> std::optional<Json> {
    if (request["command"] == "create_project") return FakeApplication::ok({{"projectId", 7}});
    return FakeApplication::ok();
  });
  start();
  EXPECT_EQ(error(), "Lumenquill did not say which project it made");
  EXPECT_FALSE(fs::exists(analysis_file()));

  // It crashes after making the project, before its editor shows it: told so, not to retry soon.
  const SleepingProcess application;
  ASSERT_TRUE(application.identity());
  app_.set_process(application.identity());
  app_.set_running(true);  // rewrites the presence record now, naming the process
  app_.set_responder([](const Json& request) -> std::optional<Json> {
    return FakeApplication::ok(
        request["command"] == "create_project" ? Json{{"projectId", "crashed"}} : Json());
  });
  app_.set_after_answer([&](const Json& request) {
    if (request["command"] == "create_project") application.kill();
  });
  start();
  app_.set_after_answer(nullptr);
  EXPECT_EQ(error(),
            "Lumenquill closed while opening the project, which is saved. Ask the user to open the "
            "Lumenquill app, then open it with open_project; do not make it again.");
  EXPECT_FALSE(fs::exists(analysis_file()));
}

// The whole road: the folder's project started empty, then the finished plan fills it in place.
TEST_F(FolderStart, TheFirstPlanFillsTheProjectTheStartMade) {
  for (const char* name : {"a.mp4", "b.mp4"}) {
    fs::remove(folder_ / name);
    make_test_clip(folder_ / name, 2.0);
  }
  creation::prepare_folder(folder_, {{"a.mp4"}, {"b.mp4"}});
  editor_.show(std::nullopt);
  start();
  const std::string started = answer()["projectId"];
  EXPECT_EQ(binding()["mode"], "fill");
  EXPECT_EQ(read_json_file(analysis_file())["sequences"]["landscape"]["confirmed"], true)
      << "the binding is written beside the folder's other notes";

  call("create_edit_project", {{"folder", folder_.string()},
                               {"selections", {{{"file", "b.mp4"}, {"in", 0}, {"out", 1}}}}});
  const Json filled = answer();
  EXPECT_EQ(filled["projectId"], started);
  EXPECT_EQ(filled["filledStartedProject"], true);
  EXPECT_EQ(filled["name"], "Trip");
  EXPECT_EQ(filled["editorReady"], true);
  EXPECT_EQ(commands(),
            (std::vector<std::string>{"get_timeline", "close_project", "open_project"}));
  const Json project = read_json_file(data_.path() / "projects" / (started + ".json"));
  EXPECT_EQ(project["transcript"]["clips"].size(), 1u);
  EXPECT_EQ(project["transcript"]["sources"].size(), 2u);
}

}  // namespace
}  // namespace lq::test
