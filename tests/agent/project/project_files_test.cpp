// Loading project files by id and the small tests over a loaded project.
#include "project/project_files.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "scoped_env.h"
#include "temp_dir.h"

namespace lq::agent {
namespace {

namespace fs = std::filesystem;

class ProjectFiles : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directories(data_.path() / "projects"); }

  void write(const std::string& file, const std::string& content) {
    std::ofstream(data_.path() / "projects" / file, std::ios::binary) << content;
  }

  test::TempDir data_;
  test::ScopedEnv env_{"LUMENQUILL_APP_DATA_DIR", data_.path().c_str()};
};

TEST_F(ProjectFiles, IdsOutsideLettersDigitsHyphenAndUnderscoreAreRefusedBeforeAnyFile) {
  // A file under each refused name proves that none is opened.
  for (const std::string id : {"", "a b", "a.b", "a/b", "a\\b", "caf\xC3\xA9", "p:1", " p1"}) {
    if (!id.empty() && id.find('/') == std::string::npos) {
      write(id + ".json", R"({"id":")" + id + R"("})");
    }
    const auto loaded = load_project(id);
    ASSERT_FALSE(loaded) << id;
    EXPECT_EQ(loaded.error(), "Invalid project ID") << id;
    EXPECT_FALSE(project_path(id)) << id;
  }
  const std::string long_id = std::string(200, '7') + "-_Ab";
  write(long_id + ".json", R"({"id":")" + long_id + R"("})");
  EXPECT_TRUE(load_project(long_id));
  EXPECT_EQ(project_path("2024-01_x").value(), data_.path() / "projects" / "2024-01_x.json");
}

TEST_F(ProjectFiles, LoadFailuresNameTheirCause) {
  struct Case {
    std::string content;
    std::string error_start;
    std::string error_end;
  };
  const std::vector<Case> cases = {
      {R"({"id":5})", "Project ID does not match its file name", ""},
      {R"([{"id":"p"}])", "Project ID does not match its file name", ""},
      {R"({"name":"x"})", "Project ID does not match its file name", ""},
      {R"({"id":"other"})", "Project ID does not match its file name", ""},
      {R"({"id":"P"})", "Project ID does not match its file name", ""},
      {"\xEF\xBB\xBF{\"id\":\"p\"}", "syntax error while parsing value", " at line 1 column 1"},
      {R"({"id":"p"} x)", "syntax error while parsing value", " at line 1 column 12"},
      {"{\"id\":\"p\",\n\"name\":", "syntax error while parsing value", " at line 2 column 8"},
  };
  for (const auto& c : cases) {
    write("p.json", c.content);
    const auto loaded = load_project("p");
    ASSERT_FALSE(loaded) << c.content;
    EXPECT_TRUE(loaded.error().starts_with(c.error_start)) << loaded.error();
    EXPECT_TRUE(loaded.error().ends_with(c.error_end)) << loaded.error();
  }
  EXPECT_EQ(load_project("missing").error(), "No such file or directory (os error 2)");
  fs::create_directory(data_.path() / "projects" / "dir.json");
  EXPECT_EQ(load_project("dir").error(), "Is a directory (os error 21)");

  write("p.json", "{\"id\":\"p\",\"w\":1920,\"f\":1920.0} \n");
  const auto loaded = load_project("p");
  ASSERT_TRUE(loaded);
  EXPECT_TRUE(loaded.value()["w"].is_number_integer());
  EXPECT_TRUE(loaded.value()["f"].is_number_float());
}

TEST(UsesProjectTranscript, OneTranscriptOverTheWholeTimeline) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {R"({})", false},
      {R"({"transcript":[]})", false},
      {R"({"transcript":{}})", false},
      {R"({"transcript":{"clips":{}}})", false},
      {R"({"transcript":{"clips":[]}})", true},
      {R"({"transcript":{"clips":[],"projectTranscript":"x"}})", false},
      {R"({"transcript":{"clips":[],"projectTranscript":[1]}})", false},
      {R"({"transcript":{"clips":[{"transcript":null},7],"projectTranscript":null}})", true},
      {R"({"transcript":{"clips":[],"projectTranscript":{"words":[]}}})", true},
      {R"({"transcript":{"clips":[{"id":"a"},{"transcript":{}}]}})", false},
  };
  for (const auto& [project, expected] : cases) {
    EXPECT_EQ(uses_project_transcript(Json::parse(project)), expected) << project;
  }
}

TEST(SourceShape, FromTheStoredWholeNumberSize) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"({"info":{"width":1080,"height":1920}})", "portrait"},
      {R"({"info":{"width":1920,"height":1080}})", "landscape"},
      {R"({"info":{"width":720,"height":720}})", "square"},
      {R"({"info":{"width":0,"height":720}})", "unknown"},
      {R"({"info":{"width":1920.0,"height":1080}})", "unknown"},
      {R"({"info":{"width":-1920,"height":1080}})", "unknown"},
      {R"({"info":{"width":"1920","height":1080}})", "unknown"},
      {R"({"info":{"width":1920}})", "unknown"},
      {R"({"info":[]})", "unknown"},
      {R"("s1")", "unknown"},
  };
  for (const auto& [source, expected] : cases) {
    EXPECT_EQ(source_shape(Json::parse(source)), expected) << source;
  }
}

TEST(SortNamedFirst, NamedEntriesFirstInAStableOrder) {
  const auto entries = [] {
    return std::vector<Json>{{{"sourcePath", "/f/a.mp4"}, {"n", 1}},
                             {{"sourcePath", "C:\\f\\b.mp4"}, {"n", 2}},
                             {{"sourcePath", "/f/c.mp4"}, {"n", 3}},
                             {{"sourcePath", "/g/b.mp4"}, {"n", 4}},
                             {{"n", 5}}};
  };
  const auto order = [](const std::vector<Json>& sorted) {
    std::vector<int> ns;
    for (const Json& e : sorted) ns.push_back(e["n"]);
    return ns;
  };
  auto named = entries();
  sort_named_first(named, {"b.mp4"});
  EXPECT_EQ(order(named), (std::vector<int>{2, 4, 1, 3, 5}));
  auto unchanged = entries();
  sort_named_first(unchanged, {});
  EXPECT_EQ(order(unchanged), (std::vector<int>{1, 2, 3, 4, 5}));
}

}  // namespace
}  // namespace lq::agent
