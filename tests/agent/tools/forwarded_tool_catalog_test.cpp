// The tool list's entries of the forwarded tools: their order and places, and the schema details
// a client relies on (bounds written as integers, nullable types, shared property sets).
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "tools/catalog.h"

namespace lq::test {
namespace {

using agent::Json;

const Json& tools() {
  static const Json list = agent::tools_list()["tools"];
  return list;
}

const Json& tool(const std::string& name) {
  for (const Json& entry : tools()) {
    if (entry["name"] == name) return entry;
  }
  static const Json none;
  ADD_FAILURE() << "no entry " << name;
  return none;
}

std::vector<std::string> names_of(const Json& list) {
  std::vector<std::string> names;
  for (const Json& entry : list) names.push_back(entry["name"]);
  return names;
}

std::size_t index_of(const std::string& name) {
  const auto names = names_of(tools());
  return static_cast<std::size_t>(std::find(names.begin(), names.end(), name) - names.begin());
}

TEST(ForwardedToolCatalog, TheListsStandInCatalogOrderAtTheEnd) {
  const auto names = names_of(tools());
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size());
  const Json workspace = agent::list_entries(agent::workspace_tool_records());
  const Json app = agent::list_entries(agent::app_control_tool_records());
  const Json media = agent::list_entries(agent::media_control_tool_records());
  ASSERT_EQ(workspace.size(), 42u);
  ASSERT_EQ(app.size(), 21u);
  ASSERT_EQ(media.size(), 3u);
  EXPECT_EQ(workspace.front()["name"], "list_fills");
  EXPECT_EQ(workspace.back()["name"], "set_magnetic_timeline");
  EXPECT_EQ(app.front()["name"], "list_project_folders");
  EXPECT_EQ(app.back()["name"], "voiceover_control");
  EXPECT_EQ(names_of(media), (std::vector<std::string>{"normalize_clip_audio", "export_frame",
                                                       "export_transcript"}));
  // The three lists close the catalog, whole and in their order.
  const std::size_t tail = workspace.size() + app.size() + media.size();
  ASSERT_GT(names.size(), tail);
  std::vector<std::string> expected = names_of(workspace);
  for (const auto& list : {app, media}) {
    for (const auto& name : names_of(list)) expected.push_back(name);
  }
  EXPECT_EQ(std::vector<std::string>(names.end() - static_cast<std::ptrdiff_t>(tail), names.end()),
            expected);
  EXPECT_EQ(names[names.size() - tail - 1], "import_custom_font");
  // Own entries keep their relative catalog order.
  const std::vector<std::string> order = {
      "inspect_project",          "cancel_export",     "app_status",
      "set_transcription_method", "get_media",         "close_gap",
      "reset_group_look",         "add_text",          "set_captions",
      "export_subtitles",         "get_timeline",      "redo",
      "set_picture_transition",   "import_custom_font"};
  for (std::size_t i = 1; i < order.size(); ++i) {
    EXPECT_LT(index_of(order[i - 1]), index_of(order[i])) << order[i];
  }
}

TEST(ForwardedToolCatalog, OnlyAppAndMediaEntriesAreClosedToOtherKeys) {
  std::set<std::string> closed;
  for (const auto& list : {agent::list_entries(agent::app_control_tool_records()),
                           agent::list_entries(agent::media_control_tool_records())}) {
    for (const auto& name : names_of(list)) closed.insert(name);
  }
  closed.insert("record_turn_state");
  for (const Json& entry : tools()) {
    const std::string name = entry["name"];
    const Json& schema = entry["inputSchema"];
    EXPECT_EQ(schema.contains("additionalProperties"), closed.count(name) == 1) << name;
    if (closed.count(name) == 1) {
      EXPECT_EQ(schema["additionalProperties"], false) << name;
    }
    if (schema.contains("required")) {
      EXPECT_FALSE(schema["required"].empty()) << name;
    }
  }
  EXPECT_FALSE(tool("list_project_folders")["inputSchema"].contains("required"));
  EXPECT_EQ(tool("list_project_folders")["inputSchema"]["properties"], Json::object());
  EXPECT_FALSE(tool("app_status")["inputSchema"].contains("required"));
}

TEST(ForwardedToolCatalog, WholeBoundsAreWrittenAsIntegers) {
  const std::string text = agent::write_json(agent::tools_list());
  for (const char* key : {"\"minimum\":", "\"maximum\":", "\"exclusiveMinimum\":"}) {
    for (auto at = text.find(key); at != std::string::npos; at = text.find(key, at + 1)) {
      const std::string value = text.substr(at + std::string(key).size(), 8);
      EXPECT_EQ(value.find(".0,"), std::string::npos) << key << value;
      EXPECT_EQ(value.find(".0}"), std::string::npos) << key << value;
    }
  }
  EXPECT_NE(text.find(R"("fps":{"maximum":240,"minimum":1,"type":"number"})"), std::string::npos);
  EXPECT_NE(text.find(R"("zoom":{"maximum":8,"minimum":0.25,"type":"number"})"), std::string::npos);
  EXPECT_NE(text.find(R"("lineHeight":{"maximum":2.5,"minimum":0.8,"type":"number"})"),
            std::string::npos);
}

TEST(ForwardedToolCatalog, SharedSetsAndNullableTypes) {
  const Json& add_text = tool("add_text")["inputSchema"];
  const Json& set_text = tool("set_text")["inputSchema"];
  EXPECT_EQ(add_text["properties"].size(), 50u);
  EXPECT_EQ(set_text["properties"].size(), 50u);
  const Json& style = tool("save_text_preset")["inputSchema"]["properties"]["style"];
  EXPECT_EQ(style["properties"].size(), 47u);
  EXPECT_EQ(style["properties"]["text"], (Json{{"maxLength", 2000}, {"type", "string"}}));
  for (const auto& [name, schema] : style["properties"].items()) {
    if (name == "text" || name == "color" || name == "fontSize" || name == "x" || name == "y") {
      continue;
    }
    EXPECT_EQ(add_text["properties"][name], schema) << name;
  }
  EXPECT_EQ(add_text["properties"]["customFont"]["type"], Json::array({"object", "null"}));
  EXPECT_EQ(add_text["properties"]["fontFamilyRanges"]["items"]["properties"]["customFont"]["type"],
            "object");
  EXPECT_EQ(add_text["properties"]["slideIn"]["enum"],
            Json::array({"up", "down", "left", "right", nullptr}));
  EXPECT_EQ(tool("close_gap")["inputSchema"]["properties"]["afterClipId"],
            (Json{{"type", Json::array({"string", "null"})}}));
  EXPECT_EQ(tool("close_gap")["inputSchema"]["required"],
            Json::array({"projectId", "afterClipId"}));
  EXPECT_EQ(tool("sync_audio")["inputSchema"]["required"],
            Json::array({"projectId", "referenceClipId", "clipId"}));
  EXPECT_EQ(tool("set_captions")["inputSchema"]["properties"]["position"]["oneOf"].size(), 2u);
  EXPECT_EQ(tool("set_group_keyframes")["inputSchema"]["properties"]["setting"]["enum"].size(), 6u);
  EXPECT_EQ(tool("set_keyframes")["inputSchema"]["properties"]["setting"]["enum"].size(), 39u);
  EXPECT_EQ(tool("set_clip_audio")["inputSchema"]["properties"]["settings"]["minProperties"], 1);
  const Json& workspace_project = tool("seek_preview")["inputSchema"]["properties"]["projectId"];
  EXPECT_EQ(workspace_project, (Json{{"description", "Open project ID."}, {"type", "string"}}));
  EXPECT_EQ(tool("export_frame")["inputSchema"]["properties"]["projectId"],
            (Json{{"type", "string"}}));
}

TEST(ForwardedToolCatalog, TextsKeepTheirNonAsciiCharacters) {
  const std::string normalize = tool("normalize_clip_audio")["description"];
  EXPECT_NE(normalize.find("Inspector \u2192 Analyze"), std::string::npos);
  EXPECT_NE(normalize.find("\u221224 to \u22129 LUFS"), std::string::npos);
  const std::string value =
      tool("recorder_control")["inputSchema"]["properties"]["value"]["description"];
  EXPECT_NE(value.find("1\u2013512"), std::string::npos);
  EXPECT_EQ(std::string(tool("set_app_setting")["description"]).size(), 716u);
  EXPECT_EQ(std::string(tool("get_app_settings")["description"]).size(), 312u);
  EXPECT_EQ(std::string(tool("app_window_control")["description"]).size(), 229u);
}

}  // namespace
}  // namespace lq::test
