#include "assistant/agent_sessions.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "temp_dir.h"
#include "wall_clock.h"

namespace lq::assistant {
namespace {
namespace fs = std::filesystem;
using Json = nlohmann::json;

class AgentSessions : public ::testing::Test {
 protected:
  // Lease times relative to now, so the scan's own clock reading a moment later does not matter.
  static std::int64_t ago(std::int64_t ms) { return static_cast<std::int64_t>(now_unix_ms()) - ms; }

  void lease(const std::string& name, Json record) {
    fs::create_directories(folder());
    std::ofstream(folder() / name) << record.dump();
  }

  Json scan() {
    const auto sessions = read_agent_sessions(folder());
    EXPECT_TRUE(sessions) << sessions.error();
    Json list = Json::array();
    if (sessions)
      for (const auto& session : sessions.value()) list.push_back(to_json(session));
    return list;
  }

  fs::path folder() const { return dir_.path() / "agent-sessions"; }

  lq::test::TempDir dir_;
};

TEST_F(AgentSessions, NoFolderMeansNoSessions) {
  EXPECT_EQ(scan(), Json::array());
}

TEST_F(AgentSessions, CountsOnlyLiveLeasesWithAName) {
  struct Case {
    const char* why;
    Json last_seen;
    Json name;
    bool counts;
  };
  const std::vector<Case> cases = {
      {"seen 9 s ago", ago(9'000), "c", true},
      {"seen 11 s ago", ago(11'000), "c", false},
      {"half a second ahead", ago(-500), "c", true},
      {"five seconds ahead", ago(-5'000), "c", false},
      {"written with an exponent", Json(1.7e12), "c", false},
      {"written as text", std::to_string(ago(0)), "c", false},
      {"negative", -1, "c", false},
      {"empty name", ago(0), "", false},
      {"name not text", ago(0), 7, false},
  };
  for (const Case& c : cases) {
    fs::remove_all(folder());
    lease("1-1.json", {{"clientName", c.name}, {"lastSeenMs", c.last_seen}});
    EXPECT_EQ(scan().size(), c.counts ? 1U : 0U) << c.why;
  }
}

TEST_F(AgentSessions, WorkingBusyAndTurnFlags) {
  struct Case {
    const char* why;
    Json fields;
    bool working, busy, turn_active;
  };
  const std::vector<Case> cases = {
      {"a call 14 s ago", {{"lastCallMs", ago(14'000)}}, true, false, false},
      {"a call 16 s ago", {{"lastCallMs", ago(16'000)}}, false, false, false},
      {"the turn ended", {{"lastCallMs", ago(1'000)}, {"skipGrace", true}}, false, false, false},
      {"busy after the turn ended", {{"busy", true}, {"skipGrace", true}}, true, true, false},
      {"turn still active", {{"turnActiveUntilMs", ago(-60'000)}}, false, false, true},
      {"turn over", {{"turnActiveUntilMs", ago(1'000)}}, false, false, false},
  };
  for (const Case& c : cases) {
    fs::remove_all(folder());
    Json record = c.fields;
    record["clientName"] = "c";
    record["lastSeenMs"] = ago(0);
    record["tool"] = "get_timeline";
    lease("1-1.json", record);
    const Json list = scan();
    ASSERT_EQ(list.size(), 1U) << c.why;
    EXPECT_EQ(list[0]["working"], c.working) << c.why;
    EXPECT_EQ(list[0]["busy"], c.busy) << c.why;
    EXPECT_EQ(list[0]["turnActive"], c.turn_active) << c.why;
    // A group none of whose leases works names no tool.
    EXPECT_EQ(list[0]["tool"], c.working ? Json("get_timeline") : Json()) << c.why;
  }
}

TEST_F(AgentSessions, GroupsByClientAndVersionInByteOrder) {
  const auto now = ago(0);
  lease("1.json", {{"clientName", "codex"}, {"lastSeenMs", now}});
  lease("2.json", {{"clientName", "OpenCode"}, {"clientVersion", "1.2"}, {"lastSeenMs", now}});
  lease("3.json", {{"clientName", "desktop"}, {"clientVersion", "1.2"}, {"lastSeenMs", now}});
  lease("4.json", {{"clientName", "Codex"}, {"clientVersion", ""}, {"lastSeenMs", now}});
  lease("5.json", {{"clientName", "Codex"}, {"lastSeenMs", now}});
  lease("6.json", {{"clientName", "Codex"}, {"clientVersion", "0.9"}, {"lastSeenMs", now}});
  const Json list = scan();
  std::vector<std::string> keys;
  for (const Json& entry : list)
    keys.push_back(
        entry["clientName"].get<std::string>() + "/" +
        (entry["clientVersion"].is_null() ? "-" : entry["clientVersion"].get<std::string>()) + "/" +
        std::to_string(entry["count"].get<int>()));
  EXPECT_EQ(keys,
            (std::vector<std::string>{"Codex/-/2", "Codex/0.9/1", "OpenCode/1.2/2", "codex/-/1"}));
  EXPECT_FALSE(list[0].contains("folder"));
}

TEST_F(AgentSessions, ChoosesTheLatestToolAndFolder) {
  const auto now = ago(0);
  const std::string long_tool = std::string(79, 'a') + "\xC3\xA9" + std::string(20, 'b');
  lease("1.json", {{"clientName", "c"},
                   {"lastSeenMs", now},
                   {"busy", true},
                   {"lastCallMs", ago(5'000)},
                   {"tool", long_tool},
                   {"folder", "/footage/a"},
                   {"file", "one.mp4"}});
  lease("2.json", {{"clientName", "c"},
                   {"lastSeenMs", now},
                   {"lastCallMs", ago(9'000)},
                   {"tool", "older"},
                   {"folder", std::string(1'025, 'f')},
                   {"file", "x.mp4"}});
  Json list = scan();
  ASSERT_EQ(list.size(), 1U);
  // 80 characters, the accented one counted once.
  EXPECT_EQ(list[0]["tool"], std::string(79, 'a') + "\xC3\xA9");
  EXPECT_EQ(list[0]["folder"], "/footage/a");
  EXPECT_EQ(list[0]["file"], "one.mp4");

  // A newer working lease without a tool, and a newer folder without a file, win.
  lease("3.json", {{"clientName", "c"},
                   {"lastSeenMs", now},
                   {"lastCallMs", ago(1'000)},
                   {"folder", "/footage/b"}});
  list = scan();
  EXPECT_EQ(list[0]["count"], 3);
  EXPECT_TRUE(list[0]["tool"].is_null());
  EXPECT_EQ(list[0]["folder"], "/footage/b");
  EXPECT_FALSE(list[0].contains("file"));
}

TEST_F(AgentSessions, RemovesStaleLeasesAFewAtATime) {
  const auto old_time = fs::file_time_type::clock::now() - std::chrono::minutes(2);
  for (int i = 0; i < 70; ++i) {
    const std::string name = std::to_string(i) + (i % 2 ? ".json" : ".json.part");
    lease(name, {{"clientName", "ghost"}, {"lastSeenMs", ago(0)}});
    fs::last_write_time(folder() / name, old_time);
  }
  lease("keep.txt", {{"clientName", "not a lease"}});
  fs::last_write_time(folder() / "keep.txt", old_time);
  lease("live.json", {{"clientName", "live"}, {"lastSeenMs", ago(0)}});
  lease("fresh.json.part", {{"clientName", "half written"}, {"lastSeenMs", ago(0)}});

  Json list = scan();
  ASSERT_EQ(list.size(), 1U);
  EXPECT_EQ(list[0]["clientName"], "live");
  const auto count = [&] {
    return std::distance(fs::directory_iterator(folder()), fs::directory_iterator());
  };
  EXPECT_EQ(count(), 70 - 64 + 3);
  scan();
  EXPECT_EQ(count(), 3);
  EXPECT_TRUE(fs::exists(folder() / "keep.txt"));
}

// A tool server killed outright leaves a lease that looks fresh for a while; its process id says
// it is gone, so a request it left behind is not carried out.
TEST_F(AgentSessions, ASenderIsLiveOnlyWithAFreshLeaseOfARunningProcess) {
  const std::string own = std::to_string(::getpid());
  // The largest process id Linux hands out is below 2^22.
  const std::string gone = "4194303";
  lease(own + "-1.json", {{"clientName", "Claude"}, {"lastSeenMs", ago(500)}});
  lease(own + "-2.json", {{"clientName", "Claude"}, {"lastSeenMs", ago(20'000)}});
  lease(gone + "-1.json", {{"clientName", "Claude"}, {"lastSeenMs", ago(500)}});
  lease(own + "-3.json", {{"clientName", "Claude"}});
  struct Case {
    std::string name;
    bool live;
  };
  for (const auto& [name, live] : std::vector<Case>{{own + "-1.json", true},
                                                    {own + "-2.json", false},
                                                    {gone + "-1.json", false},
                                                    {own + "-3.json", false},
                                                    {own + "-9.json", false},
                                                    {"../" + own + "-1.json", false},
                                                    {own + ".json", false},
                                                    {"-1.json", false}}) {
    EXPECT_EQ(session_is_live(folder(), name, std::chrono::system_clock::now()), live) << name;
  }
}

}  // namespace
}  // namespace lq::assistant
