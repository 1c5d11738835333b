// The editor bridge client against a fake application in the same process: presence, publishing,
// the busy name, answers, refusals, foreign results, the deadline and the revision cache.
#include "bridge/editor_bridge.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "fake_application.h"
#include "os/process.h"
#include "scoped_env.h"
#include "temp_dir.h"
#include "wall_clock.h"

namespace lq::test {
namespace {

namespace fs = std::filesystem;
using agent::Json;
using Clock = std::chrono::steady_clock;

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(PresenceRecord, FreshForAtMostTenSecondsAndOnlyWithAWholeNonNegativeStamp) {
  const std::uint64_t now = 1'700'000'010'000;
  struct Case {
    const char* record;
    bool fresh;
  };
  const std::vector<Case> cases = {
      {R"({"lastSeenMs":1700000000000})", true},   // exactly 10,000 ms old
      {R"({"lastSeenMs":1699999999999})", false},  // 10,001 ms old
      {R"({"lastSeenMs":1700000099999})", true},   // in the future
      {R"({"lastSeenMs":0})", false},
      {R"({"lastSeenMs":1.5})", false},
      {R"({"lastSeenMs":1700000005000.0})", false},
      {R"({"lastSeenMs":-3})", false},
      {R"({"lastSeenMs":"1700000005000"})", false},
      {R"({"projectId":"p"})", false},
      {R"([1700000005000])", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(agent::presence_is_fresh(Json::parse(c.record), now), c.fresh) << c.record;
  }
}

// A request the application took (`claiming`) or never took, and the answer the wait for it gives.
struct WaitCase {
  const char* what;
  bool claiming;
  std::string_view error;
};

class EditorBridge : public ::testing::Test {
 protected:
  fs::path folder() const { return data_.path() / "visual-agent"; }

  void write_presence(const char* file, const std::string& text) {
    std::ofstream(folder() / file, std::ios::binary) << text;
  }

  // Whether the application request after the `seen` ones was taken (when the fake claims) or is
  // waiting in the folder (when it does not), within about 5 s.
  bool request_arrived(bool claimed, std::size_t seen) {
    if (claimed) return app_.wait_for_claim(seen).has_value();
    const auto published = [&] {
      const auto names = app_.file_names();
      return std::find(names.begin(), names.end(), "_app.agent-request.json") != names.end();
    };
    for (int tries = 0; tries < 500 && !published(); ++tries) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return published();
  }

  static std::int64_t now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
  }

  TempDir data_;
  ScopedEnv env_{"LUMENQUILL_APP_DATA_DIR", data_.path().c_str()};
  FakeApplication app_{data_.path()};
};

TEST_F(EditorBridge, PresenceFilesNameTheRunningAppAndTheOpenProject) {
  EXPECT_FALSE(agent::app_is_running());
  EXPECT_EQ(agent::editor_project_id(), std::nullopt);
  app_.set_running(true);
  app_.set_open_project("p1");
  EXPECT_TRUE(agent::app_is_running());
  EXPECT_EQ(agent::editor_project_id(), "p1");

  app_.set_open_project(std::nullopt);
  write_presence("editor-presence.json", Json{{"lastSeenMs", now_ms()}, {"projectId", 7}}.dump());
  EXPECT_EQ(agent::editor_project_id(), std::nullopt);
  write_presence("editor-presence.json", "not json");
  EXPECT_EQ(agent::editor_project_id(), std::nullopt);
  write_presence("editor-presence.json",
                 Json{{"lastSeenMs", now_ms() - 60'000}, {"projectId", "p1"}}.dump());
  EXPECT_EQ(agent::editor_project_id(), std::nullopt);
}

TEST_F(EditorBridge, ACommandForAProjectTheEditorDoesNotShowNamesItAndWritesNothing) {
  app_.set_open_project("shown");
  fs::create_directories(data_.path() / "projects");
  std::ofstream(data_.path() / "projects" / "named.json") << R"({"id":"named","name":"Trip"})";
  const auto named = agent::send_editor_command("named", Json{{"command", "get_timeline"}}, 1);
  ASSERT_FALSE(named);
  EXPECT_EQ(named.error(),
            "Open the project \"Trip\" in Lumenquill first. This tool works through the open "
            "editor, and the project is not open there.");
  const auto unknown = agent::send_editor_command("gone", Json{{"command", "get_timeline"}}, 1);
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error(),
            "Open the project \"gone\" in Lumenquill first. This tool works through the open "
            "editor, and the project is not open there.");
  EXPECT_EQ(app_.file_names(), std::vector<std::string>{"editor-presence.json"});
}

TEST_F(EditorBridge, AppRequestsNeedTheAppAndAnObjectCommand) {
  const auto closed = agent::send_app_request(Json{{"command", "app_status"}}, 1);
  ASSERT_FALSE(closed);
  EXPECT_EQ(closed.error(), agent::kAppNotRunning);
  EXPECT_TRUE(app_.file_names().empty());

  app_.set_running(true);
  const auto bad = agent::send_app_request(Json::array({"app_status"}), 1);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), agent::kInvalidEditorCommand);
  EXPECT_EQ(app_.file_names(), std::vector<std::string>{"app-presence.json"});
}

// Whoever owns the bridge folder, or a file in it, could have forged it: another user's folder,
// presence record or result is never taken for the application's. Changing an owner needs root.
TEST_F(EditorBridge, AnotherUsersFolderPresenceOrResultIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "changing an owner needs root";
  app_.set_running(true);
  app_.set_open_project("p1");
  app_.set_responder([](const Json&) -> std::optional<Json> { return Json{{"ok", true}}; });
  ASSERT_TRUE(agent::send_app_request(Json{{"command", "app_status"}}, 5));

  // A forged presence in the user's own folder, while the application keeps none.
  app_.set_running(false);
  app_.set_open_project(std::nullopt);
  write_presence("app-presence.json", Json{{"lastSeenMs", now_ms()}}.dump());
  write_presence("editor-presence.json",
                 Json{{"lastSeenMs", now_ms()}, {"projectId", "p1"}}.dump());
  EXPECT_TRUE(agent::app_is_running());
  ASSERT_EQ(::chown((folder() / "app-presence.json").c_str(), 4242, 4242), 0);
  ASSERT_EQ(::chown((folder() / "editor-presence.json").c_str(), 4242, 4242), 0);
  EXPECT_FALSE(agent::app_is_running());
  EXPECT_EQ(agent::editor_project_id(), std::nullopt);
  app_.set_running(true);
  app_.set_open_project("p1");

  // The whole folder another user's, open to all.
  fs::permissions(folder(), fs::perms::all);
  ASSERT_EQ(::chown(folder().c_str(), 4242, 4242), 0);
  const std::string refusal = "The bridge folder " + folder().string() +
                              " belongs to another user, so the tool server will not use it. Ask "
                              "the user to remove it and restart Lumenquill.";
  EXPECT_FALSE(agent::app_is_running());
  EXPECT_EQ(agent::editor_project_id(), std::nullopt);
  for (const auto& answer :
       {agent::send_app_request(Json{{"command", "app_status"}}, 1),
        agent::send_editor_command("p1", Json{{"command", "get_timeline"}}, 1)}) {
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), refusal);
  }
  const auto made = agent::private_bridge_folder();
  ASSERT_FALSE(made);
  EXPECT_EQ(made.error(), refusal);
  EXPECT_EQ(fs::status(folder()).permissions(), fs::perms::all) << "their folder is left as it is";
  ASSERT_EQ(::chown(folder().c_str(), ::geteuid(), ::getegid()), 0);

  // A result another user wrote under the request's name is not the application's answer.
  app_.set_responder([&](const Json& request) -> std::optional<Json> {
    const fs::path result =
        folder() / ("_app." + request["requestId"].get<std::string>() + ".agent-result.json");
    const fs::path staged = result.string() + ".forging";
    std::ofstream(staged) << Json{{"ok", true}, {"requestId", request["requestId"]}}.dump();
    EXPECT_EQ(::chown(staged.c_str(), 4242, 4242), 0);
    fs::rename(staged, result);
    return std::nullopt;
  });
  const auto forged = agent::send_app_request(Json{{"command", "app_status"}}, 1);
  ASSERT_FALSE(forged);
  EXPECT_EQ(forged.error(), agent::kRequestNotAnswered);
}

TEST_F(EditorBridge, TheRequestIsCompactSortedAndTheAnswerIsTheWholeResult) {
  app_.set_running(true);
  app_.set_responder([](const Json&) -> std::optional<Json> {
    return Json{{"data", {{"n", 1}}}, {"message", "Done"}, {"ok", true}};
  });
  const std::uint64_t before = now_unix_ms();
  const auto answer =
      agent::send_app_request(Json{{"command", "rename_project"}, {"name", "A b"}}, 5);
  const std::uint64_t after = now_unix_ms();
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(answer.value()["data"], (Json{{"n", 1}}));
  EXPECT_EQ(answer.value()["message"], "Done");

  const auto claimed = app_.claimed();
  ASSERT_EQ(claimed.size(), 1u);
  EXPECT_EQ(claimed[0].key, "_app");
  const std::string id = claimed[0].request["requestId"];
  // When it was sent and when its sender stops waiting, so a request found later is dropped.
  const std::uint64_t sent = claimed[0].request["sentAtMs"];
  EXPECT_GE(sent, before);
  EXPECT_LE(sent, after);
  EXPECT_EQ(claimed[0].text, R"({"command":"rename_project","expiresAtMs":)" +
                                 std::to_string(sent + 5000) + R"(,"name":"A b","requestId":")" +
                                 id + R"(","sentAtMs":)" + std::to_string(sent) +
                                 R"(,"version":1})");
  // "{unix_ms}-{pid}-{unix_nanos}"
  const auto first = id.find('-');
  const auto second = id.find('-', first + 1);
  ASSERT_NE(second, std::string::npos);
  EXPECT_EQ(id.substr(first + 1, second - first - 1), std::to_string(::getpid()));
  EXPECT_EQ(id.find_first_not_of("0123456789-"), std::string::npos);
  // The result was read and removed; the staging file is gone.
  EXPECT_EQ(app_.file_names(), std::vector<std::string>{"app-presence.json"});
}

TEST_F(EditorBridge, ARequestNamesTheSessionLeaseOfItsSenderWhileOneIsOpen) {
  app_.set_running(true);
  agent::set_request_sender_session("4242-17.json");
  ASSERT_TRUE(agent::send_app_request(Json{{"command", "app_status"}}, 5));
  agent::set_request_sender_session(std::nullopt);
  ASSERT_TRUE(agent::send_app_request(Json{{"command", "app_status"}}, 5));
  const auto claimed = app_.claimed();
  ASSERT_EQ(claimed.size(), 2u);
  EXPECT_EQ(claimed[0].request["senderSession"], "4242-17.json");
  EXPECT_FALSE(claimed[1].request.contains("senderSession"));
}

TEST_F(EditorBridge, ARequestLongerThanTheApplicationReadsIsRefusedUnpublished) {
  app_.set_running(true);
  // The request's own fields take well under 200 bytes besides the text.
  const auto at_limit = agent::send_app_request(
      Json{{"command", "add_text"}, {"text", std::string(1'999'000, 'a')}}, 5);
  EXPECT_TRUE(at_limit) << at_limit.error();
  const auto over = agent::send_app_request(
      Json{{"command", "add_text"}, {"text", std::string(2'000'000, 'a')}}, 5);
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error(), agent::kRequestTooLarge);
  EXPECT_EQ(app_.claimed().size(), 1u);
  EXPECT_EQ(app_.file_names(), std::vector<std::string>{"app-presence.json"});
}

TEST_F(EditorBridge, AnAppCommandKeepsItsOwnProjectId) {
  app_.set_running(true);
  ASSERT_TRUE(agent::send_app_request(Json{{"command", "open_project"}, {"projectId", "x"}}, 5));
  EXPECT_EQ(app_.claimed().at(0).request["projectId"], "x");
}

TEST_F(EditorBridge, RefusalsGiveTheMessageOrTheRefusalText) {
  app_.set_running(true);
  struct Case {
    Json result;
    std::string error;
  };
  const std::vector<Case> cases = {
      {{{"ok", false}, {"message", "No such clip"}}, "No such clip"},
      {{{"ok", "true"}}, std::string(agent::kEditorRefused)},
      {{{"ok", "true"}, {"message", ""}}, ""},
      {{{"ok", 1}, {"message", 5}}, std::string(agent::kEditorRefused)},
  };
  for (const Case& c : cases) {
    app_.set_responder([&](const Json&) -> std::optional<Json> { return c.result; });
    const auto answer = agent::send_app_request(Json{{"command", "app_status"}}, 5);
    ASSERT_FALSE(answer) << c.result.dump();
    EXPECT_EQ(answer.error(), c.error) << c.result.dump();
  }
  EXPECT_EQ(app_.file_names(), std::vector<std::string>{"app-presence.json"});
}

TEST_F(EditorBridge, APendingRequestMakesTheNextOneBusyAndLeavesNoStagingFile) {
  app_.set_running(true);
  app_.set_claiming(false);
  const std::string pending = R"({"command":"other","requestId":"1-2-3","version":1})";
  std::ofstream(folder() / "_app.agent-request.json") << pending;
  const auto started = Clock::now();
  const auto answer = agent::send_app_request(Json{{"command", "app_status"}}, 5);
  const auto waited = Clock::now() - started;
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), agent::kEditorBusy);
  EXPECT_GE(waited, std::chrono::milliseconds(4900));  // 25 tries, each followed by 200 ms
  EXPECT_EQ(app_.file_names(),
            (std::vector<std::string>{"_app.agent-request.json", "app-presence.json"}));
  EXPECT_EQ(read_text(folder() / "_app.agent-request.json"), pending);
}

TEST_F(EditorBridge, AnUntakenRequestIsWithdrawnAtTheDeadline) {
  app_.set_open_project("p-untaken");
  app_.set_claiming(false);
  const auto answer = agent::send_editor_command("p-untaken", Json{{"command", "cut_runs"}}, 1);
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), agent::kRequestNotTaken);
  EXPECT_EQ(app_.file_names(), std::vector<std::string>{"editor-presence.json"});
}

// Also when the records name the application's process: one that runs keeps the whole deadline.
TEST_F(EditorBridge, ATakenRequestWithoutAnAnswerIsReportedAsStillRunning) {
  app_.set_responder([](const Json&) -> std::optional<Json> { return std::nullopt; });
  for (const auto& process :
       {std::optional<os::ProcessIdentity>(), os::process_identity(os::own_process_id())}) {
    app_.set_process(process);
    app_.set_running(true);
    const std::size_t seen = app_.claimed().size();
    const auto answer = agent::send_app_request(Json{{"command", "app_status"}}, 1);
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), agent::kRequestNotAnswered);
    EXPECT_EQ(app_.claimed().size(), seen + 1);
  }
}

// A killed application leaves records that look fresh for 10 s more; those that name its process
// stop counting once it has ended, and a request waiting on it is answered at once, though the
// records stay fresh (the fake goes on writing them).
TEST_F(EditorBridge, AnApplicationProcessThatEndsWhileARequestWaitsIsReportedGoneAtOnce) {
  for (const WaitCase& c : {WaitCase{"taken", true, agent::kAppClosedBeforeAnswering},
                            WaitCase{"never taken", false, agent::kAppClosedBeforeTaking}}) {
    const SleepingProcess application;
    ASSERT_TRUE(application.identity()) << c.what;
    app_.set_process(application.identity());
    app_.set_running(true);
    app_.set_open_project("p-ended");
    app_.set_claiming(c.claiming);
    app_.set_responder([](const Json&) -> std::optional<Json> { return std::nullopt; });
    const std::size_t seen = app_.claimed().size();
    auto answer = std::async(std::launch::async, [] {
      return agent::send_app_request(Json{{"command", "app_status"}}, 30);
    });
    ASSERT_TRUE(request_arrived(c.claiming, seen)) << c.what;
    EXPECT_TRUE(agent::app_is_running()) << c.what;
    application.kill();
    ASSERT_EQ(answer.wait_for(std::chrono::seconds(5)), std::future_status::ready) << c.what;
    const auto result = answer.get();
    ASSERT_FALSE(result) << c.what;
    EXPECT_EQ(result.error(), c.error) << c.what;
    // The next command hears at once that the application is not there, and nothing is sent.
    EXPECT_FALSE(agent::app_is_running()) << c.what;
    EXPECT_EQ(agent::editor_project_id(), std::nullopt) << c.what;
    const auto next = agent::send_app_request(Json{{"command", "app_status"}}, 30);
    ASSERT_FALSE(next) << c.what;
    EXPECT_EQ(next.error(), agent::kAppNotRunning) << c.what;
    EXPECT_EQ(app_.file_names(),
              (std::vector<std::string>{"app-presence.json", "editor-presence.json"}))
        << c.what;
  }
}

// Where the process a record names cannot be looked at (another process-id namespace, as in a
// sandbox), the record counts by its age alone, as one that names none.
TEST_F(EditorBridge, ARecordNamingAProcessCountsWhileThatProcessRuns) {
  const auto own = os::process_identity(os::own_process_id());
  ASSERT_TRUE(own);
  const SleepingProcess ended;
  const auto gone = ended.identity();
  ASSERT_TRUE(gone);
  ended.kill();
  os::ProcessIdentity reused = *own;
  reused.start += 1;
  os::ProcessIdentity elsewhere = *gone;
  elsewhere.id_space += 1;
  struct Case {
    const char* what;
    std::optional<os::ProcessIdentity> process;
    bool running;
  };
  for (const Case& c :
       {Case{"none named", std::nullopt, true}, Case{"a running one", own, true},
        Case{"its id taken by a later process", reused, false}, Case{"an ended one", gone, false},
        Case{"one of another namespace", elsewhere, true}}) {
    app_.set_process(c.process);
    app_.set_running(true);
    app_.set_open_project("p-named");
    EXPECT_EQ(agent::app_is_running(), c.running) << c.what;
    EXPECT_EQ(agent::editor_project_id(),
              c.running ? std::optional<std::string>("p-named") : std::nullopt)
        << c.what;
  }
}

// An application that closes (its presence gone) or crashes (its presence gone stale) answers
// nothing: the assistant hears so once the presence has stayed away a while, not at the deadline.
TEST_F(EditorBridge, AnApplicationThatClosesWhileARequestWaitsIsReportedGoneLongBeforeTheDeadline) {
  for (const WaitCase& c : {WaitCase{"taken", true, agent::kAppClosedBeforeAnswering},
                            WaitCase{"never taken", false, agent::kAppClosedBeforeTaking}}) {
    app_.set_running(true);
    app_.set_claiming(c.claiming);
    app_.set_responder([](const Json&) -> std::optional<Json> { return std::nullopt; });
    const std::size_t seen = app_.claimed().size();
    auto answer = std::async(std::launch::async, [] {
      return agent::send_app_request(Json{{"command", "app_status"}}, 120);
    });
    ASSERT_TRUE(request_arrived(c.claiming, seen)) << c.what;
    app_.set_running(false);
    ASSERT_EQ(answer.wait_for(std::chrono::seconds(60)), std::future_status::ready) << c.what;
    const auto result = answer.get();
    ASSERT_FALSE(result) << c.what;
    EXPECT_EQ(result.error(), c.error) << c.what;
  }
  // The request nobody took was withdrawn, not left for a later start to run.
  EXPECT_EQ(app_.file_names(), std::vector<std::string>{});
}

// A stopped application keeps its process but no presence: once its records have stayed stale a
// while it is reported not responding, never closed, and answers again once it is let go.
TEST_F(EditorBridge, AnApplicationThatStopsRespondingIsReportedSoAndAnswersOnceItResumes) {
  for (const WaitCase& c : {WaitCase{"taken", true, agent::kAppNotRespondingBeforeAnswering},
                            WaitCase{"never taken", false, agent::kAppNotRespondingBeforeTaking}}) {
    const SleepingProcess application;
    const auto process = application.identity();
    ASSERT_TRUE(process) << c.what;
    app_.set_process(process);
    app_.set_running(true);
    app_.set_open_project("p-frozen");
    app_.set_claiming(c.claiming);
    app_.set_responder([](const Json&) -> std::optional<Json> { return std::nullopt; });
    const std::size_t seen = app_.claimed().size();
    auto answer = std::async(std::launch::async, [] {
      return agent::send_app_request(Json{{"command", "app_status"}}, 120);
    });
    ASSERT_TRUE(request_arrived(c.claiming, seen)) << c.what;
    application.stop();
    app_.set_frozen(true);
    // Its last records, as old as a stopped application's are once they have lapsed.
    Json stale{{"lastSeenMs", now_ms() - 11'000},
               {"processId", process->id},
               {"processStart", process->start},
               {"processSpace", process->id_space}};
    write_presence("app-presence.json", stale.dump());
    stale["projectId"] = "p-frozen";
    write_presence("editor-presence.json", stale.dump());

    ASSERT_EQ(answer.wait_for(std::chrono::seconds(30)), std::future_status::ready) << c.what;
    const auto result = answer.get();
    ASSERT_FALSE(result) << c.what;
    EXPECT_EQ(result.error(), c.error) << c.what;
    // Later calls are told the same at once, and nothing is sent to it.
    const auto app_call = agent::send_app_request(Json{{"command", "app_status"}}, 30);
    ASSERT_FALSE(app_call) << c.what;
    EXPECT_EQ(app_call.error(), agent::kAppNotResponding) << c.what;
    const auto editor_call =
        agent::send_editor_command("p-frozen", Json{{"command", "get_timeline"}}, 30);
    ASSERT_FALSE(editor_call) << c.what;
    EXPECT_EQ(editor_call.error(), agent::kAppNotResponding) << c.what;
    EXPECT_EQ(app_.file_names(),
              (std::vector<std::string>{"app-presence.json", "editor-presence.json"}))
        << c.what;

    application.resume();
    app_.set_claiming(true);
    app_.set_responder([](const Json&) -> std::optional<Json> { return FakeApplication::ok(); });
    app_.set_frozen(false);
    for (int tries = 0; tries < 100 && !agent::app_is_running(); ++tries) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(agent::send_app_request(Json{{"command", "app_status"}}, 30)) << c.what;
    EXPECT_TRUE(agent::send_editor_command("p-frozen", Json{{"command", "get_timeline"}}, 30))
        << c.what;
  }
}

TEST_F(EditorBridge, AForeignResultUnderTheNameIsLeftAlone) {
  app_.set_running(true);
  const Json foreign{{"ok", true}, {"requestId", "someone-else"}};
  app_.set_responder([&](const Json&) -> std::optional<Json> { return foreign; });
  const auto answer = agent::send_app_request(Json{{"command", "app_status"}}, 1);
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), agent::kRequestNotAnswered);
  const std::string id = app_.claimed().at(0).request["requestId"];
  const fs::path result = folder() / ("_app." + id + ".agent-result.json");
  ASSERT_TRUE(fs::exists(result));
  EXPECT_EQ(Json::parse(read_text(result)), foreign);
}

TEST_F(EditorBridge, AnotherRequestUnderThePublishedNameAtTheDeadlineIsPutBack) {
  // The fake takes ours without answering, and a request of another process then waits under
  // the published name: the withdrawal must leave that one in place.
  app_.set_running(true);
  const std::string other = R"({"command":"other","requestId":"9-9-9","version":1})";
  app_.set_responder([&](const Json&) -> std::optional<Json> {
    app_.set_claiming(false);
    std::ofstream(folder() / "_app.agent-request.json") << other;
    return std::nullopt;
  });
  const auto answer = agent::send_app_request(Json{{"command", "app_status"}}, 1);
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), agent::kRequestNotAnswered);
  EXPECT_EQ(read_text(folder() / "_app.agent-request.json"), other);
  EXPECT_EQ(app_.file_names(),
            (std::vector<std::string>{"_app.agent-request.json", "app-presence.json"}));
}

TEST_F(EditorBridge, TheRevisionOfAnAnswerGoesWithTheNextCommandOnThatProject) {
  const std::string project = "p-revision";
  app_.set_open_project(project);
  std::optional<Json> next = FakeApplication::ok();
  app_.set_responder([&](const Json&) { return next; });

  ASSERT_TRUE(agent::send_editor_command(project, Json{{"command", "get_timeline"}}, 5));
  EXPECT_FALSE(app_.claimed().at(0).request.contains("basedOnRevision"));
  EXPECT_EQ(app_.claimed().at(0).request["projectId"], project);

  next = Json{{"ok", true}, {"revision", "abc.1"}};
  ASSERT_TRUE(agent::send_editor_command(project, Json{{"command", "get_timeline"}}, 5));
  next = Json{{"message", "stale"}, {"ok", false}, {"revision", "zzz.9"}};
  EXPECT_FALSE(agent::send_editor_command(
      project, Json{{"basedOnRevision", "mine"}, {"command", "timeline_edit"}}, 5));
  next = FakeApplication::ok();
  ASSERT_TRUE(agent::send_editor_command(project, Json{{"command", "timeline_edit"}}, 5));

  const auto claimed = app_.claimed();
  ASSERT_EQ(claimed.size(), 4u);
  EXPECT_EQ(claimed[2].request["basedOnRevision"], "abc.1");
  EXPECT_EQ(claimed[3].request["basedOnRevision"], "abc.1");
  EXPECT_TRUE(claimed[3].text.starts_with(R"({"basedOnRevision":"abc.1","command":)"));
}

TEST_F(EditorBridge, WaitingForTheEditorEndsWhenItShowsTheProject) {
  app_.set_open_project("before");
  std::thread later([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    app_.set_open_project("after");
  });
  const auto started = Clock::now();
  EXPECT_EQ(agent::wait_for_editor_project("after"), agent::EditorWait::shown);
  EXPECT_LT(Clock::now() - started, std::chrono::seconds(5));
  later.join();
}

// An application killed while it opens the project never shows it, and nobody waits out the 20 s.
TEST_F(EditorBridge, WaitingForTheEditorEndsWhenTheApplicationProcessEnds) {
  const SleepingProcess application;
  app_.set_process(application.identity());
  app_.set_running(true);
  app_.set_open_project("before");
  auto shown =
      std::async(std::launch::async, [] { return agent::wait_for_editor_project("after"); });
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  ASSERT_EQ(shown.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
  application.kill();
  ASSERT_EQ(shown.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_EQ(shown.get(), agent::EditorWait::application_closed);
}

TEST(BridgeMessages, OnlyAnObjectWithTheSameStringIdMatches) {
  EXPECT_TRUE(agent::result_matches_request("r1", Json{{"ok", true}, {"requestId", "r1"}}));
  EXPECT_FALSE(agent::result_matches_request("r1", Json{{"requestId", "R1"}}));
  EXPECT_FALSE(agent::result_matches_request("r1", Json{{"requestId", 1}}));
  EXPECT_FALSE(agent::result_matches_request("r1", Json::array({"r1"})));
  EXPECT_TRUE(agent::decode_bridge_message(R"( {"a":1} )"));
  EXPECT_FALSE(agent::decode_bridge_message(R"({"a":)"));
  EXPECT_FALSE(agent::decode_bridge_message(""));
}

}  // namespace
}  // namespace lq::test
