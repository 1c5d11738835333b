#include "server/protocol.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace lq::agent {
namespace {

TEST(Instructions, IsTheStoredTextOfTwentyLines) {
  const std::string text(kInstructions);
  EXPECT_EQ(text.size(), 1899u);
  EXPECT_TRUE(text.starts_with("Lumenquill edits the user's videos on their computer. Use it,"));
  EXPECT_TRUE(text.ends_with("\n\nNo tool names, no list of features.\n"));
  EXPECT_TRUE(std::all_of(text.begin(), text.end(),
                          [](char c) { return c == '\n' || (c >= ' ' && c <= '~'); }));

  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 20u);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), ""), 5);
  // The sample reply is the only indented block.
  std::vector<std::size_t> indented;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].starts_with("  ")) indented.push_back(i);
  }
  EXPECT_EQ(indented, (std::vector<std::size_t>{13, 14, 15, 16, 17}));
  EXPECT_EQ(lines[13], "  Lumenquill is ready. You can:");
}

// The turn-state hook is listed, but the connection answers it; the dispatcher knows no such tool.
TEST(ToolCalls, TheTurnStateHookIsLeftToTheConnection) {
  const Json request{
      {"id", 1},
      {"jsonrpc", "2.0"},
      {"method", "tools/call"},
      {"params",
       {{"arguments", {{"sessionId", "A"}, {"state", "working"}}}, {"name", "record_turn_state"}}}};
  const auto reply = handle_request(request);
  ASSERT_TRUE(reply);
  EXPECT_EQ((*reply)["result"],
            (Json{{"content", {{{"text", "Unknown tool record_turn_state"}, {"type", "text"}}}},
                  {"isError", true}}));
}

}  // namespace
}  // namespace lq::agent
