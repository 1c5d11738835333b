// The session lease, turn states and the take-over pause, with the real tool server over stdio and
// unit checks of the lease writer.
#include "server/session.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "agent_client.h"
#include "bridge/editor_bridge.h"
#include "fake_application.h"
#include "os/process.h"
#include "temp_dir.h"

namespace lq::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

class Session : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directories(sessions()); }

  fs::path sessions() const { return data_.path() / "agent-sessions"; }

  std::vector<fs::path> leases() const {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(sessions())) found.push_back(entry.path());
    return found;
  }

  // The content of the one lease file there is.
  Json lease() const {
    const auto files = leases();
    if (files.size() != 1) {
      ADD_FAILURE() << files.size() << " lease files";
      return nullptr;
    }
    std::ifstream in(files[0]);
    return Json::parse(in);
  }

  void pause(const std::string& content) {
    fs::create_directories(data_.path() / "visual-agent");
    std::ofstream(data_.path() / "visual-agent" / "agent-paused.json") << content;
  }

  Json turn(AgentClient& agent, const Json& arguments) {
    return agent.call("record_turn_state", arguments);
  }

  TempDir data_;
};

TEST_F(Session, InitializeWritesALeaseThatTheHeartbeatRefreshesAndTheEndOfInputDeletes) {
  AgentClient agent(data_.path());
  agent.initialize({{"name", "Claude Code"}, {"version", "2.1"}});
  const auto files = leases();
  ASSERT_EQ(files.size(), 1u);
  const std::string name = files[0].filename().string();

  const Json first = lease();
  const std::uint64_t seen = first["lastSeenMs"];
  EXPECT_EQ(first, (Json{{"busy", false},
                         {"clientName", "Claude Code"},
                         {"clientVersion", "2.1"},
                         {"lastSeenMs", seen}}));

  std::this_thread::sleep_for(2500ms);
  const Json refreshed = lease();
  EXPECT_GT(refreshed["lastSeenMs"].get<std::uint64_t>(), seen);
  EXPECT_EQ(leases()[0].filename().string(), name) << "the lease keeps its name";

  agent.process().close_input();
  EXPECT_EQ(agent.process().wait_exit(), 0);
  EXPECT_TRUE(leases().empty());
}

TEST_F(Session, TheLeaseNameHoldsTheProcessIdAndStartTime) {
  AgentClient agent(data_.path());
  const auto before = std::chrono::system_clock::now().time_since_epoch();
  agent.initialize({{"name", "x"}});
  const auto after = std::chrono::system_clock::now().time_since_epoch();
  const std::string name = leases().at(0).filename().string();
  const auto dash = name.find('-');
  ASSERT_NE(dash, std::string::npos) << name;
  EXPECT_GT(std::stoll(name.substr(0, dash)), 0);
  const auto nanos = std::stoull(name.substr(dash + 1, name.size() - dash - 1 - 5));
  EXPECT_GE(nanos, static_cast<std::uint64_t>(
                       std::chrono::duration_cast<std::chrono::nanoseconds>(before).count()));
  EXPECT_LE(nanos, static_cast<std::uint64_t>(
                       std::chrono::duration_cast<std::chrono::nanoseconds>(after).count()));
}

TEST_F(Session, TheSelfCheckClientGetsNoLeaseAndALaterClientDoes) {
  AgentClient agent(data_.path());
  agent.initialize({{"name", "lumenquill-check"}, {"version", "1"}});
  EXPECT_TRUE(leases().empty());
  agent.initialize({{"name", "codex"}});
  EXPECT_EQ(lease()["clientName"], "codex");
  // A later initialize of another client changes nothing.
  agent.initialize({{"name", "cursor"}, {"version", "9"}});
  const Json kept = lease();
  EXPECT_EQ(kept["clientName"], "codex");
  EXPECT_FALSE(kept.contains("clientVersion"));
}

TEST_F(Session, MessagesThatNameNoClientOpenNoSession) {
  const std::vector<Json> params = {nullptr,
                                    Json::object(),
                                    {{"clientInfo", "x"}},
                                    {{"clientInfo", {{"name", 5}}}},
                                    {{"clientInfo", {{"version", "1"}}}}};
  for (const Json& p : params) {
    AgentClient agent(data_.path());
    agent.result("initialize", p);
    agent.result("ping", {{"clientInfo", {{"name", "not initialize"}}}});
    EXPECT_TRUE(leases().empty()) << p.dump();
  }
  // The empty name is a name.
  AgentClient agent(data_.path());
  agent.initialize({{"name", ""}});
  EXPECT_EQ(lease()["clientName"], "");
}

TEST_F(Session, ClientNameAndVersionAreCutToTheirLengthsInCharacters) {
  AgentClient agent(data_.path());
  std::string name;
  for (int i = 0; i < 100; ++i) name += "\xC3\xA9";  // é, two bytes
  agent.initialize({{"name", name}, {"version", std::string(50, 'v')}});
  const Json written = lease();
  EXPECT_EQ(written["clientName"], name.substr(0, 160));
  EXPECT_EQ(written["clientVersion"], std::string(40, 'v'));
}

TEST_F(Session, APauseFileRefusesToolCallsButTurnStatesStillAnswer) {
  for (const std::string content : {"", "{not json", R"({"pausedAt":1})"}) {
    SCOPED_TRACE(content);
    fs::remove_all(sessions());
    fs::create_directories(sessions());
    pause(content);
    AgentClient agent(data_.path());
    agent.initialize({{"name", "claude"}});

    const Json refused = agent.call("list_projects", Json::object());
    EXPECT_EQ(refused,
              (Json{{"content", {{{"text", std::string(agent::kPauseText)}, {"type", "text"}}}},
                    {"isError", true}}));
    const Json after_refusal = lease();
    EXPECT_EQ(after_refusal["busy"], false);
    EXPECT_FALSE(after_refusal.contains("tool"));
    EXPECT_FALSE(after_refusal.contains("lastCallMs"));

    EXPECT_EQ(turn(agent, {{"sessionId", "A"}, {"state", "working"}}),
              (Json{{"content", {{{"text", "{}"}, {"type", "text"}}}}}));
    EXPECT_TRUE(lease().contains("turnActiveUntilMs"));
  }
}

// A crash leaves the take-over's pause file behind; one that names the application process that
// wrote it holds only while that process runs, and once it has ended calls are answered as for a
// closed application.
TEST_F(Session, APauseFileNamingAnEndedApplicationNoLongerRefuses) {
  const SleepingProcess running;
  const SleepingProcess crashed;
  const auto alive = running.identity();
  const auto gone = crashed.identity();
  ASSERT_TRUE(alive && gone);
  crashed.kill();
  os::ProcessIdentity reused = *alive;
  reused.start += 1;
  os::ProcessIdentity elsewhere = *gone;
  elsewhere.id_space += 1;
  const auto named = [](const os::ProcessIdentity& process) {
    return Json{{"pausedAtMs", 1},
                {"processId", process.id},
                {"processStart", process.start},
                {"processSpace", process.id_space}};
  };
  struct Case {
    const char* what;
    os::ProcessIdentity owner;
    bool paused;
  };
  for (const Case& c : {Case{"a running owner", *alive, true},
                        Case{"an owner of another namespace", elsewhere, true},
                        Case{"an ended owner", *gone, false},
                        Case{"its owner's id taken by a later process", reused, false}}) {
    SCOPED_TRACE(c.what);
    pause(named(c.owner).dump());
    // The presence the crashed application left looks fresh, but names it too.
    Json presence = named(*gone);
    presence.erase("pausedAtMs");
    presence["lastSeenMs"] = std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::system_clock::now().time_since_epoch())
                                 .count();
    std::ofstream(data_.path() / "visual-agent" / "app-presence.json") << presence.dump();
    AgentClient agent(data_.path());
    agent.initialize({{"name", "claude"}});
    const Json answer = agent.call("app_status", Json::object());
    const std::string text =
        c.paused ? std::string(agent::kPauseText) : std::string(agent::kAppNotRunning);
    EXPECT_EQ(answer, (Json{{"content", {{{"text", text}, {"type", "text"}}}}, {"isError", true}}));
  }
}

TEST_F(Session, WithoutAPauseFileToolCallsRunAndMarkTheLease) {
  AgentClient agent(data_.path());
  agent.initialize({{"name", "claude"}});
  const auto before = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
  EXPECT_EQ(agent.call("list_projects", Json::object()),
            (Json{{"content", {{{"text", "[]"}, {"type", "text"}}}}}));
  const Json marked = lease();
  EXPECT_EQ(marked["busy"], false);
  EXPECT_EQ(marked["tool"], "list_projects");
  EXPECT_GE(marked["lastCallMs"].get<std::int64_t>(), before);
}

TEST_F(Session, APausedCallWithoutAnIdGetsNoReply) {
  pause("");
  AgentClient agent(data_.path());
  agent.process().send_line(
      R"({"jsonrpc":"2.0","method":"tools/call","params":{"name":"list_projects"}})");
  agent.process().send_line(R"({"jsonrpc":"2.0","id":"p","method":"ping"})");
  EXPECT_EQ(agent.process().read_line(), R"({"id":"p","jsonrpc":"2.0","result":{}})");
}

TEST_F(Session, TurnStatesUpdateTurnsAndSkipGrace) {
  AgentClient agent(data_.path());
  agent.initialize({{"name", "claude"}});

  turn(agent, {{"sessionId", "A"}, {"state", "working"}});
  const Json working = lease();
  const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  const auto until = working["turnActiveUntilMs"].get<std::int64_t>();
  EXPECT_GT(until, now + 590'000);
  EXPECT_LE(until, now + 600'000);
  EXPECT_FALSE(working.contains("skipGrace"));

  turn(agent, {{"sessionId", "A"}, {"state", "waiting"}});
  const Json waiting = lease();
  EXPECT_FALSE(waiting.contains("turnActiveUntilMs"));
  EXPECT_EQ(waiting["skipGrace"], true);

  // A tool call clears skipGrace; "working" does not set it.
  agent.call("get_editing_guide");
  EXPECT_FALSE(lease().contains("skipGrace"));
  turn(agent, {{"sessionId", "A"}, {"state", "resumed"}});
  EXPECT_TRUE(lease().contains("turnActiveUntilMs"));
  EXPECT_FALSE(lease().contains("skipGrace"));

  turn(agent, {{"sessionId", "B"}, {"state", "working"}});
  turn(agent, {{"sessionId", "A"}, {"state", "stopped"}});
  const Json one_left = lease();
  EXPECT_TRUE(one_left.contains("turnActiveUntilMs")) << "B stays active";
  EXPECT_FALSE(one_left.contains("skipGrace"));
  turn(agent, {{"sessionId", "B"}, {"state", "stopped"}});
  EXPECT_EQ(lease()["skipGrace"], true);
}

TEST_F(Session, TurnStatesThatChangeNothingAreStillAnswered) {
  AgentClient agent(data_.path());
  agent.initialize({{"name", "claude"}});
  const std::vector<Json> ignored = {
      {{"sessionId", "never-working"}, {"state", "resumed"}},
      {{"sessionId", "never-working"}, {"state", "stopped"}},
      {{"sessionId", "A"},
       {"state", "working"},
       {"toolName", "mcp__lumenquill__record_turn_state"}},
      {{"sessionId", "   "}, {"state", "working"}},
      {{"sessionId", std::string(1025, 'x')}, {"state", "working"}},
      {{"sessionId", 5}, {"state", "working"}},
      {{"sessionId", "A"}, {"state", "Working"}},
      {{"sessionId", "A"}},
      {{"state", "working"}},
  };
  for (const Json& arguments : ignored) {
    EXPECT_EQ(turn(agent, arguments), (Json{{"content", {{{"text", "{}"}, {"type", "text"}}}}}))
        << arguments.dump().substr(0, 100);
    const Json unchanged = lease();
    EXPECT_FALSE(unchanged.contains("turnActiveUntilMs")) << arguments.dump().substr(0, 100);
    EXPECT_FALSE(unchanged.contains("skipGrace")) << arguments.dump().substr(0, 100);
  }
  // Trimmed to its letters, and 1,024 characters still count.
  turn(agent, {{"sessionId", " " + std::string(1024, 'y') + " "}, {"state", "working"}});
  turn(agent, {{"sessionId", std::string(1024, 'y')}, {"state", "waiting"}});
  EXPECT_EQ(lease()["skipGrace"], true);
}

TEST_F(Session, TurnStatesWithoutASessionOrAnIdOnlyAnswer) {
  AgentClient agent(data_.path());
  EXPECT_EQ(turn(agent, {{"sessionId", "A"}, {"state", "working"}}),
            (Json{{"content", {{{"text", "{}"}, {"type", "text"}}}}}));
  EXPECT_TRUE(leases().empty());

  agent.initialize({{"name", "claude"}});
  agent.process().send_line(
      R"({"method":"tools/call","params":{"name":"record_turn_state","arguments":{"sessionId":"A","state":"working"}}})");
  agent.result("ping");
  EXPECT_FALSE(lease().contains("turnActiveUntilMs"));
}

TEST_F(Session, SixtyFourTurnsAreTheMost) {
  AgentClient agent(data_.path());
  agent.initialize({{"name", "claude"}});
  for (int i = 0; i < 64; ++i) {
    turn(agent, {{"sessionId", "t" + std::to_string(i)}, {"state", "working"}});
    turn(agent, {{"sessionId", "t" + std::to_string(i)}, {"state", "waiting"}});
  }
  turn(agent, {{"sessionId", "new"}, {"state", "working"}});
  EXPECT_FALSE(lease().contains("turnActiveUntilMs")) << "a 65th turn is dropped";
  turn(agent, {{"sessionId", "new"}, {"state", "stopped"}});
  turn(agent, {{"sessionId", "t7"}, {"state", "working"}});
  EXPECT_TRUE(lease().contains("turnActiveUntilMs"));
}

TEST_F(Session, ToolCallsCaptureTheFootageFolderAndFile) {
  struct Step {
    std::string tool;
    Json arguments;
    Json folder;  // null: no "folder" in the lease
    Json file;
  };
  const std::vector<Step> steps = {
      {"get_editing_guide", {{"folder", " /clips "}, {"file", "a.mp4"}}, "/clips", "a.mp4"},
      // The same folder without a file keeps the file.
      {"get_editing_guide", {{"folder", "/clips"}}, "/clips", "a.mp4"},
      {"get_editing_guide",
       {{"folder", "/clips"}, {"files", {"", 3, " b.mp4", "c.mp4"}}},
       "/clips",
       "b.mp4"},
      // No usable folder changes nothing.
      {"get_editing_guide", {{"folder", "  "}, {"file", "z.mp4"}}, "/clips", "b.mp4"},
      {"get_editing_guide", {{"file", "z.mp4"}}, "/clips", "b.mp4"},
      // Another folder without a file clears it.
      {"get_editing_guide", {{"folder", "/other"}}, "/other", nullptr},
      {"get_editing_guide", {{"folder", "/other"}, {"file", "d.mp4"}}, "/other", "d.mp4"},
      {"open_project", {{"folder", "/third"}, {"file", "e.mp4"}}, nullptr, nullptr},
      {"get_editing_guide", {{"folder", "/x"}, {"file", "f.mp4"}}, "/x", "f.mp4"},
      {"create_talking_project", {{"folder", "/x"}}, nullptr, nullptr},
  };
  AgentClient agent(data_.path());
  agent.initialize({{"name", "claude"}});
  for (const auto& step : steps) {
    agent.call(step.tool, step.arguments);
    const Json written = lease();
    SCOPED_TRACE(step.tool + " " + step.arguments.dump());
    EXPECT_EQ(written.contains("folder") ? written["folder"] : Json(nullptr), step.folder);
    EXPECT_EQ(written.contains("file") ? written["file"] : Json(nullptr), step.file);
    EXPECT_EQ(written["tool"], step.tool);
  }
}

// The writer on its own.
TEST(SessionLeaseWriter, WritesOnlyTheKeysThatAreSet) {
  using agent::SessionLease;
  struct Case {
    SessionLease lease;
    Json expected;  // without "lastSeenMs"
  };
  SessionLease full;
  full.client_name = "c";
  full.client_version = "1";
  full.busy = true;
  full.tool = "";
  full.last_call_ms = 7;
  full.skip_grace = true;
  full.folder = "";
  full.file = "f";
  full.turns = {{"a", std::nullopt}, {"b", 1000}, {"c", 5000}};
  SessionLease file_alone;
  file_alone.client_name = "c";
  file_alone.client_version = "";
  file_alone.file = "f";
  file_alone.turns = {{"a", std::nullopt}};
  const std::vector<Case> cases = {
      {SessionLease{.client_name = "c"}, {{"busy", false}, {"clientName", "c"}}},
      {full,
       {{"busy", true},
        {"clientName", "c"},
        {"clientVersion", "1"},
        {"file", "f"},
        {"folder", ""},
        {"lastCallMs", 7},
        {"skipGrace", true},
        {"tool", ""},
        {"turnActiveUntilMs", 5000}}},
      {file_alone, {{"busy", false}, {"clientName", "c"}}},
  };
  for (const auto& c : cases) {
    Json expected = c.expected;
    expected["lastSeenMs"] = 42;
    EXPECT_EQ(agent::session_lease_json(c.lease, 42), expected);
  }
}

TEST(SessionLeaseWriter, ReplacesTheFileThroughAPartFileAndCreatesNoFolder) {
  TempDir dir;
  const fs::path lease = dir.path() / "1-2.json";
  std::ofstream(lease) << "old";
  ASSERT_EQ(agent::write_session_lease(lease, {.client_name = "c"}), std::nullopt);
  std::ifstream in(lease);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_TRUE(text.starts_with(R"({"busy":false,"clientName":"c","lastSeenMs":)")) << text;
  EXPECT_FALSE(fs::exists(dir.path() / "1-2.json.part"));

  const auto failed =
      agent::write_session_lease(dir.path() / "agent-sessions" / "1-2.json", {.client_name = "c"});
  EXPECT_EQ(failed, "No such file or directory (os error 2)");
  EXPECT_FALSE(fs::exists(dir.path() / "agent-sessions"));
}

TEST(BoundedText, TrimsAndBoundsInCharacters) {
  std::string two_byte;
  for (int i = 0; i < 1000; ++i) two_byte += "\xC3\xA9";
  const std::vector<std::pair<Json, std::optional<std::string>>> cases = {
      {" a ", "a"},
      {"\t\xE2\x80\x83x\xC2\xA0\n", "x"},  // em space and no-break space are white space too
      {"   ", std::nullopt},
      {"", std::nullopt},
      {5, std::nullopt},
      {nullptr, std::nullopt},
      {std::string(1024, 'a'), std::string(1024, 'a')},
      {std::string(1025, 'a'), std::nullopt},
      {"  " + std::string(1024, 'a') + "  ", std::string(1024, 'a')},
      {two_byte, two_byte},
  };
  for (const auto& [value, expected] : cases) {
    EXPECT_EQ(agent::bounded_text(value), expected) << value.dump().substr(0, 40);
  }
}

}  // namespace
}  // namespace lq::test
