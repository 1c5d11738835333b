// The whole tool list as the real tool server writes it, against the list written out by hand
// (tools_list.json, one entry a line), and every entry called once: with the smallest arguments
// its schema takes, each tool answers for itself (a result, its request to the application, or
// the refusal of a project that is not open), and a wrong type gets the helpers' argument error.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "agent_client.h"
#include "fake_application.h"
#include "temp_dir.h"
#include "tools/catalog.h"

namespace lq::test {
namespace {

namespace fs = std::filesystem;

// The fixture's entries joined into the one line the server writes (compact JSON holds no line
// break, so the breaks between entries are the only ones).
std::string golden_tools() {
  std::ifstream in(fs::path(LQ_AGENT_TEST_DATA) / "tools_list.json", std::ios::binary);
  std::string joined;
  for (std::string line; std::getline(in, line);) joined += line;
  return joined;
}

// The raw "tools" array of a tools/list reply line.
std::string tools_of_reply(const std::string& line) {
  const std::string opening = R"("result":{"tools":)";
  const auto at = line.find(opening);
  if (at == std::string::npos || line.size() < at + opening.size() + 2) return {};
  return line.substr(at + opening.size(), line.size() - at - opening.size() - 2);
}

TEST(ToolCatalog, ToolsListIsTheWrittenCatalogByteForByte) {
  TempDir data;
  AgentProcess agent(LQ_AGENT_BINARY, data.path());
  std::vector<std::string> replies;
  for (int id = 1; id <= 2; ++id) {
    agent.send_line(R"({"id":)" + std::to_string(id) +
                    R"(,"jsonrpc":"2.0","method":"tools/list"})");
    const auto line = agent.read_line();
    ASSERT_TRUE(line);
    EXPECT_EQ(line->rfind(
                  R"({"id":)" + std::to_string(id) + R"(,"jsonrpc":"2.0","result":{"tools":[)", 0),
              0u)
        << line->substr(0, 80);
    EXPECT_EQ(line->substr(line->size() - 3), "]}}");
    replies.push_back(tools_of_reply(*line));
  }
  const std::string golden = golden_tools();
  ASSERT_FALSE(golden.empty());
  EXPECT_EQ(replies[0], replies[1]);
  if (replies[0] != golden) {
    // Name the first entry that differs rather than print 135 KB.
    const Json got = Json::parse(replies[0]);
    const Json want = Json::parse(golden);
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
      ASSERT_EQ(got[i].dump(), want[i].dump()) << "entry " << i + 1;
    }
    FAIL() << "the lists differ only in how they are written";
  }
  const Json tools = Json::parse(golden);
  ASSERT_EQ(tools.size(), 181u);
  EXPECT_EQ(tools[0]["name"], "record_turn_state");
  EXPECT_EQ(tools[8]["name"], "scan_folder");
  EXPECT_EQ(tools[16]["name"], "start_folder_project");
  EXPECT_EQ(tools[114]["name"], "import_custom_font");
  EXPECT_EQ(tools[115]["name"], "list_fills");
  EXPECT_EQ(tools[157]["name"], "list_project_folders");
  EXPECT_EQ(tools[180]["name"], "export_transcript");
}

// The smallest value a schema takes: the first alternative, enum value or type; the lower bound;
// as many items as it must hold; the required members (or the first one, where one is needed).
Json smallest(const Json& schema) {
  if (schema.contains("oneOf")) return smallest(schema["oneOf"][0]);
  if (schema.contains("anyOf")) return smallest(schema["anyOf"][0]);
  if (schema.contains("enum")) return schema["enum"][0];
  if (!schema.contains("type")) return nullptr;
  const std::string type = schema["type"].is_array() ? schema["type"][0] : schema["type"];
  if (type == "string") {
    const std::string pattern = schema.value("pattern", std::string());
    if (pattern == "^[a-f0-9]{64}$") return std::string(64, 'a');
    return std::string(schema.value("minLength", 1), 'x');
  }
  if (type == "number" || type == "integer") {
    if (schema.contains("minimum")) return schema["minimum"];
    if (schema.contains("exclusiveMinimum")) return schema["exclusiveMinimum"].get<int>() + 1;
    return 1;
  }
  if (type == "boolean") return false;
  if (type == "array") {
    Json items = Json::array();
    for (int i = 0; i < schema.value("minItems", 0); ++i) {
      items.push_back(smallest(schema["items"]));
    }
    return items;
  }
  Json object = Json::object();
  for (const auto& name : schema.value("required", Json::array())) {
    object[name.get<std::string>()] = smallest(schema["properties"][name.get<std::string>()]);
  }
  if (schema.value("minProperties", 0) > 0 && object.empty()) {
    const auto first = schema["properties"].begin();
    object[first.key()] = smallest(first.value());
  }
  return object;
}

// The smallest arguments of a tool, naming the project the fake editor shows.
Json smallest_arguments(const Json& entry) {
  Json arguments = smallest(entry["inputSchema"]);
  if (arguments.contains("projectId")) arguments["projectId"] = "p1";
  return arguments;
}

// What a forwarded tool's request to the application must name.
std::string forwarded_name(const Json& request) {
  if (request["command"] == "timeline_edit") return request["edit"]["action"];
  if (request["command"] == "workspace_control") return request["payload"]["operation"];
  return request["command"];
}

class EveryTool : public ::testing::Test {
 protected:
  void SetUp() override {
    app_.set_running(true);
    app_.set_open_project("p1");
    app_.set_responder(
        [](const Json&) -> std::optional<Json> { return FakeApplication::ok(Json::object()); });
    tools_ = agent_.result("tools/list")["tools"];
  }

  Json call(const std::string& tool, const Json& arguments) { return agent_.call(tool, arguments); }

  TempDir data_;
  FakeApplication app_{data_.path()};
  AgentClient agent_{data_.path()};
  Json tools_;
};

TEST_F(EveryTool, SmallestArgumentsGetTheToolsOwnAnswer) {
  ASSERT_EQ(tools_.size(), 181u);
  for (const Json& entry : tools_) {
    const std::string name = entry["name"];
    if (name == "record_turn_state") continue;  // answered by the connection; its own suite
    const agent::ToolRecord* record = agent::find_tool(name);
    ASSERT_NE(record, nullptr) << name;
    const std::size_t seen = app_.claimed().size();
    const Json result = call(name, smallest_arguments(entry));
    const std::string text = result_text(result);
    EXPECT_NE(text.rfind("Unknown tool", 0), 0u) << name;
    if (record->route == agent::ToolRoute::handler) continue;
    // A forwarded tool puts exactly its own request in the bridge folder and returns the answer.
    const auto claimed = app_.claimed();
    ASSERT_EQ(claimed.size(), seen + 1) << name << ": " << text;
    EXPECT_EQ(forwarded_name(claimed.back().request), record->target) << name;
    EXPECT_EQ(claimed.back().key, record->route == agent::ToolRoute::app_command ||
                                          record->route == agent::ToolRoute::opening_app_command
                                      ? "_app"
                                      : "p1")
        << name;
    EXPECT_FALSE(result.contains("isError")) << name << ": " << text;
  }
}

TEST_F(EveryTool, AProjectThatIsNotOpenIsRefusedBeforeAnythingIsSent) {
  const std::size_t seen = app_.claimed().size();
  int refused = 0;
  for (const Json& entry : tools_) {
    const agent::ToolRecord* record = agent::find_tool(entry["name"].get<std::string>());
    ASSERT_NE(record, nullptr);
    if (record->route == agent::ToolRoute::handler ||
        record->route == agent::ToolRoute::connection ||
        record->route == agent::ToolRoute::app_command ||
        record->route == agent::ToolRoute::opening_app_command) {
      continue;
    }
    Json arguments = smallest_arguments(entry);
    arguments["projectId"] = "p2";
    const Json result = call(record->name, arguments);
    EXPECT_EQ(result_text(result),
              "Open the project \"p2\" in Lumenquill first. This tool works through the open "
              "editor, and the project is not open there.")
        << record->name;
    ++refused;
  }
  EXPECT_GT(refused, 100);
  EXPECT_EQ(app_.claimed().size(), seen);
}

TEST_F(EveryTool, AWrongTypeGetsTheArgumentError) {
  // Every tool that names a project or a footage folder reads it with the helpers' reader, and an
  // application-wide command checks each required text it is given before anything is sent.
  const std::size_t seen = app_.claimed().size();
  int checked = 0;
  for (const Json& entry : tools_) {
    const std::string name = entry["name"];
    const agent::ToolRecord* record = agent::find_tool(name);
    ASSERT_NE(record, nullptr);
    const bool app_wide = record->route == agent::ToolRoute::app_command ||
                          record->route == agent::ToolRoute::opening_app_command;
    const Json& schema = entry["inputSchema"];
    for (const Json& key : schema.value("required", Json::array())) {
      const std::string k = key;
      const bool text = schema["properties"][k].value("type", Json()) == "string";
      if (!(k == "projectId" || k == "folder" || (app_wide && text))) continue;
      Json arguments = smallest_arguments(entry);
      arguments[k] = 5;
      const Json result = call(name, arguments);
      EXPECT_EQ(result.value("isError", false), true) << name;
      EXPECT_EQ(result_text(result), "Missing " + k) << name;
      ++checked;
    }
  }
  EXPECT_GT(checked, 140);
  EXPECT_EQ(app_.claimed().size(), seen) << "a refused call sent nothing";
}

}  // namespace
}  // namespace lq::test
