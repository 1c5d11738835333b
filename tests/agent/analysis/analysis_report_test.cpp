// "analysis.md": the whole report for a small analysis against its golden file, and the cell text
// every value of the report goes through.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "analysis/render.h"

namespace lq::test {
namespace {

using agent::Json;

std::string read_data(const std::string& name) {
  std::ifstream in(std::string(LQ_AGENT_TEST_DATA) + "/" + name, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

const std::string kTitle =
    "# Footage analysis\n\nWritten by Lumenquill's MCP tools. `analysis.json` beside this file is "
    "the source of truth; edits here are not read back.\n";

TEST(AnalysisReport, MatchesTheGoldenReportOfASmallAnalysis) {
  const Json analysis = Json::parse(read_data("analysis.json"));
  EXPECT_EQ(agent::render_analysis_markdown(analysis), read_data("analysis.md"));
}

TEST(AnalysisReport, TitleAloneForNothingToShow) {
  EXPECT_EQ(kTitle.size(), 142u);
  for (const Json& analysis :
       {Json::object(), Json::array({1}), Json("x"),
        Json{{"brief", {{"transcribe", true}, {"note", "n"}}}, {"clips", Json::object()}}}) {
    EXPECT_EQ(agent::render_analysis_markdown(analysis), kTitle) << analysis;
  }
}

TEST(AnalysisReport, BriefLineAndOrderLineFollowTheStoredValues) {
  struct Case {
    Json brief;
    const char* line;
  };
  const std::vector<Case> briefs = {
      {{{"contentType", "talking"}, {"transcribe", true}},
       "**Brief:** Talking video; transcribe: yes."},
      {{{"contentType", "mixed"}, {"transcribe", "yes"}},
       "**Brief:** Hybrid video (talking and no talking); transcribe: no."},
      {{{"contentType", "hybrid"}, {"transcribe", false}, {"transcribeClips", "talking"}},
       "**Brief:** Hybrid video (talking and no talking); transcribe: the clips with talking."},
      {{{"contentType", "nonverbal"},
        {"transcribeClips", "all"},
        {"transcribe", true},
        {"note", 4}},
       "**Brief:** No-talking video; transcribe: yes."},
  };
  for (const auto& c : briefs) {
    EXPECT_EQ(agent::render_analysis_markdown({{"brief", c.brief}}), kTitle + "\n" + c.line + "\n");
  }
  struct Order {
    Json sequence;
    const char* line;
  };
  const std::vector<Order> orders = {
      {{{"order", "story"}, {"userRequest", " \t "}},
       "Story order (no clip has a recording time)."},
      {{{"order", "recorded"}, {"userRequest", "toast first"}},
       "Recording order, oldest to newest."},
      {{{"order", "story"}, {"userRequest", " a|b\n "}}, "Story order, as the user asked: \"a/b\""},
  };
  for (const auto& c : orders) {
    Json sequence = c.sequence;
    sequence["scenes"] = Json::array();
    EXPECT_EQ(agent::render_analysis_markdown({{"sequences", {{"square", sequence}}}}),
              kTitle + "\n## Square master sequence (not yet confirmed)\n\n" + c.line + "\n\n");
  }
}

TEST(AnalysisReport, CellTextShowsEachKindOfValue) {
  struct Case {
    Json value;
    const char* text;
  };
  const std::vector<Case> cases = {
      {nullptr, ""},
      {true, "yes"},
      {false, "no"},
      {7, "7"},
      {2.5, "2.5"},
      {"a|b\r\nc", "a/b  c"},
      {Json::array({1, 2, 3}), "[1,2,3]"},
      {Json::array({2, 5}), "2\u20135s"},
      {Json::array({2.0, 5.25}), "2.0\u20135.25s"},
      {Json::array({1, "x"}), "[1,\"x\"]"},
      {Json{{"b", 1}, {"a", "|"}}, "{\"a\":\"/\",\"b\":1}"},
  };
  for (const auto& c : cases) EXPECT_EQ(agent::analysis_cell_text(c.value), c.text) << c.value;
}

}  // namespace
}  // namespace lq::test
