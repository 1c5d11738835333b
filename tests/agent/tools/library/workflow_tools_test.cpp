#include "tools/library/workflow_tools.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>

#include "agent_client.h"
#include "scoped_env.h"
#include "temp_dir.h"
#include "tools/dispatch.h"
#include "workflow_fixtures.h"

namespace lq::agent {
namespace {

namespace fs = std::filesystem;

using test::custom_workflow;

class WorkflowTools : public testing::Test {
 protected:
  fs::path file() const { return temp_.path() / "workflows.json"; }
  std::string file_text() const { return test::file_text(file()); }

  // The tool's JSON answer; a test failure when it failed.
  Json answer(std::string_view tool, const Json& arguments) const {
    const auto outcome = dispatch_tool_call(tool, arguments);
    if (!outcome) {
      ADD_FAILURE() << tool << ": " << outcome.error();
      return nullptr;
    }
    return Json::parse(outcome.value()["content"][0]["text"].get<std::string>());
  }
  std::string failure(std::string_view tool, const Json& arguments) const {
    const auto outcome = dispatch_tool_call(tool, arguments);
    EXPECT_FALSE(outcome) << tool << " " << arguments.dump();
    return outcome ? std::string() : outcome.error();
  }

  test::TempDir temp_;
  test::ScopedEnv data_dir_{"LUMENQUILL_APP_DATA_DIR", temp_.path().c_str()};
};

TEST_F(WorkflowTools, DeclinesEveryOtherName) {
  for (const std::string name : {"List_workflows", "list_workflows ", "get_project", ""}) {
    const auto outcome = dispatch_tool_call(name, Json::object());
    ASSERT_FALSE(outcome) << name;
    EXPECT_EQ(outcome.error(), "Unknown tool " + name);
  }
  EXPECT_FALSE(fs::exists(file()));
}

TEST_F(WorkflowTools, ListingAFreshFolderShowsTheTwoBuiltinsBriefly) {
  const auto outcome = dispatch_tool_call("list_workflows", nullptr);
  ASSERT_TRUE(outcome) << outcome.error();
  const std::string text = outcome.value()["content"][0]["text"];
  EXPECT_EQ(text.find("instructions"), std::string::npos);
  EXPECT_EQ(text.find("settings"), std::string::npos);

  const Json listed = Json::parse(text);
  EXPECT_EQ(listed["version"], 1);
  ASSERT_EQ(listed["workflows"].size(), 2u);
  const Json stored = Json::parse(file_text())["workflows"];
  for (std::size_t i = 0; i < 2; ++i) {
    const Json& summary = listed["workflows"][i];
    EXPECT_EQ(summary.size(), 5u);
    for (const char* key : {"description", "id", "kind", "name", "updatedAt"}) {
      EXPECT_EQ(summary[key], stored[i][key]) << key;
    }
  }
  EXPECT_EQ(listed["workflows"][0]["id"], "nonverbal-highlights");
  EXPECT_EQ(listed["workflows"][1]["kind"], "talking");
  EXPECT_EQ(listed["workflows"][0]["updatedAt"], listed["workflows"][1]["updatedAt"]);
}

TEST(WorkflowSummaries, CopiesFiveMembersAndNullsWhatIsMissing) {
  const Json summaries = workflow_summaries(Json::parse(R"([
    {"id": "a", "name": "A", "kind": "custom", "updatedAt": 4, "instructions": "long",
     "settings": {}, "extra": 1},
    "not a record"
  ])"));
  EXPECT_EQ(summaries, Json::parse(R"([
    {"description": null, "id": "a", "kind": "custom", "name": "A", "updatedAt": 4},
    {"description": null, "id": null, "kind": null, "name": null, "updatedAt": null}
  ])"));
  EXPECT_EQ(workflow_summaries(Json::array()), Json::array());
}

TEST_F(WorkflowTools, SaveThenGetKeepsUnknownKeys) {
  Json workflow = custom_workflow("laughs");
  workflow["source"] = Json::parse(R"({"chat": "c-1", "tags": ["x"]})");
  workflow["settings"]["pace"] = "fast";
  workflow["updatedAt"] = 3;
  const Json saved = answer("save_workflow", {{"workflow", workflow}});
  EXPECT_GT(saved["updatedAt"].get<std::uint64_t>(), 3u);

  const Json got = answer("get_workflow", {{"workflowId", "laughs"}});
  EXPECT_EQ(got, saved);
  EXPECT_EQ(got["source"]["tags"][0], "x");
  EXPECT_EQ(got["settings"]["pace"], "fast");
  EXPECT_EQ(answer("list_workflows", nullptr)["workflows"][2]["id"], "laughs");
}

TEST_F(WorkflowTools, RefusesBadArgumentsWithTheirSentences) {
  const Json saved = answer("save_workflow", {{"workflow", custom_workflow("laughs")}});
  const std::string stamp_digits = std::to_string(saved["updatedAt"].get<std::uint64_t>());
  const std::string before = file_text();

  struct Case {
    const char* tool;
    Json arguments;
    std::string message;
  };
  for (const Case& c : {
           Case{"get_workflow", Json::parse(R"({"workflowId": 42})"), "Missing workflowId"},
           Case{"get_workflow", nullptr, "Missing workflowId"},
           Case{
               "get_workflow", {{"workflowId", "TALKING-VIDEO"}}, "Unknown workflow TALKING-VIDEO"},
           Case{"save_workflow", Json::object(), "Missing workflow"},
           Case{"save_workflow", Json::array(), "Missing workflow"},
           Case{"save_workflow", {{"workflow", "laughs"}}, "Workflow ID is missing"},
           Case{"save_workflow",
                {{"workflow", custom_workflow("laughs")}},
                "Workflow changed since it was read. Reload before saving."},
           Case{"save_workflow",
                {{"workflow", custom_workflow("laughs")}, {"expectedUpdatedAt", stamp_digits}},
                "Workflow changed since it was read. Reload before saving."},
           Case{"save_workflow",
                {{"workflow", custom_workflow("laughs")}, {"expectedUpdatedAt", 1u}},
                "Workflow changed since it was read. Reload before saving."},
           Case{"save_workflow",
                {{"workflow", custom_workflow("brand-new")}, {"expectedUpdatedAt", 1u}},
                "Workflow no longer exists. Reload before saving."},
           Case{"delete_workflow", {{"workflowId", "laughs"}}, "Missing expectedUpdatedAt"},
           Case{"delete_workflow", {{"workflowId", "nobody"}}, "Missing expectedUpdatedAt"},
           Case{"delete_workflow",
                {{"workflowId", "laughs"}, {"expectedUpdatedAt", stamp_digits}},
                "Missing expectedUpdatedAt"},
           Case{"delete_workflow",
                {{"workflowId", "laughs"}, {"expectedUpdatedAt", 1u}},
                "Workflow changed since it was read. Reload before deleting."},
           Case{"delete_workflow",
                {{"workflowId", "nobody"}, {"expectedUpdatedAt", 1u}},
                "Unknown workflow nobody"},
           Case{"delete_workflow", {{"expectedUpdatedAt", 1u}}, "Missing workflowId"},
       }) {
    EXPECT_EQ(failure(c.tool, c.arguments), c.message) << c.tool << " " << c.arguments.dump();
  }
  EXPECT_EQ(file_text(), before);
}

TEST_F(WorkflowTools, DeletingWithTheStampRemovesTheWorkflowForGood) {
  const Json listed = answer("list_workflows", nullptr);
  const Json& talking = listed["workflows"][1];
  EXPECT_EQ(answer("delete_workflow",
                   {{"workflowId", "talking-video"}, {"expectedUpdatedAt", talking["updatedAt"]}}),
            Json::parse(R"({"deleted": "talking-video"})"));
  EXPECT_EQ(answer("list_workflows", nullptr)["workflows"].size(), 1u);
  EXPECT_EQ(failure("get_workflow", {{"workflowId", "talking-video"}}),
            "Unknown workflow talking-video");
}

TEST_F(WorkflowTools, ARefusedFileFailsAllFourToolsAlike) {
  for (const std::string& text : {std::string(R"({"version": 2, "workflows": []})"),
                                  std::string("workflows, but not JSON")}) {
    std::ofstream(file(), std::ios::binary) << text;
    const std::string message = failure("list_workflows", nullptr);
    EXPECT_FALSE(message.empty());
    EXPECT_EQ(failure("get_workflow", {{"workflowId", "talking-video"}}), message);
    EXPECT_EQ(failure("save_workflow", {{"workflow", custom_workflow("mine")}}), message);
    EXPECT_EQ(
        failure("delete_workflow", {{"workflowId", "talking-video"}, {"expectedUpdatedAt", 0u}}),
        message);
    EXPECT_EQ(file_text(), text);
  }
}

// Two assistants, each with its own tool-server process on the same data folder, saving different
// workflows at the same time: every save lands.
TEST(WorkflowToolsOverStdio, TwoProcessesSavingAtOnceBothLand) {
  test::TempDir data_dir;
  test::AgentClient first(data_dir.path());
  test::AgentClient second(data_dir.path());
  constexpr int kSavesEach = 30;

  // All requests go out before any reply is read, so both processes work at once.
  for (int i = 0; i < kSavesEach; ++i) {
    for (auto [client, prefix] : {std::pair{&first, "a"}, std::pair{&second, "b"}}) {
      const Json request{
          {"id", i},
          {"jsonrpc", "2.0"},
          {"method", "tools/call"},
          {"params",
           {{"name", "save_workflow"},
            {"arguments", {{"workflow", custom_workflow(prefix + std::to_string(i))}}}}}};
      ASSERT_TRUE(client->process().send_line(request.dump()));
    }
  }
  for (test::AgentClient* client : {&first, &second}) {
    for (int i = 0; i < kSavesEach; ++i) {
      const auto line = client->process().read_line(std::chrono::seconds(20));
      ASSERT_TRUE(line);
      const Json reply = Json::parse(*line);
      EXPECT_FALSE(reply["result"].contains("isError")) << *line;
    }
  }

  const Json listed = test::result_json(first.call("list_workflows"));
  std::set<std::string> ids;
  for (const Json& summary : listed["workflows"]) ids.insert(summary["id"].get<std::string>());
  EXPECT_EQ(ids.size(), 2u + 2 * kSavesEach);
  for (int i = 0; i < kSavesEach; ++i) {
    EXPECT_TRUE(ids.contains("a" + std::to_string(i)));
    EXPECT_TRUE(ids.contains("b" + std::to_string(i)));
  }
}

}  // namespace
}  // namespace lq::agent
