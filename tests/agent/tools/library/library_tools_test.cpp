// The library tools over stdio: the editing guides, the project list and the project inspection.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "agent_client.h"
#include "temp_dir.h"
#include "tools/library/editing_guides.h"

namespace lq::test {
namespace {

namespace fs = std::filesystem;

class LibraryTools : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directories(projects()); }

  fs::path projects() const { return data_.path() / "projects"; }

  void write(const std::string& file, const std::string& content) {
    std::ofstream(projects() / file, std::ios::binary) << content;
  }

  void presence(const Json& record) {
    fs::create_directories(data_.path() / "visual-agent");
    std::ofstream(data_.path() / "visual-agent" / "editor-presence.json") << record.dump();
  }

  static std::int64_t now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
  }

  Json inspect(const Json& arguments) { return agent_.call("inspect_project", arguments); }

  TempDir data_;
  AgentClient agent_{data_.path()};
};

Json list(int n, const char* prefix) {
  Json items = Json::array();
  for (int i = 0; i < n; ++i) items.push_back({{"id", prefix + std::to_string(i)}});
  return items;
}

TEST_F(LibraryTools, EditingGuideByPartOrTheDefault) {
  const std::string fallback = agent::default_editing_guide();
  struct Case {
    Json arguments;
    std::string text;
  };
  const std::vector<Case> cases = {
      {{{"part", "help"}}, std::string(agent::editing_guide_for_part("help"))},
      {{{"part", "tasks"}, {"other", 1}}, std::string(agent::editing_guide_for_part("tasks"))},
      {{{"part", "titles"}}, std::string(agent::editing_guide_for_part("titles"))},
      {{{"part", "analysis"}}, std::string(agent::editing_guide_for_part("analysis"))},
      {{{"part", "Help"}}, fallback},
      {{{"part", "analysi"}}, fallback},
      {{{"part", " tasks"}}, fallback},
      {{{"part", "tasks "}}, fallback},
      {{{"part", ""}}, fallback},
      {{{"part", nullptr}}, fallback},
      {{{"part", 3}}, fallback},
      {Json::object(), fallback},
      {nullptr, fallback},
      {"help", fallback},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(agent_.call("get_editing_guide", c.arguments),
              (Json{{"content", {{{"text", c.text}, {"type", "text"}}}}}))
        << c.arguments;
  }
  EXPECT_TRUE(fallback.starts_with("# Make a video with Lumenquill\n"));
  EXPECT_NE(fallback.find(".\n\n# The checkpoint\n"), std::string::npos);
  EXPECT_FALSE(fallback.ends_with("\n"));
  EXPECT_TRUE(agent::editing_guide_for_part("help").starts_with("# Help the user get started\n"));
}

TEST_F(LibraryTools, ListProjectsListsTheLoadableProjectFiles) {
  write(
      "p1.json",
      R"({"id":"p1","name":"Trip","transcript":{"sources":[{}],"clips":[{},{}],"liftedClips":[{}]}})");
  write("p2.json", R"({"id":"p2","name":7,"transcript":{"sources":{},"clips":"x"}})");
  write("p3.json", R"({"id":"p3"})");
  for (const std::string skipped : {"p1.json.part", "p1.ai-history", "p1.history", "folders.data",
                                    "P2.JSON", ".json", "a.b.json", "my project.json"}) {
    write(skipped, R"({"id":"p9"})");
  }
  write("x.json", R"({"id":"y"})");
  fs::create_directory(projects() / "dir.json");

  const Json listed = result_json(agent_.call("list_projects", "ignored"));
  std::map<std::string, Json> by_id;
  for (const Json& entry : listed) by_id[entry["id"]] = entry;
  ASSERT_EQ(by_id.size(), 3u) << listed;
  EXPECT_EQ(by_id["p1"].dump(),
            R"({"clips":2,"id":"p1","name":"Trip","openInEditor":false,"sources":1})");
  EXPECT_EQ(
      by_id["p2"],
      (Json{{"clips", 0}, {"id", "p2"}, {"name", 7}, {"openInEditor", false}, {"sources", 0}}));
  EXPECT_EQ(by_id["p3"]["name"], nullptr);
}

// A damaged project file is the user's project all the same: it is listed with the reason, not
// left out, and never ends the server.
TEST_F(LibraryTools, ListProjectsShowsADamagedProjectAsUnreadable) {
  struct Case {
    std::string text;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {R"({"id":"bad","name":"Deep","x":)" + std::string(200, '[') + std::string(200, ']') + "}",
       "JSON nests deeper than 128 levels"},
      {"\xEF\xBB\xBF"
       R"({"id":"bad","name":"Marked"})",
       "syntax error while parsing value - unexpected byte-order mark at line 1 column 1"},
      {R"({"id":"bad","name":"Far","transcript":{"sources":[{"info":{"duration":1e400}}]}})",
       "number overflow parsing '1e400'"},
      {R"({"id":"bad","name":)",
       "syntax error while parsing value - unexpected end of input; expected '[', '{', or a "
       "literal at line 1 column 20"},
  };
  write("p1.json", R"({"id":"p1"})");
  for (const Case& c : cases) {
    write("bad.json", c.text);
    std::map<std::string, Json> by_id;
    for (const Json& entry : result_json(agent_.call("list_projects"))) by_id[entry["id"]] = entry;
    ASSERT_EQ(by_id.size(), 2u) << c.reason;
    EXPECT_EQ(by_id["bad"], (Json{{"error", "The project file cannot be read: " + c.reason},
                                  {"id", "bad"},
                                  {"openInEditor", false}}));
    EXPECT_EQ(by_id["p1"]["clips"], 0);
    // The tools that read one project answer with the same reason.
    EXPECT_EQ(inspect(Json{{"projectId", "bad"}}),
              (Json{{"content", {{{"text", c.reason}, {"type", "text"}}}}, {"isError", true}}))
        << c.reason;
  }
}

TEST_F(LibraryTools, ListProjectsMarksTheProjectOpenInAFreshEditor) {
  write("p1.json", R"({"id":"p1"})");
  write("p2.json", R"({"id":"p2"})");
  struct Case {
    Json presence;
    std::string open;  // empty: none
  };
  const std::vector<Case> cases = {
      {{{"projectId", "p1"}, {"lastSeenMs", now_ms() - 8'000}}, "p1"},
      {{{"projectId", "p2"}, {"lastSeenMs", now_ms() + 60'000}}, "p2"},
      {{{"projectId", "p1"}, {"lastSeenMs", now_ms() - 12'000}}, ""},
      {{{"projectId", "p1"}, {"lastSeenMs", static_cast<double>(now_ms())}}, ""},
      {{{"projectId", 1}, {"lastSeenMs", now_ms()}}, ""},
      {{{"projectId", "p3"}, {"lastSeenMs", now_ms()}}, ""},
      {"not an object", ""},
  };
  for (const auto& c : cases) {
    presence(c.presence);
    for (const Json& entry : result_json(agent_.call("list_projects"))) {
      EXPECT_EQ(entry["openInEditor"], entry["id"] == c.open) << c.presence << " " << entry;
    }
  }
}

TEST_F(LibraryTools, ListProjectsWithoutAProjectsFolderIsEmpty) {
  fs::remove_all(projects());
  EXPECT_EQ(agent_.call("list_projects"),
            (Json{{"content", {{{"text", "[]"}, {"type", "text"}}}}}));
}

TEST_F(LibraryTools, InspectProjectPagesNinetyFiveSources) {
  write("big.json", Json{{"id", "big"},
                         {"name", "Big"},
                         {"transcript", {{"sources", list(95, "s")}, {"clips", list(3, "c")}}}}
                        .dump());
  write("big.ai-history", R"({"changes":[{"label":"Cut","at":5,"app":"Codex"}]})");
  struct Case {
    Json start;
    std::size_t sources;
    std::string first;
    Json next;
  };
  const std::vector<Case> cases = {
      {0, 40, "s0", 40}, {40, 40, "s40", 80}, {80, 15, "s80", nullptr}, {200, 0, "", nullptr}};
  for (const auto& c : cases) {
    const Json page = result_json(inspect({{"projectId", "big"}, {"startIndex", c.start}}));
    EXPECT_EQ(page["sources"].size(), c.sources) << c.start;
    if (c.sources > 0) {
      EXPECT_EQ(page["sources"][0]["id"], c.first);
    }
    EXPECT_EQ(page["nextStartIndex"], c.next) << c.start;
    EXPECT_EQ(page["counts"]["sources"], 95);
    EXPECT_EQ(page["clips"].size(), 3u) << "each list starts at its own index";
    EXPECT_FALSE(page.contains("visualPlanBase"));
    EXPECT_EQ(page.contains("aiChanges"), c.start == 0) << c.start;
  }
  // Indexes that are not whole numbers written as such read as 0: a first page.
  for (const Json& unusable : Json::array({-1, 2.5, "40", 1e1, true, nullptr})) {
    const Json page = result_json(inspect({{"projectId", "big"}, {"startIndex", unusable}}));
    EXPECT_EQ(page["startIndex"], 0) << unusable;
    EXPECT_EQ(page["sources"][0]["id"], "s0") << unusable;
    EXPECT_EQ(page["aiChanges"],
              (Json{{"latest", {{{"app", "Codex"}, {"at", 5}, {"label", "Cut"}}}}, {"total", 1}}))
        << unusable;
  }
  const Json clip_page = result_json(inspect({{"projectId", "big"}, {"clipStartIndex", 100}}));
  EXPECT_FALSE(clip_page.contains("aiChanges")) << "not a first page";
  EXPECT_EQ(clip_page["clips"], Json::array());
  const Json zeros = result_json(inspect({{"projectId", "big"},
                                          {"startIndex", 0},
                                          {"clipStartIndex", 0},
                                          {"liftedClipStartIndex", 0}}));
  EXPECT_TRUE(zeros.contains("aiChanges"));
}

TEST_F(LibraryTools, InspectProjectFailures) {
  write("x.json", R"({"id":"y"})");
  write("bad.json", R"({"id":"bad",)");
  struct Case {
    Json arguments;
    std::string text;
  };
  const std::vector<Case> cases = {
      {nullptr, "Missing projectId"},
      {{{"projectId", 5}}, "Missing projectId"},
      {{{"projectId", nullptr}}, "Missing projectId"},
      {{{"projectId", ""}}, "Invalid project ID"},
      {{{"projectId", "a/b"}}, "Invalid project ID"},
      {{{"projectId", "a b"}}, "Invalid project ID"},
      {{{"projectId", "a.b"}}, "Invalid project ID"},
      {{{"projectId", "none"}}, "No such file or directory (os error 2)"},
      {{{"projectId", "x"}}, "Project ID does not match its file name"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(inspect(c.arguments),
              (Json{{"content", {{{"text", c.text}, {"type", "text"}}}}, {"isError", true}}))
        << c.arguments;
  }
  const Json broken = inspect({{"projectId", "bad"}});
  EXPECT_EQ(broken["isError"], true);
  EXPECT_NE(result_text(broken).find(" at line 1 column 13"), std::string::npos) << broken;
}

TEST_F(LibraryTools, VisualPlanBaseOnlyWithinItsLimits) {
  struct Case {
    int sources, clips, lifted;
    bool base;
  };
  const std::vector<Case> cases = {
      {40, 100, 0, true}, {41, 100, 0, false}, {40, 101, 0, false}, {40, 100, 1, false}};
  for (const auto& c : cases) {
    write("v.json", Json{{"id", "v"},
                         {"transcript",
                          {{"sources", list(c.sources, "s")},
                           {"clips", list(c.clips, "c")},
                           {"liftedClips", list(c.lifted, "l")}}}}
                        .dump());
    for (const int start : {0, 40}) {
      const Json page = result_json(inspect({{"projectId", "v"}, {"startIndex", start}}));
      EXPECT_EQ(page.contains("visualPlanBase"), c.base)
          << c.sources << "/" << c.clips << "/" << c.lifted << " from " << start;
      if (c.base) {
        EXPECT_EQ(page["visualPlanBase"]["sources"].size(), 40u);
        EXPECT_EQ(page["visualPlanBase"]["clips"].size(), 100u);
      }
    }
  }
}

}  // namespace
}  // namespace lq::test
