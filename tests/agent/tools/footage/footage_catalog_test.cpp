// The tool-list entries of the four tools that keep a footage folder's analysis: their schemas
// whole, and the phrases of their descriptions that assistants are told to rely on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/catalog.h"

namespace lq::test {
namespace {

using agent::Json;

const Json kString = {{"type", "string"}};

const Json& footage_entries() {
  static const Json entries = agent::list_entries(agent::footage_tool_records());
  return entries;
}

Json entry_named(const std::string& name) {
  for (const Json& entry : footage_entries()) {
    if (entry["name"] == name) return entry;
  }
  ADD_FAILURE() << "no entry " << name;
  return Json::object();
}

TEST(FootageCatalog, AnalysisToolsComeInCatalogOrderWithTheirSchemas) {
  std::vector<std::string> names;
  for (const Json& entry : footage_entries()) names.push_back(entry["name"]);
  EXPECT_EQ(names, (std::vector<std::string>{
                       "orientation_sheet", "record_orientation", "record_brief",
                       "get_footage_analysis", "save_footage_analysis", "sample_frame",
                       "clip_filmstrip", "compare_clips", "find_similar_clips", "contact_sheet"}));

  const Json turn = Json::parse(R"({"anyOf": [{"enum": [0, 90, -90, 180], "type": "integer"},
                                               {"enum": ["uncertain"], "type": "string"}]})");
  EXPECT_EQ(entry_named("record_orientation")["inputSchema"],
            (Json{{"properties",
                   {{"checks",
                     {{"items",
                       {{"properties", {{"evidence", kString}, {"file", kString}, {"turn", turn}}},
                        {"required", {"file", "turn"}},
                        {"type", "object"}}},
                      {"type", "array"}}},
                    {"folder", kString}}},
                  {"required", {"folder", "checks"}},
                  {"type", "object"}}));
  // -90 stays a negative integer in the text the client reads.
  EXPECT_NE(entry_named("record_orientation")["inputSchema"].dump().find("[0,90,-90,180]"),
            std::string::npos);

  EXPECT_EQ(
      entry_named("record_brief")["inputSchema"],
      (Json{{"properties",
             {{"contentType", {{"enum", {"talking", "nonverbal", "hybrid"}}, {"type", "string"}}},
              {"folder", kString},
              {"note", kString},
              {"transcribe", {{"type", "boolean"}}},
              {"transcribeAll", {{"type", "boolean"}}}}},
            {"required", {"folder", "contentType"}},
            {"type", "object"}}));

  EXPECT_EQ(entry_named("get_footage_analysis")["inputSchema"],
            (Json{{"properties",
                   {{"folder", kString}, {"startIndex", {{"minimum", 0}, {"type", "integer"}}}}},
                  {"required", {"folder"}},
                  {"type", "object"}}));

  EXPECT_EQ(
      entry_named("save_footage_analysis")["inputSchema"],
      (Json{{"properties",
             {{"clips",
               {{"items",
                 {{"properties", {{"file", kString}}}, {"required", {"file"}}, {"type", "object"}}},
                {"type", "array"}}},
              {"expectedUpdatedAt", {{"type", "integer"}}},
              {"folder", kString},
              {"sequence", {{"type", "object"}}}}},
            {"required", {"folder"}},
            {"type", "object"}}));
}

TEST(FootageCatalog, DescriptionsCarryThePhrasesAssistantsRelyOn) {
  struct Case {
    std::string tool;
    std::string phrase;
  };
  const std::vector<Case> cases = {
      {"record_orientation",
       "0 (as filmed), 90 (clockwise), -90 (counterclockwise), 180 (upside "
       "down) or \"uncertain\""},
      {"record_orientation", "Evidence is required for every numeric verdict, 0 included"},
      {"record_brief", "Talking and hybrid footage is always transcribed"},
      {"record_brief", "always wins"},
      {"get_footage_analysis", "\"done\", \"partial\", \"none\", \"changed\", \"noAudio\""},
      {"get_footage_analysis", "50 clips at a time"},
      {"save_footage_analysis", "a field set to null is cleared"},
      {"save_footage_analysis", "confirmed:true is refused until"},
      {"save_footage_analysis", "orientationCheck is written by record_orientation only"},
      {"save_footage_analysis", "\"Finger over the lens\""},
  };
  for (const auto& c : cases) {
    const std::string description = entry_named(c.tool)["description"];
    EXPECT_NE(description.find(c.phrase), std::string::npos) << c.tool << ": " << c.phrase;
  }
}

}  // namespace
}  // namespace lq::test
