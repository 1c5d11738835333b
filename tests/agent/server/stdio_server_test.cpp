// The tool server driven as a real child process over its standard input and output.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "agent_process.h"
#include "server/protocol.h"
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
      // Nested past what the server reads: echoing an id this deep would overflow its stack.
      R"({"id":)" + std::string(100000, '[') + std::string(100000, ']') + R"(,"method":"ping"})",
  };
  for (const auto& line : dropped) {
    auto agent = start();
    agent.send_line(line);
    agent.send_line(kPing);
    EXPECT_EQ(agent.read_line(), kPong) << "after: " << line.substr(0, 80);
    agent.close_input();
    EXPECT_EQ(agent.wait_exit(), 0);
  }
}

// A request nested deeper than the server reads still gets an answer its client can match: the
// protocol's Invalid Request error with the id exactly as written.
TEST_F(StdioServer, ARequestNestedTooDeepGetsTheInvalidRequestErrorWithItsId) {
  const std::string deep = std::string(200, '[') + std::string(200, ']');
  const std::string error =
      R"("error":{"code":-32600,"message":"Invalid Request: JSON nests deeper than 128 levels"})";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"({"jsonrpc":"2.0","id":7,"method":"tools/call","params":{"name":"list_projects","arguments":{"x":)" +
           deep + "}}}",
       "{" + error + R"(,"id":7,"jsonrpc":"2.0"})"},
      {R"({"params":)" + deep + R"(,"id":"a\"b","method":"ping"})",
       "{" + error + R"(,"id":"a\"b","jsonrpc":"2.0"})"},
      {R"({"id":123456789012345678901234567890,"method":"ping","params":)" + deep + "}",
       "{" + error + R"(,"id":123456789012345678901234567890,"jsonrpc":"2.0"})"},
  };
  auto agent = start();
  for (const auto& [line, reply] : cases) {
    agent.send_line(line);
    EXPECT_EQ(agent.read_line(), reply);
  }
  // Without an id it is a notification: nothing comes back, and the next request is answered.
  agent.send_line(R"({"method":"ping","params":)" + deep + "}");
  agent.send_line(kPing);
  EXPECT_EQ(agent.read_line(), kPong);
  agent.close_input();
  EXPECT_EQ(agent.wait_exit(), 0);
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
  // The server may have gone already; then this write fails, which is as good as unanswered.
  agent.send_line(R"({"id":3,"method":"ping"})");
  EXPECT_EQ(agent.wait_exit(), 0);
  EXPECT_EQ(agent.read_line(200ms), std::nullopt);
}

TEST_F(StdioServer, IdsOfEveryJsonTypeAreEchoed) {
  struct Case {
    std::string sent;
    std::string echoed;
  };
  // The message itself is the outermost of the 128 levels a line may nest.
  const std::string deepest = std::string(127, '[') + std::string(127, ']');
  const std::vector<Case> cases = {
      {"7", "7"},
      {"-2", "-2"},
      {R"("abc")", R"("abc")"},
      {R"("")", R"("")"},
      {"1.5", "1.5"},
      {"0.0", "0.0"},
      {"null", "null"},
      {"true", "true"},
      {R"({"k":[1]})", R"({"k":[1]})"},
      {R"([1,"a"])", R"([1,"a"])"},
      {R"({ "b" : 1 , "a" : 2 })", R"({"a":2,"b":1})"},
      // Control characters stay escaped; everything else comes out as itself in UTF-8.
      {R"("tab\there\u0001\u001f\/é\u00e9")", R"("tab\there\u0001\u001f/éé")"},
      {deepest, deepest},
      // Numbers come back as they were written, also past what 64 bits hold.
      {"123456789012345678901234567890", "123456789012345678901234567890"},
      {"-18446744073709551617", "-18446744073709551617"},
      {"1e2", "1e2"},
      {"2.50", "2.50"},
  };
  auto agent = start();
  for (const auto& c : cases) {
    agent.send_line(R"({"jsonrpc":"2.0","method":"ping","id":)" + c.sent + "}");
    const auto line = agent.read_line();
    ASSERT_TRUE(line) << c.sent;
    EXPECT_EQ(*line, R"({"id":)" + c.echoed + R"(,"jsonrpc":"2.0","result":{}})");
  }
}

TEST_F(StdioServer, ANumericIdIsEchoedAsWrittenInErrorsAndWithRepeatedKeys) {
  const std::string big = "123456789012345678901234567890";
  auto agent = start();
  agent.send_line(R"({"id":)" + big + R"(,"method":"nothing"})");
  EXPECT_EQ(agent.read_line(), R"({"error":{"code":-32601,"message":"Method not found"},"id":)" +
                                   big + R"(,"jsonrpc":"2.0"})");
  // The reader keeps the last of repeated keys, and a key may be written with escapes.
  agent.send_line(R"({"id":1,"params":{"id":5},"id":)" + big + R"(,"method":"ping"})");
  EXPECT_EQ(agent.read_line(), R"({"id":)" + big + R"(,"jsonrpc":"2.0","result":{}})");
  agent.send_line(R"({"id":)" + big + R"(,"id":"s","method":"ping"})");
  EXPECT_EQ(agent.read_line(), R"({"id":"s","jsonrpc":"2.0","result":{}})");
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
  // The text is ASCII, so quotation marks and line feeds are all it escapes.
  std::string escaped;
  for (const char c : std::string(agent::kInstructions)) {
    if (c == '"') {
      escaped += "\\\"";
    } else if (c == '\n') {
      escaped += "\\n";
    } else {
      escaped += c;
    }
  }
  EXPECT_EQ(*line,
            R"({"id":1,"jsonrpc":"2.0","result":{"capabilities":{"experimental":{"lumenquill":)"
            R"({"capabilityRevision":2,"schemaRevision":2}},"prompts":{"listChanged":false},)"
            R"("tools":{"listChanged":false}},"instructions":")" +
                escaped +
                R"(","protocolVersion":"2025-06-18","serverInfo":{"name":"lumenquill-agent",)"
                R"("version":"1.9.0"}}})");
  const Json result = Json::parse(*line)["result"];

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
