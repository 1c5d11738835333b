// The tool server driven as a real child process over its standard input and output.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "agent_process.h"
#include "temp_dir.h"

namespace lq::test {
namespace {

using Json = nlohmann::json;
using namespace std::chrono_literals;

constexpr const char* kPing = R"({"jsonrpc":"2.0","id":1,"method":"ping"})";
constexpr const char* kPong = R"({"id":1,"jsonrpc":"2.0","result":{}})";

class StdioServer : public ::testing::Test {
 protected:
  AgentProcess start() { return AgentProcess(LQ_AGENT_BINARY, data_.path()); }

  TempDir data_;
};

TEST_F(StdioServer, LinesThatAreNotMessagesGetNoReplyAndTheNextRequestIsAnswered) {
  const std::vector<std::string> dropped = {
      "",
      "   ",
      "{not json",
      R"({"jsonrpc":"2.0","id":1,"method":"ping")",
      R"({"id":2,"method":"ping"} {"id":3,"method":"ping"})",
      R"({"jsonrpc":"2.0","method":"ping"})",
      R"({"jsonrpc":"2.0","method":"notifications/initialized"})",
      "[1,2]",
      "42",
  };
  for (const auto& line : dropped) {
    auto agent = start();
    agent.send_line(line);
    agent.send_line(kPing);
    EXPECT_EQ(agent.read_line(), kPong) << "after: " << line;
    agent.close_input();
    EXPECT_EQ(agent.wait_exit(), 0);
  }
}

TEST_F(StdioServer, CrlfAndAFinalLineWithoutLineFeed) {
  auto agent = start();
  agent.send(std::string(kPing) + "\r\n");
  EXPECT_EQ(agent.read_line(), kPong);
  agent.send(R"({"id":"last","method":"ping"})");
  agent.close_input();
  EXPECT_EQ(agent.read_line(), R"({"id":"last","jsonrpc":"2.0","result":{}})");
  EXPECT_EQ(agent.wait_exit(), 0);
}

TEST_F(StdioServer, InvalidUtf8EndsTheServerWithoutAnsweringLaterLines) {
  auto agent = start();
  agent.send_line(kPing);
  EXPECT_EQ(agent.read_line(), kPong);
  agent.send("{\"id\":2,\"method\":\"ping\",\"x\":\"\xff\"}\n");
  agent.send_line(R"({"id":3,"method":"ping"})");
  EXPECT_EQ(agent.wait_exit(), 0);
  EXPECT_EQ(agent.read_line(200ms), std::nullopt);
}

TEST_F(StdioServer, IdsOfEveryJsonTypeAreEchoed) {
  const std::vector<std::string> ids = {"7",    R"("abc")",     "1.5",        "null", "-2",
                                        "true", R"({"k":[1]})", R"([1,"a"])", "0.0",  R"("")"};
  auto agent = start();
  for (const auto& id : ids) {
    agent.send_line(R"({"jsonrpc":"2.0","method":"ping","id":)" + id + "}");
    const auto line = agent.read_line();
    ASSERT_TRUE(line) << id;
    EXPECT_EQ(*line, R"({"id":)" + id + R"(,"jsonrpc":"2.0","result":{}})");
  }
}

TEST_F(StdioServer, UnknownOrMiscasedMethodsGetMethodNotFound) {
  const std::vector<std::string> requests = {
      R"({"id":1,"method":"Ping"})",
      R"({"id":1,"method":"tools/List"})",
      R"({"id":1,"method":"resources/list"})",
      R"({"id":1})",
      R"({"id":1,"method":5})",
      R"({"id":1,"method":"ping "})",
  };
  auto agent = start();
  for (const auto& request : requests) {
    agent.send_line(request);
    EXPECT_EQ(agent.read_line(),
              R"({"error":{"code":-32601,"message":"Method not found"},"id":1,"jsonrpc":"2.0"})")
        << request;
  }
}

TEST_F(StdioServer, RepliesAreOneCompactLineEachInOrder) {
  auto agent = start();
  // Several requests in one write: each reply is its own line, in the order of the requests.
  agent.send(R"({"id":1,"method":"ping"})"
             "\n"
             R"({"id":2,"method":"initialize"})"
             "\n"
             R"({"id":3,"method":"ping"})"
             "\n");
  EXPECT_EQ(agent.read_line(), kPong);
  const auto init = agent.read_line();
  ASSERT_TRUE(init);
  EXPECT_EQ(init->find('\n'), std::string::npos);
  EXPECT_EQ(Json::parse(*init).dump(), *init) << "not compact, or keys not in name order";
  EXPECT_EQ(agent.read_line(), R"({"id":3,"jsonrpc":"2.0","result":{}})");
}

TEST_F(StdioServer, InitializeAnswersTheHandshakeWhateverVersionTheClientAsks) {
  auto agent = start();
  agent.send_line(
      R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2024-11-05","clientInfo":{"name":"t","version":"1"}}})");
  const auto line = agent.read_line();
  ASSERT_TRUE(line);
  const Json reply = Json::parse(*line);
  const Json& result = reply["result"];
  EXPECT_EQ(result["protocolVersion"], "2025-06-18");
  EXPECT_EQ(result["serverInfo"], Json::parse(R"({"name":"lumenquill-agent","version":"1.9.0"})"));
  EXPECT_EQ(
      result["capabilities"],
      Json::parse(R"({"experimental":{"lumenquill":{"capabilityRevision":2,"schemaRevision":2}},
                           "prompts":{"listChanged":false},"tools":{"listChanged":false}})"));

  const std::string instructions = result["instructions"];
  EXPECT_EQ(instructions.size(), 1899u);
  EXPECT_TRUE(instructions.starts_with("Lumenquill edits the user's videos on their computer."));
  EXPECT_TRUE(instructions.ends_with("No tool names, no list of features.\n"));
  EXPECT_NE(instructions.find("\n\n  Lumenquill is ready. You can:\n  - **Let me edit it**"),
            std::string::npos);
  // The line feeds of the text travel escaped inside the one reply line.
  EXPECT_NE(line->find(R"(at the size it was asked:\n- One change)"), std::string::npos);

  // A second initialize gets the same answer.
  agent.send_line(R"({"jsonrpc":"2.0","id":2,"method":"initialize"})");
  const auto again = agent.read_line();
  ASSERT_TRUE(again);
  EXPECT_EQ(Json::parse(*again)["result"], result);
}

TEST_F(StdioServer, AClientThatClosedItsEndDoesNotStopTheServer) {
  auto agent = start();
  agent.send_line(kPing);
  EXPECT_EQ(agent.read_line(), kPong);
  agent.close_output();
  // Replies to a closed pipe are dropped; the server keeps reading until its input ends.
  for (int i = 0; i < 3; ++i) agent.send_line(kPing);
  agent.close_input();
  EXPECT_EQ(agent.wait_exit(), 0);
}

TEST_F(StdioServer, LinesLongerThanOneReadAreWhole) {
  auto agent = start();
  const std::string big(300000, 'x');
  agent.send(R"({"id":1,"method":"ping","params":{"pad":")" + big + "\"}}\n" + kPing + "\n");
  EXPECT_EQ(agent.read_line(), kPong);
  EXPECT_EQ(agent.read_line(), kPong);
}

}  // namespace
}  // namespace lq::test
