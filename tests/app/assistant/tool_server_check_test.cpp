#include "assistant/tool_server_check.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "temp_dir.h"

namespace lq::assistant {
namespace {
namespace fs = std::filesystem;

constexpr const char* kInit =
    R"({"id":1,"jsonrpc":"2.0","result":{"serverInfo":{"name":"lumenquill-agent"}}})";
constexpr const char* kPing = R"({"id":2,"jsonrpc":"2.0","result":{}})";
constexpr const char* kTools =
    R"({"id":3,"jsonrpc":"2.0","result":{"tools":[{"name":"app_status"},{"name":"list_projects"}]}})";
constexpr const char* kCall =
    R"({"id":4,"jsonrpc":"2.0","result":{"content":[{"type":"text","text":"[]"}]}})";

std::string lines(const std::vector<std::string>& parts) {
  std::string text;
  for (const auto& part : parts) text += part + "\n";
  return text;
}

// A stand-in tool server: a shell script that reads its whole input, prints `output` and then runs
// `after` (an exit, or a wait that outlasts the check).
fs::path fake_server(const lq::test::TempDir& dir, const std::string& output,
                     const std::string& after = "exit 0") {
  const fs::path out = dir.path() / "answers";
  std::ofstream(out, std::ios::binary) << output;
  const fs::path script = dir.path() / "server";
  std::ofstream(script) << "#!/bin/sh\ncat >/dev/null\ncat '" << out.string() << "'\n"
                        << "echo 'log lines on standard error are ignored' >&2\n"
                        << after << "\n";
  fs::permissions(script, fs::perms::owner_all);
  return script;
}

TEST(ToolServerCheck, JudgesTheFourAnswers) {
  struct Case {
    const char* name;
    std::string output;
    std::string error;  // empty: passes; a trailing '*' matches a prefix
  };
  const std::vector<Case> cases = {
      {"all answers", lines({kInit, kPing, kTools, kCall}), ""},
      {"any order, other lines between",
       lines({kCall, R"({"jsonrpc":"2.0","method":"notifications/x"})", kTools,
              R"({"id":9,"result":{}})", kPing, kInit}),
       ""},
      {"last line without a line feed", lines({kInit, kPing, kTools}) + kCall, ""},
      {"carriage returns", std::string(kInit) + "\r\n" + kPing + "\r\n" + kTools + "\r\n" + kCall,
       ""},
      {"isError false",
       lines({kInit, kPing, kTools,
              R"({"id":4,"result":{"isError":false,"content":[{"type":"text"}]}})"}),
       ""},
      {"a log line on standard output", "starting up\n" + lines({kInit, kPing, kTools, kCall}),
       "Invalid MCP response: *"},
      {"an empty line between answers", lines({kInit, "", kPing, kTools, kCall}),
       "Invalid MCP response: *"},
      {"nothing at all", "", "MCP response 1 is missing"},
      {"id as text or fraction",
       lines({R"({"id":"1","result":{"serverInfo":{"name":"lumenquill-agent"}}})",
              R"({"id":1.0,"result":{"serverInfo":{"name":"lumenquill-agent"}}})", kPing, kTools,
              kCall}),
       "MCP response 1 is missing"},
      {"only the first answer of an id counts",
       lines({R"({"id":1,"error":{"code":-32601,"message":"Method not found"}})", kInit, kPing,
              kTools, kCall}),
       "MCP initialize failed"},
      {"another server name",
       lines({R"({"id":1,"result":{"serverInfo":{"name":"other"}}})", kPing, kTools, kCall}),
       "MCP initialize failed"},
      {"ping without a result", lines({kInit, R"({"id":2,"result":null})", kTools, kCall}),
       "MCP ping failed"},
      {"no list_projects tool",
       lines({kInit, kPing, R"({"id":3,"result":{"tools":[{"name":"app_status"}]}})", kCall}),
       "MCP tool discovery failed"},
      {"tool call failed",
       lines({kInit, kPing, kTools,
              R"({"id":4,"result":{"isError":true,"content":[{"type":"text","text":"no"}]}})"}),
       "MCP project read failed"},
      {"tool call without text",
       lines({kInit, kPing, kTools, R"({"id":4,"result":{"content":[{"type":"image"}]}})"}),
       "MCP project read failed"},
  };
  for (const Case& c : cases) {
    lq::test::TempDir dir;
    const auto outcome = check_tool_server(fake_server(dir, c.output));
    if (c.error.empty()) {
      EXPECT_TRUE(outcome) << c.name << ": " << outcome.error();
    } else if (c.error.ends_with('*')) {
      ASSERT_FALSE(outcome) << c.name;
      EXPECT_TRUE(outcome.error().starts_with(c.error.substr(0, c.error.size() - 1)))
          << c.name << ": " << outcome.error();
    } else {
      ASSERT_FALSE(outcome) << c.name;
      EXPECT_EQ(outcome.error(), c.error) << c.name;
    }
  }
}

TEST(ToolServerCheck, RefusesAServerThatFailsToExitCleanly) {
  const std::string answers = lines({kInit, kPing, kTools, kCall});
  {
    lq::test::TempDir dir;
    const auto outcome = check_tool_server(fake_server(dir, answers, "exit 2"));
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error(), "MCP server exited with an error");
  }
  {
    lq::test::TempDir dir;
    const fs::path pid_file = dir.path() / "pid";
    const auto started = std::chrono::steady_clock::now();
    const auto outcome = check_tool_server(
        fake_server(dir, answers, "echo $$ > '" + pid_file.string() + "'\nexec sleep 60"));
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error(), "MCP server did not respond within 5 seconds");
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
    // The child does not outlive the check.
    std::string pid;
    std::ifstream(pid_file) >> pid;
    ASSERT_FALSE(pid.empty());
    EXPECT_FALSE(fs::exists("/proc/" + pid));
  }
  const auto missing = check_tool_server("/nonexistent/lumenquill-agent");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "Could not start MCP server: No such file or directory (os error 2)");
}

// The real tool server, with a data folder of its own: it passes, writes no lease for the check's
// client, and fails the project read while the user has taken over.
TEST(ToolServerCheck, PassesTheRealToolServerUnlessTheUserTookOver) {
  lq::test::TempDir data;
  ASSERT_EQ(::setenv("LUMENQUILL_APP_DATA_DIR", data.path().c_str(), 1), 0);
  fs::create_directories(data.path() / "agent-sessions");

  const auto passed = check_tool_server(LQ_TOOL_SERVER_PATH);
  EXPECT_TRUE(passed) << passed.error();
  EXPECT_TRUE(fs::is_empty(data.path() / "agent-sessions"));

  fs::create_directories(data.path() / "visual-agent");
  std::ofstream(data.path() / "visual-agent" / "agent-paused.json") << R"({"pausedAtMs":1})";
  const auto paused = check_tool_server(LQ_TOOL_SERVER_PATH);
  ASSERT_FALSE(paused);
  EXPECT_EQ(paused.error(), "MCP project read failed");

  fs::remove(data.path() / "visual-agent" / "agent-paused.json");
  EXPECT_TRUE(check_tool_server(LQ_TOOL_SERVER_PATH));
  ::unsetenv("LUMENQUILL_APP_DATA_DIR");
}

}  // namespace
}  // namespace lq::assistant
