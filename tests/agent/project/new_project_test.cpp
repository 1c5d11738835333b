// The pieces of a new project from footage, in-process: the exclusive create under a fresh id, the
// document's media fields, the clip transform of a turned clip, the folder project choice and the
// media path key.
#include "project/new_project.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "os/process.h"
#include "project/clip_builders.h"
#include "scoped_env.h"
#include "temp_dir.h"
#include "tools/project_creation/folder_binding.h"
#include "tools/project_creation/folder_project.h"

namespace lq::test {
namespace {

namespace fs = std::filesystem;
using agent::Json;

std::uint64_t fixed_ms() {
  return 1000;
}
std::uint64_t fixed_ns() {
  return 5000;
}
constexpr agent::ProjectIdClock kFixedClock{&fixed_ms, &fixed_ns};

std::string fixed_id(int attempt) {
  return "1000-" + std::to_string(os::own_process_id()) + "-" + std::to_string(5000 + attempt);
}

TEST(NewProject, AnOccupiedIdLeadsToTheNextAndTenGiveUpWithoutReplacingAFile) {
  TempDir data;
  ScopedEnv env("LUMENQUILL_APP_DATA_DIR", data.path().c_str());
  const fs::path projects = data.path() / "projects";
  fs::create_directories(projects);
  std::ofstream(projects / (fixed_id(0) + ".json")) << "keep";

  Json document =
      agent::new_project_document("N", {Json{{"sourcePath", "/f/a.mp4"}}}, {}, 1920, 1080, nullptr);
  const auto id = agent::write_new_project(document, kFixedClock);
  ASSERT_TRUE(id) << id.error();
  EXPECT_EQ(id.value(), fixed_id(1));
  EXPECT_EQ(document["id"], fixed_id(1));
  std::ifstream kept(projects / (fixed_id(0) + ".json"));
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "keep");

  for (int attempt = 2; attempt < 10; ++attempt) {
    std::ofstream(projects / (fixed_id(attempt) + ".json")) << "keep";
  }
  const auto none = agent::write_new_project(document, kFixedClock);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), "Could not allocate a new project ID");
  EXPECT_EQ(std::distance(fs::directory_iterator(projects), fs::directory_iterator()), 10);
}

TEST(NewProject, AFolderBindingIsReadBackOnlyWhileItsProjectLoads) {
  TempDir data;
  TempDir footage;
  ScopedEnv env("LUMENQUILL_APP_DATA_DIR", data.path().c_str());
  fs::create_directories(data.path() / "projects");
  std::ofstream(data.path() / "projects" / "p1.json") << R"({"id":"p1","name":"P"})";

  EXPECT_FALSE(agent::folder_project_binding(footage.path()));
  ASSERT_TRUE(agent::save_folder_project_binding(footage.path(), "p1", "append"));
  const auto binding = agent::folder_project_binding(footage.path());
  ASSERT_TRUE(binding);
  EXPECT_EQ(binding->project_id, "p1");
  EXPECT_EQ(binding->mode, "append");
  EXPECT_EQ(agent::bound_append_project(footage.path()), "p1");

  ASSERT_TRUE(agent::save_folder_project_binding(footage.path(), "gone", "append"));
  EXPECT_FALSE(agent::folder_project_binding(footage.path()));
  EXPECT_FALSE(agent::bound_append_project(footage.path()));
}

TEST(NewProject, TheDocumentTakesItsMediaFromTheFirstSource) {
  struct Case {
    std::vector<Json> sources;
    std::string label;
    Json media_path;
    Json fps;
  };
  const Json a{
      {"info", {{"frameRate", 30}}}, {"proxyPath", "/f/a.mp4"}, {"sourcePath", "/f/a.mp4"}};
  const Json bare{{"info", Json::object()}};
  const std::vector<Case> cases = {
      {{a}, "a.mp4", "/f/a.mp4", 30},
      {{a, bare, bare}, "a.mp4 + 2 more", "/f/a.mp4", 30},
      {{bare}, "", nullptr, nullptr},
      {{bare, a, a}, " + 2 more", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    const Json document = agent::new_project_document("N", c.sources, {}, 1080, 1920, nullptr);
    const Json& body = document["transcript"];
    EXPECT_EQ(body["mediaLabel"], c.label);
    EXPECT_EQ(body["media"]["sourcePath"], c.media_path);
    EXPECT_EQ(body["output"]["fps"], c.fps);
    EXPECT_EQ(body["output"]["matchFootageFps"], true);
    EXPECT_EQ(document["createdAt"], document["updatedAt"]);
    EXPECT_FALSE(document.contains("id"));
  }
}

TEST(NewProject, TurnedClipsAreScaledToFitTheCanvas) {
  struct Case {
    std::int64_t turn;
    double width;
    double height;
    agent::CanvasSize canvas;
    std::string transform;
  };
  const std::vector<Case> cases = {
      {90, 1920, 1080, {1080, 1920}, R"({"rotation":90,"scale":177.78,"x":0,"y":0})"},
      {-90, 1920, 1080, {1080, 1920}, R"({"rotation":-90,"scale":177.78,"x":0,"y":0})"},
      {90, 1920, 1080, {1920, 1080}, R"({"rotation":90,"scale":56.25,"x":0,"y":0})"},
      {90, 1440, 1080, {1080, 1920}, R"({"rotation":90,"scale":133.33,"x":0,"y":0})"},
      {90, 1080, 1080, {1080, 1080}, R"({"rotation":90,"scale":100.0,"x":0,"y":0})"},
      {180, 1080, 1080, {1080, 1080}, R"({"rotation":180,"scale":100,"x":0,"y":0})"},
      {90, 0, 1080, {1080, 1920}, R"({"rotation":90,"scale":100,"x":0,"y":0})"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(agent::write_json(agent::turn_transform(c.turn, c.width, c.height, c.canvas)),
              c.transform)
        << c.turn << " " << c.width << "x" << c.height;
  }
}

TEST(NewProject, TheFolderProjectChoiceFollowsItsRules) {
  using Kind = agent::FolderProjectChoice::Kind;
  struct Case {
    std::optional<std::string> open;
    std::size_t clips;
    std::optional<std::string> bound;
    std::optional<std::string> use;
    Kind kind;
    std::string id;
  };
  const std::vector<Case> cases = {
      {"o", 3, "o", "new", Kind::make_new, ""},
      {"o", 3, "o", std::nullopt, Kind::bound, "o"},
      {"o", 0, "b", "open", Kind::fill_open, "o"},
      {"o", 2, "b", "open", Kind::append_open, "o"},
      {"o", 0, "b", std::nullopt, Kind::bound, "b"},
      {"o", 2, std::nullopt, std::nullopt, Kind::ask, ""},
      {"o", 2, std::nullopt, "open", Kind::append_open, "o"},
      {"o", 0, std::nullopt, std::nullopt, Kind::fill_open, "o"},
      {std::nullopt, 0, "b", std::nullopt, Kind::bound, "b"},
      {std::nullopt, 0, std::nullopt, "open", Kind::make_new, ""},
  };
  for (const Case& c : cases) {
    const auto choice = agent::folder_project_choice({c.open, c.clips}, c.bound, c.use);
    EXPECT_EQ(choice.kind, c.kind) << c.open.value_or("-") << " " << c.clips << " "
                                   << c.bound.value_or("-") << " " << c.use.value_or("-");
    EXPECT_EQ(choice.project_id, c.id);
  }
}

TEST(NewProject, WindowsMediaPathsMatchAcrossSlashesPrefixAndLetterCase) {
  EXPECT_EQ(agent::media_path_key("\\\\?\\C:\\Footage\\Ärger.MP4"), "c:/footage/ärger.mp4");
  EXPECT_EQ(agent::media_path_key("C:/footage/ärger.mp4"), "c:/footage/ärger.mp4");
  EXPECT_EQ(agent::media_path_key("\\\\Server\\Share\\Take.MP4"), "//server/share/take.mp4");
}

TEST(NewProject, PosixMediaPathsKeepTheirLetterCase) {
  EXPECT_EQ(agent::media_path_key("/media/Trip/Take.mp4"), "/media/Trip/Take.mp4");
  EXPECT_NE(agent::media_path_key("/media/Trip/Take.mp4"),
            agent::media_path_key("/media/Trip/take.mp4"));
}

TEST(NewProject, AFileWhoseNameDiffersOnlyInLetterCaseIsStillMissingFromTheMedia) {
  TempDir footage;
  for (const char* name : {"Take.mp4", "take.mp4"}) std::ofstream(footage.path() / name) << "x";
  const std::vector<agent::FolderVideoFile> files{{"Take.mp4", 1}, {"take.mp4", 1}};
  const auto canonical = fs::canonical(footage.path());
  const auto missing =
      agent::missing_media_paths(footage.path(), files, {(canonical / "Take.mp4").string()});
  EXPECT_EQ(missing, std::vector<std::string>{(canonical / "take.mp4").string()});
}

TEST(NewProject, FolderNamesFallBackWhenThePathHasNoLastComponent) {
  EXPECT_EQ(agent::folder_project_name("/media/Trip"), "Trip");
  EXPECT_EQ(agent::folder_project_name("/media/Trip/"), "Trip");
  EXPECT_EQ(agent::folder_project_name("/"), "New video");
  EXPECT_EQ(agent::folder_project_name("/media/.."), "New video");
}

}  // namespace
}  // namespace lq::test
