// The editing tools' helpers and the output-path rules, without the bridge.
#include "tools/editor/editor_tools.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "common/helpers.h"
#include "fake_application.h"
#include "scoped_env.h"
#include "temp_dir.h"
#include "tools/forwarding.h"
#include "tools/media_control/media_control_tools.h"

namespace lq::test {
namespace {

namespace fs = std::filesystem;
using agent::Json;
using agent::LineMoveStep;

TEST(LineMoveSteps, MoveTheBlockOneLineAtATime) {
  using Steps = std::vector<LineMoveStep>;
  EXPECT_EQ(agent::line_move_steps(2, 2, 6), (Steps{{2, 5}, {2, 5}}));
  EXPECT_EQ(agent::line_move_steps(5, 2, 1), (Steps{{5, 1}, {6, 2}}));
  EXPECT_EQ(agent::line_move_steps(0, 1, 10), (Steps{{0, 9}}));
  EXPECT_EQ(agent::line_move_steps(4, 3, 8), (Steps{{4, 7}, {4, 7}, {4, 7}}));
  for (const std::uint64_t before : {2u, 3u, 4u}) {
    EXPECT_TRUE(agent::line_move_steps(2, 2, before).empty()) << before;
  }
  EXPECT_TRUE(agent::line_move_steps(4, 3, 7).empty());

  // Carrying the steps out gives the order the move asks for.
  std::vector<int> lines = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  for (const LineMoveStep& step : agent::line_move_steps(2, 2, 6)) {
    const int line = lines[step.from];
    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(step.from));
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(step.to), line);
  }
  EXPECT_EQ(lines, (std::vector<int>{0, 1, 4, 5, 2, 3, 6, 7, 8, 9}));
}

TEST(WordGapMidpoint, HalfwayBetweenTheLinesAndNoneAtTheEnds) {
  const std::vector<std::pair<double, double>> times = {{0, 1.2}, {1.6, 3.0}, {3.0, 4.5}};
  EXPECT_DOUBLE_EQ(*agent::word_gap_midpoint(times, 2), 1.4);
  EXPECT_DOUBLE_EQ(*agent::word_gap_midpoint(times, 3), 3.0);
  EXPECT_EQ(agent::word_gap_midpoint(times, 1), std::nullopt);
  EXPECT_EQ(agent::word_gap_midpoint(times, 4), std::nullopt);
  EXPECT_EQ(agent::word_gap_midpoint(times, 0), std::nullopt);
}

TEST(PathTextChecks, ParentComponentsAndSubtitleExtensions) {
  EXPECT_TRUE(agent::has_parent_component("C:\\exports\\..\\a.srt"));
  EXPECT_TRUE(agent::has_parent_component("/a/../b.srt"));
  EXPECT_TRUE(agent::has_parent_component(".."));
  EXPECT_FALSE(agent::has_parent_component("C:\\exports\\a..b.srt"));
  EXPECT_FALSE(agent::has_parent_component("/a/.../b"));
  for (const char* yes : {"SRT", "Vtt", "srt"}) EXPECT_TRUE(agent::is_subtitle_extension(yes));
  for (const char* no : {"srt ", "sub", ""}) EXPECT_FALSE(agent::is_subtitle_extension(no));
}

TEST(ExportSettingsArg, ACopyOfAnyNonNullSettings) {
  EXPECT_EQ(agent::export_settings_arg(Json::object()), Json::object());
  EXPECT_EQ(agent::export_settings_arg(Json{{"settings", nullptr}}), Json::object());
  EXPECT_EQ(agent::export_settings_arg(Json::array({1})), Json::object());
  EXPECT_EQ(agent::export_settings_arg(Json{{"settings", 5}}), Json(5));
  EXPECT_EQ(agent::export_settings_arg(Json{{"settings", {{"fps", 30}}}}), (Json{{"fps", 30}}));
}

TEST(OutputPath, AbsoluteLocalPathsWithTheRightExtensionInAnExistingFolder) {
  TempDir out;
  fs::create_directories(out.path() / "real");
  fs::create_symlink(out.path() / "real", out.path() / "link");
  std::ofstream(out.path() / "file.txt") << "x";
  const std::string base = out.path().string();
  const std::string canonical = fs::canonical(out.path()).string();
  constexpr std::string_view jpg[] = {"jpg", "jpeg"};
  struct Case {
    Json path;
    std::string result;  // the resolved path, or the error
  };
  const std::vector<Case> cases = {
      {base + "/link/Shot.JPEG", canonical + "/real/Shot.JPEG"},
      {base + "/real/a.jpg", canonical + "/real/a.jpg"},
      {nullptr, "path must be an absolute file path."},
      {"real/a.jpg", "path must be an absolute file path."},
      {"C:a.jpg", "path must be an absolute file path."},
      {"", "Invalid output path."},
      {base + "/a\t.jpg", "Invalid output path."},
      {base + "/a\xC2\x85.jpg", "Invalid output path."},
      {base + "/real/../a.jpg", "Invalid output path."},
      {base + "/a.png", "Use a .jpg or .jpeg file."},
      {base + "/.jpg", "Use a .jpg or .jpeg file."},
      {base + "/missing/a.jpg", "The destination folder does not exist."},
      {base + "/file.txt/a.jpg", "The destination folder does not exist."},
      {"C:\\exports\\a.jpg", "The destination folder does not exist."},
      {"\\\\server\\share\\a.jpg", "Network output paths are not supported by Lumenquill"},
      {"\\\\?\\UNC\\server\\share\\a.jpg", "Network output paths are not supported by Lumenquill"},
      {"\\\\.\\COM1\\a.jpg", "Device output paths are not supported by Lumenquill"},
  };
  for (const Case& c : cases) {
    const auto resolved = agent::resolve_output_path(c.path, jpg);
    EXPECT_EQ(resolved ? resolved.value() : resolved.error(), c.result) << c.path.dump();
  }
}

TEST(OutputPath, PlainFolderTextDropsTheExtendedPrefixOfADrive) {
  EXPECT_EQ(agent::plain_folder_path("\\\\?\\C:\\Users").value(), "C:\\Users");
  EXPECT_EQ(agent::plain_folder_path("/home/u").value(), "/home/u");
  EXPECT_EQ(agent::plain_folder_path("\\\\?\\UNC\\srv\\share").error(),
            "Network output paths are not supported by Lumenquill");
  EXPECT_EQ(agent::plain_folder_path("\\??\\C:\\x").error(),
            "Device output paths are not supported by Lumenquill");
}

TEST(OutputFile, CreateNewNeverTouchesAnExistingFile) {
  TempDir out;
  const std::string path = out / "t.txt";
  EXPECT_EQ(agent::write_output_file(path, "one", false).outcome, agent::OutputWrite::written);
  EXPECT_EQ(agent::write_output_file(path, "two", false).outcome, agent::OutputWrite::exists);
  std::ifstream first(path);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(first), {}), "one");
  EXPECT_EQ(agent::write_output_file(path, "2", true).outcome, agent::OutputWrite::written);
  std::ifstream second(path);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(second), {}), "2");
  const auto missing = agent::write_output_file(out / "no/t.txt", "x", false);
  EXPECT_EQ(missing.outcome, agent::OutputWrite::create_failed);
  EXPECT_EQ(missing.error, ENOENT);
}

class ApplySkipCommand : public ::testing::Test {
 protected:
  void SetUp() override { app_.set_open_project("p-apply"); }

  Json sent(const Json& arguments) {
    const auto result = agent::send_apply_skip_command(arguments, "cut_words", "marks");
    EXPECT_TRUE(result) << result.error();
    return app_.claimed().back().request;
  }

  TempDir data_;
  ScopedEnv env_{"LUMENQUILL_APP_DATA_DIR", data_.path().c_str()};
  FakeApplication app_{data_.path()};
};

TEST_F(ApplySkipCommand, SendsTheMarkedTextWithABooleanApplyAndASkipList) {
  const Json base{{"marks", "a [b] c"}, {"projectId", "p-apply"}};
  Json arguments = base;
  arguments["apply"] = "true";
  Json request = sent(arguments);
  EXPECT_EQ(request["apply"], false);
  EXPECT_EQ(request["skip"], Json::array());
  EXPECT_EQ(request["command"], "cut_words");
  EXPECT_EQ(request["marks"], "a [b] c");

  arguments = base;
  arguments.update({{"apply", true}, {"skip", {{"ids", {1}}}}});
  request = sent(arguments);
  EXPECT_EQ(request["apply"], true);
  EXPECT_EQ(request["skip"], (Json{{"ids", {1}}}));

  const auto missing = agent::send_apply_skip_command(
      Json{{"marks", {"a"}}, {"projectId", "p-apply"}}, "cut_words", "marks");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "Missing marks");
}

TEST_F(ApplySkipCommand, TheAnswerIsTheDataWithTheMessageOrNull) {
  const Json arguments{{"fixes", "x"}, {"projectId", "p-apply"}};
  struct Case {
    Json reply;
    std::string text;
  };
  const std::vector<Case> cases = {
      {FakeApplication::ok(), "null"},
      {{{"message", "Applied"}, {"ok", true}}, R"({"message":"Applied"})"},
      {{{"data", {{"cut", 3}}}, {"message", "Applied"}, {"ok", true}},
       R"({"cut":3,"message":"Applied"})"},
  };
  for (const Case& c : cases) {
    app_.set_responder([&](const Json&) -> std::optional<Json> { return c.reply; });
    const auto result = agent::send_apply_skip_command(arguments, "proofread", "fixes");
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result.value()["content"][0]["text"], c.text);
  }
}

TEST_F(ApplySkipCommand, ATimelineEditNeedsTheProjectOpenAndWaitsForTheWholeResult) {
  const auto closed = agent::send_timeline_edit("p-other", Json{{"action", "split"}, {"at", 1}});
  ASSERT_FALSE(closed);
  EXPECT_TRUE(closed.error().starts_with("Open the project \"p-other\" in Lumenquill first."));
  app_.set_responder([](const Json&) -> std::optional<Json> {
    return Json{{"message", "Split"}, {"ok", true}, {"revision", "r.1"}};
  });
  const auto done = agent::send_timeline_edit("p-apply", Json{{"action", "split"}, {"at", 1}});
  ASSERT_TRUE(done) << done.error();
  EXPECT_EQ(done.value()["message"], "Split");
  EXPECT_EQ(app_.claimed().back().request["edit"], (Json{{"action", "split"}, {"at", 1}}));
  EXPECT_EQ(app_.claimed().back().request["command"], "timeline_edit");
}

TEST_F(ApplySkipCommand, AnOpenedProjectTheEditorNeverShowsIsReportedNotReady) {
  const auto started = std::chrono::steady_clock::now();
  const Json result = agent::wait_for_editor_ready(Json{{"projectId", "never"}, {"x", 1}});
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
  EXPECT_EQ(result["content"][0]["text"],
            R"({"editorReady":false,"note":"The editor is still loading; retry editor tools in a )"
            R"(moment.","projectId":"never","x":1})");
  // Without a string id the answer comes back at once, unchanged.
  EXPECT_EQ(agent::wait_for_editor_ready(Json{{"projectId", 5}})["content"][0]["text"],
            R"({"projectId":5})");
}

}  // namespace
}  // namespace lq::test
