// The forwarded tools end to end: the real tool server over stdio, a fake application answering
// through the bridge folder. What reaches the application, and how its answer comes back.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "agent_client.h"
#include "fake_application.h"
#include "temp_dir.h"
#include "tools/catalog.h"

namespace lq::test {
namespace {

namespace fs = std::filesystem;

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The command as the application reads it, without the bridge's envelope (an application-wide
// command keeps a "projectId" of its own).
Json command_of(const FakeApplication::Claimed& claimed) {
  Json command = FakeApplication::without_envelope(claimed.request);
  if (claimed.key != "_app") command.erase("projectId");
  return command;
}

class ForwardedTools : public ::testing::Test {
 protected:
  void SetUp() override {
    app_.set_running(true);
    app_.set_open_project("p1");
  }

  // Calls the tool while the application answers with `result`; the claimed request, if any.
  std::optional<FakeApplication::Claimed> forward(const std::string& tool, const Json& arguments,
                                                  Json result = FakeApplication::ok()) {
    app_.set_responder([result](const Json&) -> std::optional<Json> { return result; });
    const std::size_t seen = app_.claimed().size();
    last_ = agent_.call(tool, arguments);
    const auto claimed = app_.claimed();
    if (claimed.size() == seen) return std::nullopt;
    return claimed.back();
  }

  Json answer() const { return result_json(last_); }
  std::string error() const {
    EXPECT_EQ(last_.value("isError", false), true) << last_.dump();
    return result_text(last_);
  }

  TempDir data_;
  FakeApplication app_{data_.path()};
  AgentClient agent_{data_.path()};
  Json last_;
};

TEST_F(ForwardedTools, SplitAtSendsTheTimelineEditAndNothingElse) {
  const auto claimed = forward("split_at", {{"at", 12.5}, {"foo", 1}, {"projectId", "p1"}});
  ASSERT_TRUE(claimed);
  EXPECT_EQ(claimed->key, "p1");
  const std::string id = claimed->request["requestId"];
  // The sender's times frame the 20 s the tool server waits for the answer.
  const auto sent_at = claimed->request["sentAtMs"].get<std::int64_t>();
  EXPECT_EQ(claimed->text, R"({"command":"timeline_edit","edit":{"action":"split","at":12.5},)"
                           R"("expiresAtMs":)" +
                               std::to_string(sent_at + 20000) +
                               R"(,"projectId":"p1","requestId":")" + id + R"(","sentAtMs":)" +
                               std::to_string(sent_at) + R"(,"version":1})");
  EXPECT_EQ(result_text(last_), R"({"message":null})");
}

TEST_F(ForwardedTools, OnlyTheListedKeysGoThroughNullsIncluded) {
  struct Case {
    std::string tool;
    Json arguments;
    std::string key;
    Json command;
  };
  const std::vector<Case> cases = {
      {"close_gap",
       {{"projectId", "p1"}},
       "p1",
       {{"command", "timeline_edit"},
        {"edit", {{"action", "close_gap"}, {"afterClipId", nullptr}}}}},
      {"move_clip",
       {{"clipId", "c1"}, {"other", 2}, {"projectId", "p1"}, {"toIndex", 3}},
       "p1",
       {{"command", "timeline_edit"},
        {"edit", {{"action", "move"}, {"clipId", "c1"}, {"toIndex", 3}}}}},
      {"undo",
       {{"projectId", "p1"}, {"steps", 2}},
       "p1",
       {{"command", "timeline_edit"}, {"edit", {{"action", "undo"}}}}},
      {"set_clip_look",
       {{"clipId", "c"}, {"textBackgroundPaddingY", 5}, {"projectId", "p1"}},
       "p1",
       {{"command", "timeline_edit"},
        {"edit", {{"action", "look"}, {"clipId", "c"}, {"textBackgroundPaddingY", 5}}}}},
      {"add_text",
       {{"at", 1}, {"clipId", "no"}, {"outMatchesIn", true}, {"projectId", "p1"}},
       "p1",
       {{"command", "timeline_edit"},
        {"edit", {{"action", "add_text"}, {"at", 1}, {"outMatchesIn", true}}}}},
      {"set_captions",
       {{"dropShadowIntensity", 0.5}, {"enabled", nullptr}, {"projectId", "p1"}},
       "p1",
       {{"command", "captions"}, {"dropShadowIntensity", 0.5}, {"enabled", nullptr}}},
      {"get_cut_words", {{"marker", "m"}, {"projectId", "p1"}}, "p1", {{"command", "cut_runs"}}},
      {"get_timeline", {{"projectId", "p1"}, {"x", 1}}, "p1", {{"command", "get_timeline"}}},
      {"export_subtitles",
       {{"projectId", "p1"}},
       "p1",
       {{"command", "subtitles"}, {"format", nullptr}}},
      {"list_fills",
       {{"projectId", "p1"}},
       "p1",
       {{"command", "workspace_control"}, {"payload", {{"operation", "fill.list"}}}}},
      {"set_open_group",
       {{"groupId", nullptr}, {"projectId", "p1"}},
       "p1",
       {{"command", "workspace_control"},
        {"payload", {{"groupId", nullptr}, {"operation", "group_view.set"}}}}},
      {"copy_timeline_clips",
       {{"clipId", "a"}, {"clipIds", {"b"}}, {"foo", 1}, {"projectId", "p1"}},
       "p1",
       {{"command", "workspace_control"},
        {"payload", {{"clipId", "a"}, {"clipIds", {"b"}}, {"operation", "clipboard.copy"}}}}},
      {"set_app_setting",
       {{"key", "theme"}, {"projectId", "p1"}, {"value", nullptr}},
       "_app",
       {{"command", "set_app_setting"}, {"key", "theme"}, {"value", nullptr}}},
      {"get_app_settings", Json::array({1, 2}), "_app", {{"command", "get_app_settings"}}},
      {"rename_project_folder",
       {{"folderId", "f"}, {"name", "N"}, {"projectId", "p1"}},
       "_app",
       {{"command", "rename_project_folder"}, {"folderId", "f"}, {"name", "N"}}},
      {"export_project_package",
       {{"kind", "full"}, {"projectId", "p9"}},
       "_app",
       {{"command", "export_project_package"}, {"kind", "full"}, {"projectId", "p9"}}},
      {"rename_project",
       {{"name", "New"}, {"projectId", "p9"}},
       "_app",
       {{"command", "rename_project"}, {"name", "New"}, {"projectId", "p9"}}},
      {"set_canvas",
       {{"fps", 30}, {"projectId", "p1"}},
       "p1",
       {{"command", "set_canvas"}, {"fps", 30}}},
      {"add_media",
       {{"paths", {"/a"}}, {"projectId", "p1"}, {"recursive", true}},
       "p1",
       {{"command", "add_media"}, {"paths", {"/a"}}}},
  };
  for (const Case& c : cases) {
    const auto claimed = forward(c.tool, c.arguments);
    ASSERT_TRUE(claimed) << c.tool << ": " << last_.dump();
    EXPECT_EQ(claimed->key, c.key) << c.tool;
    EXPECT_EQ(command_of(*claimed), c.command) << c.tool;
    if (c.key == "p1") {
      EXPECT_EQ(claimed->request["projectId"], "p1") << c.tool;
    }
    if (c.key == "_app" && !c.command.contains("projectId")) {
      EXPECT_FALSE(claimed->request.contains("projectId")) << c.tool;
    }
  }
}

TEST_F(ForwardedTools, EveryForwardedToolOfTheListReachesTheApplication) {
  TempDir out;
  app_.set_responder([](const Json&) -> std::optional<Json> {
    return FakeApplication::ok({{"text", "words"}});
  });
  std::set<std::string> listed;
  const Json tools = agent_.result("tools/list")["tools"];
  for (const Json& entry : tools) listed.insert(entry["name"]);
  std::set<std::string> app_wide = {
      "app_status",     "open_project",      "create_project", "close_project",
      "rename_project", "duplicate_project", "delete_project", "set_transcription_method"};
  for (const auto& record : agent::app_control_tool_records()) app_wide.insert(record.name);
  std::vector<std::string> names;
  for (const auto& family :
       {agent::editor_tool_records(), agent::workspace_tool_records(),
        agent::app_control_tool_records(), agent::media_control_tool_records()}) {
    for (const auto& record : family) names.push_back(record.name);
  }
  ASSERT_EQ(names.size(), 141u);
  for (const std::string& name : names) {
    EXPECT_EQ(listed.count(name), 1u) << name;
    Json arguments{{"projectId", "p1"}};
    if (name == "normalize_clip_audio") {
      arguments.update({{"clipId", "c"}, {"mode", "peak"}, {"target", -1}});
    } else if (name == "export_frame") {
      arguments.update({{"format", "png"}, {"path", out / "f.png"}});
    } else if (name == "export_transcript") {
      arguments.update({{"format", "text"}, {"path", out / "t.txt"}});
    }
    const auto claimed = forward(name, arguments, FakeApplication::ok({{"text", "words"}}));
    ASSERT_TRUE(claimed) << name << " sent nothing: " << last_.dump();
    EXPECT_FALSE(last_.contains("isError")) << name << ": " << last_.dump();
    EXPECT_EQ(claimed->key, app_wide.count(name) == 1 ? "_app" : "p1") << name;
  }
}

// Every forwarded tool passes on exactly the keys its schema offers (a project's tool keeps its
// "projectId" for the bridge), each value unchanged; set_captions also passes on "style".
TEST_F(ForwardedTools, EachForwardedToolSendsTheKeysItsSchemaOffers) {
  for (const auto& record : agent::tool_catalog()) {
    if (record.route == agent::ToolRoute::handler || record.route == agent::ToolRoute::connection) {
      continue;
    }
    Json arguments{{"notListed", 1}, {"style", "style!"}};
    std::set<std::string> expected;
    for (const auto& [key, schema] : record.input_schema["properties"].items()) {
      arguments[key] = key == "projectId" ? Json("p1") : Json(key + "!");
      expected.insert(key);
    }
    if (record.name == "set_captions") expected.insert("style");
    const auto claimed = forward(record.name, arguments);
    ASSERT_TRUE(claimed) << record.name << " sent nothing: " << last_.dump();
    if (claimed->key != "_app") expected.erase("projectId");
    Json sent = command_of(*claimed);
    std::string fixed = "command";
    if (sent.contains("edit")) {
      sent = sent["edit"];
      fixed = "action";
    } else if (sent.contains("payload")) {
      sent = sent["payload"];
      fixed = "operation";
    }
    EXPECT_EQ(sent[fixed], record.target) << record.name;
    sent.erase(fixed);
    std::set<std::string> keys;
    for (const auto& [key, value] : sent.items()) {
      keys.insert(key);
      EXPECT_EQ(value, arguments[key]) << record.name << " " << key;
    }
    EXPECT_EQ(keys, expected) << record.name;
  }
}

TEST_F(ForwardedTools, AnswersAreShapedPerKindOfTool) {
  struct Case {
    std::string tool;
    Json result;
    std::string text;
  };
  const Json p1{{"projectId", "p1"}};
  const std::vector<Case> cases = {
      {"get_timeline", FakeApplication::ok(), "null"},
      {"get_timeline",
       {{"data", {{"clips", Json::array()}}}, {"message", "m"}, {"ok", true}},
       R"({"clips":[]})"},
      {"cancel_export", {{"data", {{"x", 1}}}, {"ok", true}}, R"({"message":null})"},
      {"set_preview_viewport",
       {{"data", {{"zoom", 2}}}, {"message", "Done"}, {"ok", true}},
       R"({"message":"Done","zoom":2})"},
      {"set_preview_viewport",
       {{"data", {{"zoom", 2}}}, {"message", nullptr}, {"ok", true}},
       R"({"zoom":2})"},
      {"get_media", {{"data", {1, 2}}, {"message", "m"}, {"ok", true}}, R"({"message":"m"})"},
      {"get_media",
       {{"data", {{"message", "inner"}, {"n", 1}}}, {"message", "outer"}, {"ok", true}},
       R"({"message":"outer","n":1})"},
      {"get_media", {{"message", nullptr}, {"ok", true}}, "{}"},
      {"delete_clips",
       {{"data", {{"deleted", 2}}}, {"ok", true}},
       R"({"deleted":2,"message":null})"},
      {"normalize_clip_audio", {{"data", {{"gainDb", 1.5}}}, {"ok", true}}, R"({"gainDb":1.5})"},
  };
  for (const Case& c : cases) {
    Json arguments = p1;
    if (c.tool == "normalize_clip_audio") {
      arguments.update({{"clipId", "c"}, {"mode", "loudness"}, {"target", -16}});
    }
    ASSERT_TRUE(forward(c.tool, arguments, c.result)) << c.tool;
    EXPECT_FALSE(last_.contains("isError")) << c.tool;
    EXPECT_EQ(result_text(last_), c.text) << c.tool << " " << c.result.dump();
  }
  // An integer target goes out as a floating-point number.
  EXPECT_NE(app_.claimed().back().text.find(R"("target":-16.0)"), std::string::npos);
}

TEST_F(ForwardedTools, ThePreviewCaptureComesBackAsAnImage) {
  forward("capture_preview_frame", {{"format", "jpeg"}, {"projectId", "p1"}},
          {{"data", {{"base64", "AAAA"}, {"mimeType", "image/jpeg"}}}, {"ok", true}});
  EXPECT_EQ(last_,
            (Json{{"content",
                   {{{"text", "Composed preview frame captured at the playhead (image/jpeg)."},
                     {"type", "text"}},
                    {{"data", "AAAA"}, {"mimeType", "image/jpeg"}, {"type", "image"}}}}}));
  forward("capture_preview_frame", {{"projectId", "p1"}}, FakeApplication::ok());
  EXPECT_EQ(last_["content"][0]["text"],
            "Composed preview frame captured at the playhead (image/png).");
  EXPECT_EQ(last_["content"][1],
            (Json{{"data", ""}, {"mimeType", "image/png"}, {"type", "image"}}));
}

TEST_F(ForwardedTools, WithoutPresenceNothingIsWrittenAndTheToolSaysWhatToOpen) {
  app_.set_running(false);
  app_.set_open_project(std::nullopt);
  fs::create_directories(data_.path() / "projects");
  std::ofstream(data_.path() / "projects" / "p1.json") << R"({"id":"p1","name":"My film"})";
  EXPECT_FALSE(forward("get_timeline", {{"projectId", "p1"}}));
  EXPECT_EQ(error(),
            "Open the project \"My film\" in Lumenquill first. This tool works through the open "
            "editor, and the project is not open there.");
  EXPECT_FALSE(forward("split_at", {{"at", 1}, {"projectId", "p1"}}));
  EXPECT_EQ(error().substr(0, 30), "Open the project \"My film\" in ");
  EXPECT_FALSE(forward("app_status", Json::object()));
  EXPECT_EQ(error(),
            "Lumenquill is not running. Ask the user to open the Lumenquill app, then retry.");
  for (const auto& entry : fs::directory_iterator(app_.folder())) {
    ADD_FAILURE() << "left behind: " << entry.path();
  }
}

TEST_F(ForwardedTools, ArgumentFailuresComeBeforeAnythingIsSent) {
  struct Case {
    std::string tool;
    Json arguments;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"get_timeline", {{"projectId", 5}}, "Missing projectId"},
      {"get_media", Json::array({"p1"}), "Missing projectId"},
      {"list_fills", {{"projectID", "p1"}}, "Missing projectId"},
      {"split_at", {{"at", 1}}, "Missing projectId"},
      {"Undo", {{"projectId", "p1"}}, "Unknown tool Undo"},
      {"", Json::object(), "Unknown tool "},
      {"app_status ", Json::object(), "Unknown tool app_status "},
      {"normalize_clip_audio",
       {{"mode", "Peak"}, {"projectId", "p1"}, {"target", -1}},
       "mode must be loudness or peak."},
      {"normalize_clip_audio",
       {{"mode", "Peak"}, {"projectId", "p1"}},
       "target must be a finite number."},
      {"normalize_clip_audio",
       {{"mode", "loudness"}, {"projectId", "p1"}, {"target", "-16"}},
       "target must be a finite number."},
      {"normalize_clip_audio",
       {{"mode", "loudness"}, {"projectId", "p1"}, {"target", -24.5}},
       "target must be from -24 to -9 for loudness mode."},
      {"normalize_clip_audio",
       {{"mode", "peak"}, {"projectId", "p1"}, {"target", 0.5}},
       "target must be from -12 to 0 for peak mode."},
      {"normalize_clip_audio",
       {{"mode", "peak"}, {"projectId", "p1"}, {"target", -1}},
       "Missing clipId"},
      {"normalize_clip_audio", {{"projectId", "p1"}, {"target", -1}}, "Missing mode"},
      {"export_frame",
       {{"format", "gif"}, {"path", "/tmp/a.gif"}, {"projectId", "p1"}},
       "format must be png or jpg."},
      {"export_frame",
       {{"format", "png"}, {"path", "/tmp/a.JPG"}, {"projectId", "p1"}},
       "Use a .png file."},
      {"export_transcript",
       {{"format", "proofread-text"}, {"path", "/tmp/a.json"}, {"projectId", "p1"}},
       "Use a .txt file."},
      {"export_transcript",
       {{"format", "text"}, {"path", "notes.txt"}, {"projectId", "p1"}},
       "path must be an absolute file path."},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(forward(c.tool, c.arguments)) << c.tool;
    EXPECT_EQ(error(), c.error) << c.tool << " " << c.arguments.dump();
  }
}

// An application that crashes after answering open_project never shows the project: the
// assistant is told it closed, at once, not to retry against it in a moment.
TEST_F(ForwardedTools, AnApplicationThatEndsWhileOpeningTheProjectIsReportedClosed) {
  for (const char* tool : {"open_project", "create_project"}) {
    const SleepingProcess application;
    ASSERT_TRUE(application.identity()) << tool;
    app_.set_process(application.identity());
    app_.set_running(true);  // rewrites the presence records now, naming the process
    app_.set_responder([](const Json&) -> std::optional<Json> {
      return FakeApplication::ok({{"projectId", "p2"}});
    });
    app_.set_after_answer([&](const Json&) { application.kill(); });
    const auto started = std::chrono::steady_clock::now();
    const Json result = agent_.call(tool, {{"projectId", "p2"}, {"name", "N"}});
    app_.set_after_answer(nullptr);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10)) << tool;
    EXPECT_EQ(
        result_text(result),
        R"({"editorReady":false,"note":"Lumenquill closed while opening the project, which )"
        R"(is saved. Ask the user to open the Lumenquill app, then open it with open_project; )"
        R"(do not make it again.","projectId":"p2"})")
        << tool;
  }
}

TEST_F(ForwardedTools, OpeningAProjectWaitsForTheEditorToShowIt) {
  app_.set_responder([this](const Json&) -> std::optional<Json> {
    app_.set_open_project("p2");
    return FakeApplication::ok({{"projectId", "p2"}});
  });
  const auto result = agent_.call("open_project", {{"projectId", "p2"}});
  EXPECT_EQ(result_text(result), R"({"editorReady":true,"projectId":"p2"})");
  EXPECT_EQ(command_of(app_.claimed().back()),
            (Json{{"command", "open_project"}, {"projectId", "p2"}}));
  // Sent even without the key the application needs; its refusal is the tool's error.
  forward("open_project", Json::object(), {{"message", "Which project?"}, {"ok", false}});
  EXPECT_EQ(command_of(app_.claimed().back()), (Json{{"command", "open_project"}}));
  EXPECT_EQ(error(), "Which project?");

  forward("create_project", {{"name", "N"}}, FakeApplication::ok({{"created", true}}));
  EXPECT_EQ(result_text(last_), R"({"created":true})");
}

class SubtitleExport : public ForwardedTools {
 protected:
  const Json subtitles_{{"data", {{"cues", 2}, {"format", "srt"}, {"text", "1\nhé\n"}}},
                        {"ok", true}};
  Json export_to(const Json& path, const Json& extra = Json::object()) {
    Json arguments{{"path", path}, {"projectId", "p1"}};
    arguments.update(extra);
    forward("export_subtitles", arguments, subtitles_);
    return last_;
  }
  TempDir out_;
};

TEST_F(SubtitleExport, WithoutAPathTheEditorsDataComesBack) {
  EXPECT_EQ(result_json(export_to(nullptr)), subtitles_["data"]);
  forward("export_subtitles", {{"path", out_ / "a.srt"}, {"projectId", "p1"}},
          {{"message", "No words kept"}, {"ok", true}});
  EXPECT_EQ(result_text(last_), R"({"message":"No words kept"})");
  EXPECT_FALSE(fs::exists(out_ / "a.srt"));
}

TEST_F(SubtitleExport, RefusesPathsOutsideTheRules) {
  fs::create_directories(out_.path() / "sub");
  std::ofstream(out_.path() / "taken.srt") << "keep";
  struct Case {
    Json path;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"a.srt", "path must be an absolute file path."},
      {7, "path must be an absolute file path."},
      {out_.path().string() + "/sub/../a.srt", "Invalid subtitle path."},
      {out_.path().string() + "/a\n.srt", "Invalid subtitle path."},
      {out_.path().string() + "/a.txt", "Unsupported subtitle file type. Use .srt or .vtt."},
      {out_.path().string() + "/missing/a.srt", "The destination folder does not exist."},
      {"//server/share/a.srt", "Network output paths are not supported by Lumenquill"},
      {"\\\\.\\pipe\\a.srt", "Device output paths are not supported by Lumenquill"},
      {out_.path().string() + "/taken.srt",
       "The file already exists. Pass overwrite: true to replace it, or choose another path."},
  };
  for (const Case& c : cases) {
    export_to(c.path, {{"overwrite", "true"}});
    EXPECT_EQ(error(), c.error) << c.path.dump();
  }
  EXPECT_EQ(read_text(out_.path() / "taken.srt"), "keep");
}

TEST_F(SubtitleExport, WritesNewFilesAndReplacesOnlyWithOverwrite) {
  const std::string path = out_.path().string() + "/Film.SRT";
  EXPECT_EQ(result_json(export_to(path)),
            (Json{{"bytes", 6}, {"cues", 2}, {"format", "srt"}, {"path", path}}));
  EXPECT_EQ(read_text(path), "1\nhé\n");
  std::ofstream(path) << "old and longer";
  EXPECT_EQ(result_json(export_to(path, {{"overwrite", true}}))["bytes"], 6);
  EXPECT_EQ(read_text(path), "1\nhé\n");
}

TEST_F(ForwardedTools, ExportTranscriptWritesCreateNew) {
  TempDir out;
  const std::string path = out.path().string() + "/t.txt";
  const Json reply{{"data", {{"text", "line one"}}}, {"ok", true}};
  forward("export_transcript", {{"format", "text"}, {"path", path}, {"projectId", "p1"}}, reply);
  EXPECT_EQ(result_json(last_), (Json{{"bytes", 8}, {"format", "text"}, {"path", path}}));
  EXPECT_EQ(command_of(app_.claimed().back()),
            (Json{{"command", "export_transcript"}, {"format", "text"}}));
  forward("export_transcript", {{"format", "text"}, {"path", path}, {"projectId", "p1"}},
          {{"data", {{"text", "other"}}}, {"ok", true}});
  EXPECT_EQ(error(),
            "The file already exists. Pass overwrite:true to replace it, or choose another path.");
  EXPECT_EQ(read_text(path), "line one");
  forward("export_transcript",
          {{"format", "text"}, {"path", out.path().string() + "/u.txt"}, {"projectId", "p1"}},
          {{"data", {{"lines", 1}}}, {"ok", true}});
  EXPECT_EQ(error(), "Lumenquill returned no transcript text.");
  EXPECT_FALSE(fs::exists(out.path() / "u.txt"));
}

// Both exports write through one writer: a link at the target, even one pointing nowhere, is
// refused whatever "overwrite" says, and a folder there gets its own sentence.
TEST_F(ForwardedTools, ExportsNeverWriteThroughALinkAndNameAFolder) {
  const Json transcript{{"data", {{"text", "words"}}}, {"ok", true}};
  const Json subtitles{{"data", {{"cues", 1}, {"format", "srt"}, {"text", "1\n"}}}, {"ok", true}};
  struct Case {
    std::string tool;
    std::string name;
    Json reply;
  };
  const std::vector<Case> cases = {
      {"export_transcript", "t.txt", transcript},
      {"export_subtitles", "t.srt", subtitles},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tool);
    TempDir out;
    TempDir outside;
    std::ofstream(outside.path() / "victim") << "keep";
    const fs::path target = out.path() / c.name;
    const auto export_to = [&](bool overwrite) {
      return forward(c.tool,
                     {{"format", "text"},
                      {"overwrite", overwrite},
                      {"path", target.string()},
                      {"projectId", "p1"}},
                     c.reply);
    };
    for (const fs::path& pointee : {outside.path() / "victim", outside.path() / "none"}) {
      fs::create_symlink(pointee, target);
      for (const bool overwrite : {true, false}) {
        export_to(overwrite);
        EXPECT_EQ(error(),
                  "A link has that name, and files for the user are never written through links. "
                  "Choose another path.");
      }
      fs::remove(target);
    }
    EXPECT_EQ(read_text(outside.path() / "victim"), "keep");
    EXPECT_FALSE(fs::exists(outside.path() / "none")) << "a dangling link's target was made";

    fs::create_directory(target);
    export_to(true);
    EXPECT_EQ(error(),
              "A folder has that name, so no file can be written there. Choose another path.");
    fs::remove(target);

    export_to(false);
    EXPECT_FALSE(last_.value("isError", false)) << result_text(last_);
    export_to(true);
    EXPECT_FALSE(last_.value("isError", false)) << result_text(last_);
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(out.path())) {
      names.insert(entry.path().filename().string());
    }
    EXPECT_EQ(names, (std::set<std::string>{c.name})) << "no temporary file stays behind";
  }
}

// The bridge folder is the user's alone, and an answer past the cap is dropped rather than read.
TEST_F(ForwardedTools, TheBridgeFolderIsPrivateAndAHugeAnswerIsRefused) {
  forward("get_timeline", {{"projectId", "p1"}});
  EXPECT_EQ(fs::status(data_.path() / "visual-agent").permissions() & fs::perms::all,
            fs::perms::owner_all);
  // The answer is a sparse file past the cap, made at once however loaded the machine is; its
  // bytes are not JSON, so only a refusal made before reading can give the expected text.
  const fs::path folder = app_.folder();
  app_.set_responder([folder](const Json& request) -> std::optional<Json> {
    const fs::path part = folder / "huge-answer.part";
    std::ofstream(part, std::ios::binary).put('{');
    fs::resize_file(part, (std::uintmax_t{33} << 20));
    fs::rename(part,
               folder / ("p1." + request["requestId"].get<std::string>() + ".agent-result.json"));
    return std::nullopt;
  });
  agent_.process().send_line(R"({"id":900,"jsonrpc":"2.0","method":"tools/call","params":)"
                             R"({"arguments":{"projectId":"p1"},"name":"get_timeline"}})");
  const auto line = agent_.process().read_line(std::chrono::seconds(120));
  ASSERT_TRUE(line);
  EXPECT_EQ(Json::parse(*line)["result"],
            (Json{{"content",
                   {{{"text",
                      "Lumenquill's answer was too large to read, so it was dropped. Ask for less "
                      "at a time."},
                     {"type", "text"}}}},
                  {"isError", true}}));
}

TEST_F(ForwardedTools, ExportFrameSendsTheResolvedPathForTheEditorToWrite) {
  TempDir out;
  const auto claimed =
      forward("export_frame",
              {{"format", "jpg"},
               {"overwrite", "yes"},
               {"path", out.path().string() + "/../" + out.path().filename().string() + "/x.jpg"},
               {"projectId", "p1"}});
  EXPECT_FALSE(claimed);
  EXPECT_EQ(error(), "Invalid output path.");
  const auto sent = forward(
      "export_frame",
      {{"format", "jpg"}, {"path", out.path().string() + "/Still.JPEG"}, {"projectId", "p1"}},
      {{"message", "Saved"}, {"ok", true}});
  ASSERT_TRUE(sent);
  EXPECT_EQ(command_of(*sent),
            (Json{{"command", "workspace_control"},
                  {"payload",
                   {{"format", "jpg"},
                    {"operation", "preview.saveFrame"},
                    {"overwrite", false},
                    {"path", fs::canonical(out.path()).string() + "/Still.JPEG"}}}}));
  EXPECT_EQ(result_text(last_), R"({"message":"Saved"})");
}

}  // namespace
}  // namespace lq::test
