// The visual-plan base, the project page and its first-page additions, built from loaded projects.
#include "project/project_page.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "common/helpers.h"
#include "project/project_timeline.h"
#include "scoped_env.h"
#include "temp_dir.h"

namespace lq::agent {
namespace {

namespace fs = std::filesystem;

Json sources(int n) {
  Json list = Json::array();
  for (int i = 0; i < n; ++i) list.push_back({{"id", "s" + std::to_string(i)}});
  return list;
}

TEST(ProjectTimeline, CopiesStoredValuesAndMakesGapsFloats) {
  EXPECT_EQ(write_json(project_timeline(Json::parse(R"({"id":"p"})"))),
            R"({"clips":[],"headGapSec":0.0,"sources":[]})");
  const Json project = Json::parse(R"({"transcript":{
    "headGapSec": 2,
    "sources": [{"id":"s1","sourcePath":"/a.mp4","info":{"duration":12.5,"width":1}},
                {"id":"s2","info":{}}, 7],
    "clips": [{"id":"c1","sourceId":"s1","in":0,"out":5},
              {"id":"c2","sourceId":"s1","in":1.5,"out":"x","gapAfterSec":null},
              {"id":"c3","gapAfterSec":1,"speed":2,"freezeSec":1}, "junk"],
    "liftedClips": [{"id":"l1","sourceId":"s1","in":0,"out":1}]}})");
  EXPECT_EQ(write_json(project_timeline(project)),
            R"({"clips":[{"gapAfterSec":0.0,"id":"c1","in":0,"out":5,"sourceId":"s1"},)"
            R"({"gapAfterSec":0.0,"id":"c2","in":1.5,"out":"x","sourceId":"s1"},)"
            R"({"gapAfterSec":1.0,"id":"c3","in":null,"out":null,"sourceId":null},)"
            R"({"gapAfterSec":0.0,"id":null,"in":null,"out":null,"sourceId":null}],)"
            R"("headGapSec":2.0,"sources":[{"duration":12.5,"id":"s1","sourcePath":"/a.mp4"},)"
            R"({"duration":null,"id":"s2","sourcePath":null},)"
            R"({"duration":null,"id":null,"sourcePath":null}]})");
}

TEST(ProjectPage, PagesEachListFromItsOwnIndex) {
  Json project{
      {"id", "p"},
      {"transcript", {{"sources", sources(45)}, {"clips", sources(3)}, {"output", {{"fps", 30}}}}}};
  const Json first = project_page(project, 0, 0, 0);
  EXPECT_EQ(first["sources"].size(), 40u);
  EXPECT_EQ(first["sources"][39]["id"], "s39");
  EXPECT_EQ(first["nextStartIndex"], 40);
  EXPECT_EQ(first["clips"].size(), 3u);
  EXPECT_EQ(first["nextClipStartIndex"], nullptr);
  EXPECT_EQ(first["liftedClips"], Json::array());
  EXPECT_EQ(first["nextLiftedClipStartIndex"], nullptr);
  EXPECT_EQ(first["counts"], (Json{{"clips", 3}, {"liftedClips", 0}, {"sources", 45}}));
  EXPECT_EQ(first["output"], (Json{{"fps", 30}}));
  EXPECT_EQ(first["name"], nullptr);
  EXPECT_EQ(first["supportsVisualPlan"], true);

  const Json second = project_page(project, 40, 2, 5);
  EXPECT_EQ(second["sources"].size(), 5u);
  EXPECT_EQ(second["startIndex"], 40);
  EXPECT_EQ(second["nextStartIndex"], nullptr);
  EXPECT_EQ(second["clips"], (Json::array({{{"id", "s2"}}})));
  EXPECT_EQ(second["clipStartIndex"], 2);
  EXPECT_EQ(second["liftedClipStartIndex"], 5);
  EXPECT_EQ(project_page(project, 100, 0, 0)["sources"], Json::array());
  EXPECT_EQ(project_page(project, 100, 0, 0)["nextStartIndex"], nullptr);
}

TEST(ProjectPage, SourceEntriesDropAddedAtAndARedundantProxy) {
  const Json project{
      {"transcript",
       {{"sources",
         Json::array({{{"addedAt", 1}, {"id", "same"}, {"proxyPath", "/a"}, {"sourcePath", "/a"}},
                      {{"id", "other"}, {"proxyPath", "/p"}, {"sourcePath", "/a"}},
                      {{"id", "alone"}, {"proxyPath", "/p"}},
                      "not an object"})}}}};
  EXPECT_EQ(project_page(project, 0, 0, 0)["sources"],
            Json::array({{{"id", "same"}, {"sourcePath", "/a"}},
                         {{"id", "other"}, {"proxyPath", "/p"}, {"sourcePath", "/a"}},
                         {{"id", "alone"}, {"proxyPath", "/p"}},
                         "not an object"}));
}

TEST(ProjectPage, VisualPlanBaseOnlyForSmallProjects) {
  struct Case {
    int sources;
    int clips;
    int lifted;
    bool base;
  };
  const std::vector<Case> cases = {{40, 100, 0, true},
                                   {0, 0, 0, true},
                                   {41, 100, 0, false},
                                   {40, 101, 0, false},
                                   {40, 100, 1, false}};
  for (const auto& c : cases) {
    Json transcript{{"sources", sources(c.sources)}, {"clips", sources(c.clips)}};
    if (c.lifted > 0) transcript["liftedClips"] = sources(c.lifted);
    const Json project{{"id", "p"}, {"transcript", transcript}};
    for (const std::uint64_t start : {0u, 40u}) {
      const Json page = project_page(project, start, start, 0);
      EXPECT_EQ(page.contains("visualPlanBase"), c.base)
          << c.sources << "/" << c.clips << "/" << c.lifted << " from " << start;
      if (c.base) {
        EXPECT_EQ(page["visualPlanBase"], project_timeline(project));
      }
    }
  }
}

TEST(RecentAiChanges, TheLabelledOnesOfTheLastTwenty) {
  Json changes = Json::array();
  for (int i = 1; i <= 25; ++i) changes.push_back({{"label", "c" + std::to_string(i)}, {"at", i}});
  changes[21].erase("label");  // entry 22
  changes[5] = {{"label", ""}, {"app", 5}};
  changes[6] = {{"label", "x"}, {"app", "Codex"}, {"clipIds", {"a"}}};
  const Json latest = recent_ai_changes(changes);
  ASSERT_EQ(latest.size(), 19u);
  EXPECT_EQ(latest[0], (Json{{"at", nullptr}, {"label", ""}}));
  EXPECT_EQ(latest[1], (Json{{"app", "Codex"}, {"at", nullptr}, {"label", "x"}}));
  EXPECT_EQ(latest[2], (Json{{"at", 8}, {"label", "c8"}}));
  EXPECT_EQ(latest[18], (Json{{"at", 25}, {"label", "c25"}}));
  EXPECT_EQ(recent_ai_changes(Json::array()), Json::array());
}

TEST(JsonPage, CopiesAtMostCountFromStart) {
  const Json list = {1, 2, 3};
  struct Case {
    std::uint64_t start, count;
    Json expected;
  };
  const std::vector<Case> cases = {{1, 100, {2, 3}},
                                   {3, 100, Json::array()},
                                   {0, 2, {1, 2}},
                                   {0, 0, Json::array()},
                                   {9, 1, Json::array()}};
  for (const auto& c : cases) {
    EXPECT_EQ(json_page(list, c.start, c.count), c.expected) << c.start << "," << c.count;
  }
  EXPECT_EQ(json_page(Json::array(), 0, 5), Json::array());
}

class ProjectHistory : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directories(data_.path() / "projects"); }

  fs::path folder(const std::string& name, const std::string& analysis) {
    const fs::path dir = data_.path() / "footage" / name;
    fs::create_directories(dir / ".lumenquill");
    if (!analysis.empty()) std::ofstream(dir / ".lumenquill" / "analysis.json") << analysis;
    return dir;
  }

  void history(const std::string& content) {
    std::ofstream(data_.path() / "projects" / "p.ai-history") << content;
  }

  test::TempDir data_;
  test::ScopedEnv env_{"LUMENQUILL_APP_DATA_DIR", data_.path().c_str()};
};

TEST_F(ProjectHistory, FootageNotesOfTheDistinctFoldersInOrder) {
  const auto a = folder("A", R"({"version":1,"clips":{"x.mp4":{},"y.mp4":{}},"sequences":{}})");
  const auto b = folder("B", R"({"version":1,"clips":{},"sequences":{}})");
  const auto c = folder("C", R"({"version":1,"clips":{},"sequences":{"landscape":{}}})");
  const auto d = folder("D", R"({"version":2,"clips":{"x.mp4":{}}})");
  const auto e = folder("E", "{broken");
  const Json project{{"id", "p"},
                     {"transcript",
                      {{"sources", Json::array({{{"sourcePath", (a / "1.mp4").string()}},
                                                {{"sourcePath", (b / "1.mp4").string()}},
                                                {{"sourcePath", (a / "2.mp4").string()}},
                                                {{"sourcePath", "bare.mp4"}},
                                                {{"sourcePath", 5}},
                                                {{"sourcePath", (d / "1.mp4").string()}},
                                                {{"sourcePath", (e / "1.mp4").string()}},
                                                {{"sourcePath", (c / "1.mp4").string()}}})}}}};
  const Json additions = add_project_history(project);
  EXPECT_EQ(additions["footageNotes"],
            Json::array({{{"folder", a.string()}, {"hasPlan", false}, {"notedClips", 2}},
                         {{"folder", c.string()}, {"hasPlan", true}, {"notedClips", 0}}}));
  EXPECT_EQ(additions["footageNotesHint"], std::string(kFootageNotesHint));
  EXPECT_FALSE(additions.contains("aiChanges"));
}

TEST_F(ProjectHistory, AtMostTwelveNotesFromAtMostFortyEightFolders) {
  Json list = Json::array();
  for (int i = 0; i < 60; ++i) {
    // Only the folders after the 48th have notes: none of them is read.
    const auto dir =
        folder("f" + std::to_string(i), i >= 48 ? R"({"version":1,"clips":{"a":{}}})" : "");
    list.push_back({{"sourcePath", (dir / "v.mp4").string()}});
  }
  EXPECT_EQ(add_project_history({{"id", "p"}, {"transcript", {{"sources", list}}}}),
            Json::object());

  for (int i = 0; i < 20; ++i) folder("f" + std::to_string(i), R"({"version":1,"clips":{"a":{}}})");
  const Json notes =
      add_project_history({{"id", "p"}, {"transcript", {{"sources", list}}}})["footageNotes"];
  ASSERT_EQ(notes.size(), 12u);
  EXPECT_EQ(notes[11]["folder"], (data_.path() / "footage" / "f11").string());
}

TEST_F(ProjectHistory, AiChangesFromTheHistoryBesideTheProject) {
  const Json project{{"id", "p"}};
  Json changes = Json::array();
  for (int i = 0; i < 25; ++i) {
    Json change{{"at", i}};
    if (i < 22) change["label"] = "c" + std::to_string(i);
    changes.push_back(change);
  }
  history(Json{{"changes", changes}}.dump());
  const Json summary = add_project_history(project)["aiChanges"];
  EXPECT_EQ(summary["total"], 25);
  ASSERT_EQ(summary["latest"].size(), 17u);
  EXPECT_EQ(summary["latest"][0]["label"], "c5");

  for (const std::string broken : {R"({"changes":[]})", R"({"changes":{}})", "[1]", "{oops"}) {
    history(broken);
    EXPECT_EQ(add_project_history(project), Json::object()) << broken;
  }
  history(R"({"changes":[{"label":"x"}]})");
  EXPECT_EQ(add_project_history({{"id", "../p"}}), Json::object()) << "an invalid id reads nothing";
}

}  // namespace
}  // namespace lq::agent
