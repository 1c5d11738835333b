// The editing tools' helpers and the output-path rules, without the bridge.
#include "editor_tools.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "helpers.h"
#include "media_control_tools.h"
#include "temp_dir.h"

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

}  // namespace
}  // namespace lq::test
