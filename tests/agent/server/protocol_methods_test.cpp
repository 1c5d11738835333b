// "tools/list", "tools/call", "prompts/list" and "prompts/get" over stdio.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "agent_client.h"
#include "server/protocol.h"
#include "temp_dir.h"
#include "tools/library/editing_guides.h"

namespace lq::test {
namespace {

class ProtocolMethods : public ::testing::Test {
 protected:
  TempDir data_;
  AgentClient agent_{data_.path()};
};

std::string instructions_trimmed() {
  std::string text(agent::kInstructions);
  text.pop_back();  // its one final line feed
  return text;
}

TEST_F(ProtocolMethods, PromptsListHoldsTheThreePrompts) {
  const Json prompts = agent_.result("prompts/list")["prompts"];
  ASSERT_EQ(prompts.size(), 3u);
  EXPECT_EQ(prompts[0],
            (Json{{"arguments", Json::array()},
                  {"description",
                   "New here? Tell the AI what you'd like: cut a folder of clips into a video, "
                   "change one of your projects a step at a time, or make something new."},
                  {"name", "start"},
                  {"title", "Start with Lumenquill"}}));
  EXPECT_EQ(prompts[1]["name"], "new_video");
  EXPECT_EQ(prompts[1]["title"], "Make a new video");
  EXPECT_EQ(prompts[1]["arguments"],
            (Json::array({{{"description",
                            "The folder holding only the clips for this video (the AI asks for it "
                            "if you leave it out)"},
                           {"name", "folder"},
                           {"required", false}},
                          {{"description",
                            "Anything you already know, e.g. a day out with no talking, or a "
                            "1-minute Highlights"},
                           {"name", "request"},
                           {"required", false}}})));
  EXPECT_EQ(prompts[2]["name"], "continue_project");
  EXPECT_EQ(prompts[2]["arguments"][0]["name"], "projectId");
  EXPECT_EQ(prompts[2]["arguments"][1]["name"], "request");
}

TEST_F(ProtocolMethods, PromptsGetComposesPromptOpeningAndGuides) {
  using agent::join_guides;
  const std::string make_video =
      join_guides({agent::kMakeVideoGuide, agent::kAnalysisGuide, agent::kCheckpointGuide});
  const std::string tasks = join_guides({agent::kTasksGuide});
  struct Case {
    std::string name;
    Json arguments;
    std::string prompt;
    std::string guides;
    std::string description;
  };
  const std::vector<Case> cases = {
      {"start",
       {{"request", "make a trailer"}},
       "Help me get started with Lumenquill. Check it is open, then show me the ways to start, as "
       "the opening below says, with a few ideas that fit me.",
       join_guides({agent::kHelpGuide, agent::kTasksGuide}),
       "Start with Lumenquill"},
      {"new_video",
       {{"folder", "  /home/u/Trip  "}, {"request", " Highlights "}},
       "Make a new video with Lumenquill from the clips in this folder: /home/u/Trip. What I "
       "want: Highlights Check Lumenquill is open, then follow the editing guide below from step 2 "
       "(what the footage is).",
       make_video,
       "Make a new video"},
      {"new_video",
       {{"folder", "   "}, {"request", 5}},
       "Make a new video with Lumenquill. Check Lumenquill is open, then give me the folder tip "
       "from the opening below and wait for my folder.",
       make_video,
       "Make a new video"},
      {"edit_footage_folder",
       {{"folder", "/clips"}},
       "Make a new video with Lumenquill from the clips in this folder: /clips. Check Lumenquill "
       "is open, then follow the editing guide below from step 2 (what the footage is).",
       make_video,
       "Make a new video"},
      {"continue_project",
       {{"projectId", "p1"}, {"request", "add captions"}},
       "Edit Lumenquill project p1. What I want: add captions Open it and read it as \"Existing "
       "project\" in the opening below says. If I already said what I want, do it; otherwise tell "
       "me what the project holds and suggest what to do next.",
       tasks,
       "Edit a project"},
      {"continue_project", "not an object",
       "Edit one of my Lumenquill projects. List my projects (list_projects), show me the few most "
       "recent by name, and ask which one.",
       tasks, "Edit a project"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name + " " + c.arguments.dump());
    const Json result =
        agent_.result("prompts/get", {{"arguments", c.arguments}, {"name", c.name}});
    EXPECT_EQ(result, (Json{{"description", c.description},
                            {"messages",
                             {{{"content",
                                {{"text", c.prompt + "\n\n# Opening\n\n" + instructions_trimmed() +
                                              "\n\n" + c.guides},
                                 {"type", "text"}}},
                               {"role", "user"}}}}}));
  }
  // The guides of a new video: the checkpoint comes after the make-a-video guide.
  EXPECT_TRUE(make_video.starts_with("# Make a video with Lumenquill"));
  EXPECT_LT(make_video.find("\n\n# Analyze the clips\n"),
            make_video.find("\n\n# The checkpoint\n"));
}

TEST_F(ProtocolMethods, UnknownPromptsAreInvalidParams) {
  struct Case {
    Json params;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{{"name", "Start"}}, "Unknown prompt Start"},
      {{{"name", "start "}}, "Unknown prompt start "},
      {nullptr, "Unknown prompt "},
      {{{"name", 7}}, "Unknown prompt "},
      {"params", "Unknown prompt "},
  };
  for (const auto& c : cases) {
    Json reply = agent_.request("prompts/get", c.params);
    EXPECT_EQ(reply["error"], (Json{{"code", -32602}, {"message", c.message}})) << c.params;
    EXPECT_FALSE(reply.contains("result"));
  }
}

TEST_F(ProtocolMethods, ToolsListIsTheCatalogOfTheToolsThatExistInOrder) {
  const Json reply = agent_.request("tools/list");
  const Json tools = reply["result"]["tools"];
  std::vector<std::string> names;
  for (const Json& tool : tools) {
    names.push_back(tool["name"]);
    std::vector<std::string> keys;
    for (const auto& [key, value] : tool.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"description", "inputSchema", "name"}));
    EXPECT_EQ(tool["inputSchema"]["type"], "object");
    EXPECT_TRUE(tool["inputSchema"]["properties"].is_object());
    EXPECT_FALSE(tool["description"].get<std::string>().empty());
  }
  ASSERT_GE(names.size(), 24u);
  EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 24),
            (std::vector<std::string>{
                "record_turn_state",      "get_editing_guide",     "list_workflows",
                "get_workflow",           "save_workflow",         "delete_workflow",
                "list_projects",          "inspect_project",       "scan_folder",
                "orientation_sheet",      "record_orientation",    "record_brief",
                "get_footage_analysis",   "save_footage_analysis", "import_folder",
                "transcribe_footage",     "start_folder_project",  "create_edit_project",
                "create_talking_project", "sample_frame",          "clip_filmstrip",
                "compare_clips",          "find_similar_clips",    "contact_sheet"}));
  EXPECT_FALSE(reply["result"].contains("nextCursor"));
  EXPECT_EQ(agent_.request("tools/list")["result"], reply["result"]) << "the list never changes";

  EXPECT_EQ(
      tools[0]["inputSchema"],
      (Json{
          {"additionalProperties", false},
          {"properties",
           {{"sessionId", {{"type", "string"}}},
            {"state", {{"enum", {"working", "waiting", "resumed", "stopped"}}, {"type", "string"}}},
            {"toolName", {{"type", "string"}}}}},
          {"required", {"sessionId", "state"}},
          {"type", "object"}}));
  EXPECT_TRUE(
      tools[0]["description"].get<std::string>().ends_with("For the host application only."));
  for (const std::size_t empty : {2u, 6u}) {
    EXPECT_EQ(tools[empty]["inputSchema"],
              (Json{{"properties", Json::object()}, {"type", "object"}}));
  }
  EXPECT_EQ(tools[7]["inputSchema"],
            (Json{{"properties",
                   {{"clipStartIndex", {{"minimum", 0}, {"type", "integer"}}},
                    {"liftedClipStartIndex", {{"minimum", 0}, {"type", "integer"}}},
                    {"projectId", {{"type", "string"}}},
                    {"startIndex", {{"minimum", 0}, {"type", "integer"}}}}},
                  {"required", {"projectId"}},
                  {"type", "object"}}));
  EXPECT_EQ(tools[4]["inputSchema"]["properties"]["workflow"]["required"],
            (Json{"id", "name", "kind", "description", "instructions", "settings"}));
  EXPECT_EQ(tools[5]["inputSchema"]["required"], (Json{"workflowId", "expectedUpdatedAt"}));
  // Of these entries only the hook tool's schema is closed (the application-control and media
  // lists at the end are closed too).
  for (std::size_t i = 1; i < 8; ++i) {
    EXPECT_FALSE(tools[i]["inputSchema"].contains("additionalProperties")) << names[i];
  }
}

TEST_F(ProtocolMethods, ToolFailuresAreErrorResultsNeverRpcErrors) {
  struct Case {
    Json params;
    std::string text;
  };
  const std::vector<Case> cases = {
      {nullptr, "Unknown tool "},
      {{{"name", 3}}, "Unknown tool "},
      {{{"name", "List_projects"}}, "Unknown tool List_projects"},
      {{{"name", "list_projects "}}, "Unknown tool list_projects "},
      {{{"name", "inspect_project"}, {"arguments", {{"projectId", "a/b"}}}}, "Invalid project ID"},
  };
  for (const auto& c : cases) {
    const Json reply = agent_.request("tools/call", c.params);
    EXPECT_FALSE(reply.contains("error")) << c.params;
    EXPECT_EQ(reply["result"],
              (Json{{"content", {{{"text", c.text}, {"type", "text"}}}}, {"isError", true}}))
        << c.params;
  }
}

// A huge argument that an error sentence repeats is cut, so the reply stays small.
TEST_F(ProtocolMethods, ErrorsRepeatOnlyTheStartOfAHugeArgument) {
  const std::string huge(10 << 20, 'n');
  const std::string shown = std::string(200, 'n') + "\u2026";
  struct Case {
    std::string method;
    Json params;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"tools/call", {{"name", huge}}, "Unknown tool " + shown},
      {"tools/call",
       {{"name", "get_workflow"}, {"arguments", {{"workflowId", huge}}}},
       "Unknown workflow " + shown},
      {"prompts/get", {{"name", huge}}, "Unknown prompt " + shown},
  };
  int id = 100;
  for (const Case& c : cases) {
    // Ten megabytes take a while to pass through a loaded machine.
    agent_.process().send_line(
        Json{{"id", ++id}, {"jsonrpc", "2.0"}, {"method", c.method}, {"params", c.params}}.dump());
    const auto line = agent_.process().read_line(std::chrono::seconds(120));
    ASSERT_TRUE(line) << c.method;
    const Json reply = Json::parse(*line);
    EXPECT_LT(reply.dump().size(), 1000u) << c.method;
    const Json& text = c.method == "prompts/get" ? reply["error"]["message"]
                                                 : reply["result"]["content"][0]["text"];
    EXPECT_EQ(text, c.text) << c.method << " " << c.params.dump().substr(0, 60);
  }
  // A path the system refuses for its length is said to be too long, not to be no folder, by
  // every reader of a footage folder.
  const std::string long_path = "/tmp/" + std::string(5000, 'd');
  for (const char* tool : {"get_footage_analysis", "contact_sheet"}) {
    EXPECT_EQ(agent_.call(tool, {{"folder", long_path}})["content"][0]["text"],
              "/tmp/" + std::string(195, 'd') + "\u2026: path too long")
        << tool;
  }
}

}  // namespace
}  // namespace lq::test
