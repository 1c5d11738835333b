#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "commands/command_table.h"
#include "dispatch_test_support.h"
#include "usage_stats/usage_error.h"
#include "usage_stats/usage_lock.h"
#include "usage_test_support.h"

namespace lq::usage {
namespace {

using test_support::Answer;
using test_support::error;
using test_support::invocation;
using test_support::RecordingResponder;
using test_support::result;
using test_support::ThreadRunner;

class UsageCommandsTest : public test::UsageTest {
 protected:
  // Calls a command through a router of its own and waits for the answer.
  Answer call(const std::string& command, Json args = Json::object()) {
    auto runner = std::make_shared<ThreadRunner>();
    CommandRouter router(runner);
    register_usage_commands(router, env_);
    register_usage_session_commands(router, env_, work());
    auto responder = std::make_shared<RecordingResponder>();
    EXPECT_TRUE(router.handle_invoke(invocation(command, std::move(args), responder)));
    const auto answer = responder->wait();
    return answer ? *answer : error("no answer");
  }

  UsageSessionWork work() {
    return {.begin = [this](const UsageEnvironment&) { record("begin"); },
            .checkpoint =
                [this](const UsageEnvironment&, Snapshot snapshot, bool finished) {
                  record("checkpoint " + snapshot.id + (finished ? " finished" : ""));
                },
            .retry = [this](const UsageEnvironment&) { record("retry"); }};
  }
  void record(std::string what) {
    std::lock_guard lock(mutex_);
    if (fail_with_) throw UsageError(*fail_with_);
    calls_.push_back(std::move(what));
  }
  std::vector<std::string> calls() {
    std::lock_guard lock(mutex_);
    return calls_;
  }

  Json settings_file() const { return Json::parse(read(file("usage-stats.json"))); }

  std::mutex mutex_;
  std::vector<std::string> calls_;
  std::optional<std::string> fail_with_;
};

Json snapshot_args(bool finished) {
  return {{"snapshot",
           {{"id", std::string(32, 'a')},
            {"startedAt", 1},
            {"updatedAt", 2},
            {"elapsedSeconds", 1.5},
            {"buckets", Json::array()}}},
          {"finished", finished}};
}

TEST_F(UsageCommandsTest, SwitchingOffDeletesTheOutboxAndKeepsTheRest) {
  write(file("usage-stats.json"),
        R"({"firstLaunchMs":5,"installationOrigin":"new","dailyId":"x","dailyIdDay":3})");
  write(file("usage-outbox.json"), R"({"sessions":[],"pending":[]})");
  write(file("usage-installation.json"), "{}");
  EXPECT_EQ(call("usage_stats_set_enabled", {{"enabled", false}}), result(nullptr));
  EXPECT_FALSE(exists("usage-outbox.json"));
  EXPECT_TRUE(exists("usage-installation.json"));
  EXPECT_TRUE(exists("usage-outbox.lock"));
  EXPECT_EQ(settings_file(),
            Json({{"enabled", false}, {"firstLaunchMs", 5}, {"installationOrigin", "new"}}));
  // Again, with nothing left to delete.
  EXPECT_EQ(call("usage_stats_set_enabled", {{"enabled", false}}), result(nullptr));
}

TEST_F(UsageCommandsTest, SwitchingOnKeepsTheOutboxAndTheDailyKeys) {
  write(file("usage-stats.json"), R"({"enabled":false,"dailyId":"x","dailyIdDay":3})");
  write(file("usage-outbox.json"), R"({"sessions":[],"pending":[]})");
  EXPECT_EQ(call("usage_stats_set_enabled", {{"enabled", true}}), result(nullptr));
  EXPECT_TRUE(exists("usage-outbox.json"));
  EXPECT_FALSE(exists("usage-outbox.lock"));
  EXPECT_EQ(settings_file(), Json({{"enabled", true}, {"dailyId", "x"}, {"dailyIdDay", 3}}));
  EXPECT_TRUE(calls().empty());  // no session is begun
}

TEST_F(UsageCommandsTest, ASwitchThatIsNotABooleanChangesNothing) {
  for (const Json& value : {Json("false"), Json(0)}) {
    const Answer answer = call("usage_stats_set_enabled", {{"enabled", value}});
    ASSERT_EQ(answer.index(), 1u) << value.dump();
    EXPECT_TRUE(std::get<1>(answer).starts_with(
        "invalid args `enabled` for command `usage_stats_set_enabled`"))
        << std::get<1>(answer);
    EXPECT_FALSE(exists("usage-stats.json"));
  }
  EXPECT_EQ(call("usage_stats_set_enabled", Json::object()),
            error("command usage_stats_set_enabled missing required key enabled"));
}

TEST_F(UsageCommandsTest, ASuppressedProcessStillStoresTheSwitch) {
  env_.arguments = {"--no-usage-stats"};
  EXPECT_EQ(call("usage_stats_set_enabled", {{"enabled", true}}), result(nullptr));
  EXPECT_EQ(settings_file()["enabled"], true);
  EXPECT_FALSE(usage_stats_enabled(env_));
}

TEST_F(UsageCommandsTest, SwitchingOffWaitsForTheLockOffThePageThread) {
  write(file("usage-outbox.json"), "{}");
  std::promise<void> held;
  std::promise<void> release;
  std::thread holder([&, outbox = file("usage-outbox.json")] {
    const auto lock = acquire_usage_lock(outbox);
    held.set_value();
    release.get_future().wait();
  });
  held.get_future().wait();

  auto runner = std::make_shared<ThreadRunner>();
  CommandRouter router(runner);
  register_usage_commands(router, env_);
  auto responder = std::make_shared<RecordingResponder>();
  // The call returns to the page thread at once although the lock is taken.
  EXPECT_TRUE(
      router.handle_invoke(invocation("usage_stats_set_enabled", {{"enabled", false}}, responder)));
  EXPECT_EQ(responder->wait(std::chrono::milliseconds(200)), std::nullopt);
  EXPECT_TRUE(exists("usage-outbox.json"));
  release.set_value();
  holder.join();
  EXPECT_EQ(responder->wait(), result(nullptr));
  EXPECT_FALSE(exists("usage-outbox.json"));
}

TEST_F(UsageCommandsTest, OffOrSuppressedSessionCommandsTouchNoUsageFile) {
  struct Case {
    const char* label;
    bool suppressed;
  };
  for (const Case c : {Case{"switched_off", false}, Case{"suppressed", true}}) {
    auto env = next_process();
    env_ = env;
    if (c.suppressed) {
      env_.arguments = {"--no-usage-stats"};
    } else {
      env_.stores->open("usage-stats.json")->set("enabled", false);  // not saved
    }
    EXPECT_EQ(call("usage_stats_begin"), result(false)) << c.label;
    EXPECT_EQ(call("usage_stats_checkpoint", snapshot_args(true)), result(nullptr)) << c.label;
    EXPECT_EQ(call("usage_stats_retry"), result(nullptr)) << c.label;
    EXPECT_TRUE(calls().empty()) << c.label;
    for (const char* name : {"usage-stats.json", "usage-outbox.json", "usage-outbox.lock"}) {
      EXPECT_FALSE(exists(name)) << c.label << " " << name;
    }
  }
}

TEST_F(UsageCommandsTest, OnSessionCommandsRunTheirWorkAndPassOnItsError) {
  EXPECT_EQ(call("usage_stats_begin"), result(true));
  EXPECT_EQ(call("usage_stats_checkpoint", snapshot_args(true)), result(nullptr));
  EXPECT_EQ(call("usage_stats_retry"), result(nullptr));
  EXPECT_EQ(calls(), (std::vector<std::string>{
                         "begin", "checkpoint " + std::string(32, 'a') + " finished", "retry"}));
  fail_with_ = "Usage lock unavailable";
  EXPECT_EQ(call("usage_stats_begin"), error("Usage lock unavailable"));
  EXPECT_EQ(call("usage_stats_checkpoint", snapshot_args(false)), error("Usage lock unavailable"));
}

TEST_F(UsageCommandsTest, AFaultInTheWorkIsNamedWithItsTask) {
  UsageSessionWork faulty = work();
  faulty.retry = [](const UsageEnvironment&) { throw std::logic_error("bad state"); };
  auto runner = std::make_shared<ThreadRunner>();
  CommandRouter router(runner);
  register_usage_session_commands(router, env_, faulty);
  auto responder = std::make_shared<RecordingResponder>();
  router.handle_invoke(invocation("usage_stats_retry", Json::object(), responder));
  EXPECT_EQ(responder->wait(), error("task usage_stats_retry failed: bad state"));
}

TEST_F(UsageCommandsTest, AnOutboxThatCannotBeDeletedFailsAndFreesTheLock) {
  write(file("usage-outbox.json") / "inside", "x");  // a folder with content cannot be removed
  const Answer failed = call("usage_stats_set_enabled", {{"enabled", false}});
  EXPECT_EQ(failed, error("Directory not empty (os error 39)"));
  EXPECT_EQ(settings_file()["enabled"], false);  // the switch was saved first
  std::filesystem::remove_all(file("usage-outbox.json"));
  write(file("usage-outbox.json"), "{}");
  EXPECT_EQ(call("usage_stats_set_enabled", {{"enabled", false}}), result(nullptr));
  EXPECT_FALSE(exists("usage-outbox.json"));
}

TEST_F(UsageCommandsTest, AMalformedCheckpointIsRefusedEvenWhileOff) {
  env_.arguments = {"--no-usage-stats"};
  Json args = snapshot_args(false);
  args["snapshot"].erase("id");
  EXPECT_EQ(call("usage_stats_checkpoint", args),
            error("invalid args `snapshot` for command `usage_stats_checkpoint`: missing field "
                  "`id`"));
  args = snapshot_args(false);
  args["finished"] = 1;
  const Answer answer = call("usage_stats_checkpoint", args);
  ASSERT_EQ(answer.index(), 1u);
  EXPECT_TRUE(std::get<1>(answer).starts_with(
      "invalid args `finished` for command `usage_stats_checkpoint`"));
}

TEST_F(UsageCommandsTest, TheServedSessionCommandsKeepSessionsAndDeliverThem) {
  auto runner = std::make_shared<ThreadRunner>();
  CommandRouter router(runner);
  register_usage_commands(router, env_);
  register_usage_session_commands(router, env_, usage_session_work([] { return false; }));
  const auto served = [&](const std::string& command, Json args) {
    auto responder = std::make_shared<RecordingResponder>();
    EXPECT_TRUE(router.handle_invoke(invocation(command, std::move(args), responder)));
    const auto answer = responder->wait();
    return answer ? *answer : error("no answer");
  };
  const std::uint64_t now = usage_now_ms();
  Json args = snapshot_args(true);
  args["snapshot"]["startedAt"] = now - 2'000;
  args["snapshot"]["updatedAt"] = now;
  args["snapshot"]["buckets"] = {{{"recordedAt", now - 1'000},
                                  {"context",
                                   {{"plan", "free"},
                                    {"installMonth", "2026-12"},
                                    {"daysSinceInstall", "0"},
                                    {"locale", "en"}}},
                                  {"events", {{{"name", "export_done"}, {"count", 2}}}}}};
  EXPECT_EQ(served("usage_stats_begin", Json::object()), result(true));
  EXPECT_EQ(served("usage_stats_checkpoint", args), result(nullptr));
  const Json outbox = Json::parse(read(file("usage-outbox.json")));
  ASSERT_EQ(outbox["pending"].size(), 1u);
  EXPECT_EQ(outbox["pending"][0]["payload"]["events"][0]["name"], "export_done");
  ::setenv("LUMENQUILL_STATS_URL", "https://127.0.0.1:1/v3/sessions", 1);  // nobody listens
  EXPECT_EQ(served("usage_stats_retry", Json::object()), error("Usage upload deferred"));
  EXPECT_EQ(Json::parse(read(file("usage-outbox.json")))["pending"].size(), 1u);
  const Answer device = served("usage_stats_device", Json::object());
  ASSERT_EQ(device.index(), 0u);
  EXPECT_EQ(std::get<0>(device).size(), 6u);
}

TEST_F(UsageCommandsTest, SettingsAnswerThroughTheTable) {
  const Answer answer = call("usage_stats_settings");
  ASSERT_EQ(answer.index(), 0u);
  EXPECT_EQ(std::get<0>(answer)["enabled"], true);
  EXPECT_EQ(settings_file()["installationOrigin"], "new");
}

}  // namespace
}  // namespace lq::usage
