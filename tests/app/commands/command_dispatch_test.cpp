#include "commands/command_dispatch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "dispatch_test_support.h"

namespace lq {
namespace {

using test_support::Answer;
using test_support::error;
using test_support::invocation;
using test_support::ManualRunner;
using test_support::RecordingChannel;
using test_support::RecordingResponder;
using test_support::result;
using test_support::ThreadRunner;

constexpr std::string_view kLongestName = "cancel_background_removal_model_download";

// A router with a few commands shaped like the real ones. Each body counts a run once it has read
// its arguments, so a count shows whether a command got past its extraction.
class DispatchTest : public ::testing::Test {
 protected:
  DispatchTest() {
    add("list_cameras", [this](const Args&) -> Json {
      ++runs_;
      return Json::array({"cam0"});
    });
    add(std::string(kLongestName), [this](const Args&) -> Json {
      ++runs_;
      return nullptr;
    });
    add("open_local_session", [this](const Args& args) -> Json {
      auto id = args.required<std::string>("sessionId");
      ++runs_;
      return id;
    });
    add("lower_render_priority", [this](const Args& args) -> Json {
      const auto pid = args.required<std::uint32_t>("pid");
      ++runs_;
      return pid;
    });
    add("project_list_metadata", [this](const Args& args) -> Json {
      const auto limit = args.optional<int>("limit");
      ++runs_;
      return limit ? Json(*limit) : Json("none");
    });
    add("close_local_session",
        [](const Args&) -> Json { throw CommandError{"Invalid session id"}; });
    add("custom_fonts_import", [](const Args&) -> Json { throw std::runtime_error("disk full"); });
    router_.add({.name = "finish_main_window_close",
                 .main_window_only_error = "Only the main window can finish closing itself.",
                 .body = [this](const Args& args) -> Json {
                   const bool force = args.required<bool>("force");
                   ++runs_;
                   return force;
                 }});
  }

  void add(std::string name, std::function<Json(const Args&)> body) {
    router_.add({.name = std::move(name), .body = std::move(body)});
  }

  // Calls a command that must be served and returns its one answer.
  Answer call(std::string name, Json args, std::string label = "main") {
    auto responder = std::make_shared<RecordingResponder>();
    EXPECT_TRUE(router_.handle_invoke(invocation(name, std::move(args), responder, label)));
    const auto answers = responder->answers();
    EXPECT_EQ(answers.size(), 1u) << name;
    return answers.empty() ? error("no answer") : answers.front();
  }

  std::atomic<int> runs_ = 0;
  CommandRouter router_{nullptr};
};

TEST_F(DispatchTest, ServesExactNamesOfTwelveToFortyBytes) {
  EXPECT_EQ(call("list_cameras", Json::object()), result(Json::array({"cam0"})));
  EXPECT_EQ(call(std::string(kLongestName), Json::object()), result(nullptr));
  EXPECT_EQ(runs_, 2);
}

TEST_F(DispatchTest, NamesThatDifferInAnyByteAreNotServed) {
  const std::string names[] = {
      "List_cameras",                     // case
      "list_cameras ",                    // trailing space
      " list_cameras",                    // leading space
      "list_camera",                      // 11 bytes, a prefix
      "list_camerass",                    // longer
      std::string(kLongestName) + "s",    // 41 bytes
      std::string("list_cameras\0", 13),  // embedded NUL
      "list_camerax",                     // same length, last byte
      "",
  };
  for (const auto& name : names) {
    auto responder = std::make_shared<RecordingResponder>();
    EXPECT_FALSE(router_.handle_invoke(invocation(name, Json::object(), responder))) << name;
    EXPECT_TRUE(responder->answers().empty()) << name;
  }
  EXPECT_EQ(runs_, 0);
  EXPECT_EQ(CommandRouter::not_found_text("List_cameras"), "Command List_cameras not found");
}

TEST_F(DispatchTest, ArgumentsAreReadByTheirExactCamelCaseKey) {
  EXPECT_EQ(call("open_local_session", {{"sessionId", "s1"}}), result("s1"));

  const std::string missing = "command open_local_session missing required key sessionId";
  const Json absent[] = {
      Json::object(), {{"session_id", "s1"}}, {{"SessionId", "s1"}}, {{"sessionId", nullptr}},
      nullptr,        Json::array({"s1"})};
  for (const auto& args : absent) {
    EXPECT_EQ(call("open_local_session", args), error(missing)) << args.dump();
  }
  EXPECT_EQ(runs_, 1);
}

TEST_F(DispatchTest, ValuesOfTheWrongTypeAnswerTheReadersReason) {
  struct Case {
    std::string command;
    Json args;
    std::string text;
  };
  const Case cases[] = {
      {"open_local_session",
       {{"sessionId", 5}},
       "invalid args `sessionId` for command `open_local_session`: type must be string, but is "
       "number"},
      {"lower_render_priority",
       {{"pid", "12"}},
       "invalid args `pid` for command `lower_render_priority`: type must be number, but is "
       "string"},
      {"lower_render_priority",
       {{"pid", -1}},
       "invalid args `pid` for command `lower_render_priority`: number out of range: -1"},
      {"lower_render_priority",
       {{"pid", 4294967296}},
       "invalid args `pid` for command `lower_render_priority`: number out of range: 4294967296"},
      {"lower_render_priority",
       {{"pid", 1.5}},
       "invalid args `pid` for command `lower_render_priority`: number must be a whole number, but "
       "is 1.5"},
      {"lower_render_priority",
       {{"pid", 4294967296.0}},
       "invalid args `pid` for command `lower_render_priority`: number out of range: 4294967296.0"},
      {"project_list_metadata",
       {{"limit", true}},
       "invalid args `limit` for command `project_list_metadata`: type must be number, but is "
       "boolean"},
  };
  for (const auto& c : cases) EXPECT_EQ(call(c.command, c.args), error(c.text)) << c.args.dump();
  EXPECT_EQ(runs_, 0);
}

TEST_F(DispatchTest, WholeNumbersAtTheEdgesOfTheirTypeAreRead) {
  EXPECT_EQ(call("lower_render_priority", {{"pid", 4294967295u}}), result(4294967295u));
  EXPECT_EQ(call("lower_render_priority", {{"pid", 0}}), result(0));
  EXPECT_EQ(call("lower_render_priority", Json::parse(R"({"pid": 7.0})")), result(7));
  EXPECT_EQ(call("project_list_metadata", {{"limit", -2147483648}}), result(-2147483648));
  EXPECT_EQ(call("project_list_metadata", {{"limit", 2147483648}}),
            error("invalid args `limit` for command `project_list_metadata`: number out of range: "
                  "2147483648"));
}

TEST_F(DispatchTest, OptionalArgumentsMayBeAbsentOrNull) {
  EXPECT_EQ(call("project_list_metadata", Json::object()), result("none"));
  EXPECT_EQ(call("project_list_metadata", {{"limit", nullptr}}), result("none"));
  EXPECT_EQ(call("project_list_metadata", {{"limit", 3}}), result(3));
}

TEST_F(DispatchTest, BodyErrorsReachThePageAsTheirSentence) {
  EXPECT_EQ(call("close_local_session", Json::object()), error("Invalid session id"));
  EXPECT_EQ(call("custom_fonts_import", Json::object()), error("disk full"));
}

TEST_F(DispatchTest, MainWindowOnlyCommandsRefuseOtherWindowsBeforeReadingArguments) {
  const std::string refusal = "Only the main window can finish closing itself.";
  for (const std::string label : {"recorder", "export-mini", "Main", ""}) {
    EXPECT_EQ(call("finish_main_window_close", Json::object(), label), error(refusal)) << label;
  }
  EXPECT_EQ(runs_, 0);
  EXPECT_EQ(call("finish_main_window_close", Json::object(), "main"),
            error("command finish_main_window_close missing required key force"));
  EXPECT_EQ(call("finish_main_window_close", {{"force", true}}, "main"), result(true));
  EXPECT_EQ(runs_, 1);
}

TEST(CommandRouterAdd, RejectsBadNamesAndSecondSpecsOfOneName) {
  CommandRouter router(nullptr);
  const auto body = [](const Args&) -> Json { return nullptr; };
  EXPECT_THROW(router.add({.name = "list_camera", .body = body}), std::logic_error);
  EXPECT_THROW(router.add({.name = std::string(kLongestName) + "x", .body = body}),
               std::logic_error);
  EXPECT_THROW(router.add({.name = "list_cameras"}), std::logic_error);
  router.add({.name = "list_cameras", .body = body});
  EXPECT_THROW(router.add({.name = "list_cameras", .body = body}), std::logic_error);
  EXPECT_THROW(router.add({.name = "list_displays", .arm = Arm::kAsync, .body = body}),
               std::logic_error);
}

TEST(AsyncDispatch, RunsTheBodyOnTheRunnerAndAnswersOnceFromThere) {
  auto runner = std::make_shared<ThreadRunner>();
  CommandRouter router(runner);
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::promise<std::thread::id> body_thread;
  router.add({.name = "project_list_metadata", .arm = Arm::kAsync, .body = [&](const Args& args) {
                body_thread.set_value(std::this_thread::get_id());
                released.wait();
                return Json(args.required<std::string>("folder"));
              }});

  auto responder = std::make_shared<RecordingResponder>();
  ASSERT_TRUE(router.handle_invoke(
      invocation("project_list_metadata", {{"folder", "projects"}}, responder)));
  // handle_invoke has returned while the body still waits.
  auto started = body_thread.get_future();
  ASSERT_EQ(started.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_NE(started.get(), std::this_thread::get_id());
  EXPECT_TRUE(responder->answers().empty());

  release.set_value();
  EXPECT_EQ(responder->wait(), result("projects"));
  router = CommandRouter(nullptr);
  runner.reset();  // joins the task's thread
  EXPECT_EQ(responder->answers().size(), 1u);
}

TEST(AsyncDispatch, ExtractionErrorsAreAnsweredFromTheTask) {
  auto runner = std::make_shared<ThreadRunner>();
  CommandRouter router(runner);
  std::atomic<bool> ran = false;
  router.add({.name = "open_local_session", .arm = Arm::kAsync, .body = [&](const Args& args) {
                auto id = args.required<std::string>("sessionId");
                ran = true;
                return Json(id);
              }});
  auto responder = std::make_shared<RecordingResponder>();
  ASSERT_TRUE(
      router.handle_invoke(invocation("open_local_session", {{"session_id", "a"}}, responder)));
  EXPECT_EQ(responder->wait(), error("command open_local_session missing required key sessionId"));
  EXPECT_FALSE(ran);
}

TEST(AsyncDispatch, TwoCallsRunAsIndependentTasks) {
  auto runner = std::make_shared<ThreadRunner>();
  CommandRouter router(runner);
  // The first call can only finish after the second has answered: a router that ran tasks one after
  // another, or waited for a task inside handle_invoke, would never answer the first.
  std::promise<void> second_done;
  std::shared_future<void> second_finished = second_done.get_future().share();
  router.add({.name = "open_local_session", .arm = Arm::kAsync, .body = [&](const Args& args) {
                const auto id = args.required<std::string>("sessionId");
                if (id == "first" && second_finished.wait_for(std::chrono::seconds(10)) !=
                                         std::future_status::ready) {
                  throw CommandError{"second call never ran"};
                }
                return Json(id);
              }});

  auto first = std::make_shared<RecordingResponder>();
  auto second = std::make_shared<RecordingResponder>();
  ASSERT_TRUE(
      router.handle_invoke(invocation("open_local_session", {{"sessionId", "first"}}, first)));
  ASSERT_TRUE(
      router.handle_invoke(invocation("open_local_session", {{"sessionId", "second"}}, second)));
  EXPECT_EQ(second->wait(), result("second"));
  second_done.set_value();
  EXPECT_EQ(first->wait(), result("first"));
}

TEST(InOrderDispatch, CallsRunInTheOrderTheyCameWhateverOrderThePoolRunsTasksIn) {
  auto runner = std::make_shared<ManualRunner>();
  CommandRouter router(runner);
  std::vector<std::string> ran;
  const auto record = [&ran](const Args& args) {
    ran.push_back(args.command() + ":" + args.required<std::string>("preference"));
    return Json(nullptr);
  };
  router.add({.name = "sync_native_language", .arm = Arm::kInOrder, .body = record});
  router.add({.name = "set_minimize_to_tray", .arm = Arm::kAsync, .body = record});
  const auto send = [&](std::string_view command, std::string_view preference) {
    auto responder = std::make_shared<RecordingResponder>();
    EXPECT_TRUE(router.handle_invoke(
        invocation(std::string(command), {{"preference", std::string(preference)}}, responder)));
    return responder;
  };

  // Plain asynchronous calls come out in the pool's order: the runner does reverse them.
  send("set_minimize_to_tray", "a");
  send("set_minimize_to_tray", "b");
  runner->run_all_newest_first();
  EXPECT_EQ(ran, (std::vector<std::string>{"set_minimize_to_tray:b", "set_minimize_to_tray:a"}));

  ran.clear();
  std::vector<std::shared_ptr<RecordingResponder>> answers;
  for (const auto* preference : {"de", "system", "fr"}) {
    answers.push_back(send("sync_native_language", preference));
  }
  EXPECT_EQ(runner->pending(), 1u);  // one task drains the lane
  EXPECT_TRUE(ran.empty());
  runner->run_all_newest_first();
  EXPECT_EQ(ran, (std::vector<std::string>{"sync_native_language:de", "sync_native_language:system",
                                           "sync_native_language:fr"}));
  for (const auto& answer : answers) EXPECT_EQ(answer->answers(), std::vector{result(nullptr)});

  // Once the lane has drained, the next call starts a task of its own.
  send("sync_native_language", "ja");
  EXPECT_EQ(runner->pending(), 1u);
  runner->run_all_newest_first();
  EXPECT_EQ(ran.back(), "sync_native_language:ja");

  // Two commands on one lane keep their order between them; a lane of another command does not
  // wait for theirs.
  for (const auto* name : {"start_level_monitor", "stop_level_monitor"}) {
    router.add({.name = name, .arm = Arm::kInOrder, .body = record, .lane = "level_monitor"});
  }
  ran.clear();
  send("start_level_monitor", "mic");
  send("sync_native_language", "it");
  send("stop_level_monitor", "-");
  EXPECT_EQ(runner->pending(), 2u);
  runner->run_all_newest_first();
  EXPECT_EQ(ran, (std::vector<std::string>{"sync_native_language:it", "start_level_monitor:mic",
                                           "stop_level_monitor:-"}));
  EXPECT_THROW(
      router.add(
          {.name = "list_displays", .arm = Arm::kAsync, .body = record, .lane = "level_monitor"}),
      std::logic_error);
}

TEST(InOrderDispatch, CallsNeverOverlapOnARealPoolAndAFailureDoesNotStopTheLane) {
  auto runner = std::make_shared<ThreadRunner>();
  CommandRouter router(runner);
  std::atomic<int> in_flight = 0;
  std::atomic<bool> overlapped = false;
  std::mutex ran_mutex;
  std::vector<int> ran;
  router.add(
      {.name = "usage_stats_set_enabled", .arm = Arm::kInOrder, .body = [&](const Args& args) {
         if (++in_flight != 1) overlapped = true;
         const int id = args.required<int>("id");
         std::this_thread::sleep_for(std::chrono::microseconds(200));
         {
           const std::lock_guard lock(ran_mutex);
           ran.push_back(id);
         }
         --in_flight;
         if (id % 7 == 3) throw CommandError{"store locked"};
         return Json(id);
       }});

  constexpr int kCalls = 40;
  std::vector<std::shared_ptr<RecordingResponder>> responders;
  for (int id = 0; id < kCalls; ++id) {
    responders.push_back(std::make_shared<RecordingResponder>());
    ASSERT_TRUE(router.handle_invoke(
        invocation("usage_stats_set_enabled", {{"id", id}}, responders.back())));
  }
  for (int id = 0; id < kCalls; ++id) {
    EXPECT_EQ(responders[id]->wait(), id % 7 == 3 ? error("store locked") : result(id)) << id;
  }
  EXPECT_FALSE(overlapped);
  std::vector<int> expected(kCalls);
  for (int id = 0; id < kCalls; ++id) expected[id] = id;
  const std::lock_guard lock(ran_mutex);
  EXPECT_EQ(ran, expected);
}

TEST(ChannelArguments, OpenTheChannelThePageCreated) {
  CommandRouter router(nullptr);
  router.add({.name = "update_download", .body = [](const Args& args) -> Json {
                auto progress = args.channel("onProgress");
                progress->send({{"done", 1}});
                progress->send({{"done", 2}});
                return nullptr;
              }});
  auto channel = std::make_shared<RecordingChannel>();
  std::vector<Json> opened;
  const auto open = [&](const Json& id) -> std::shared_ptr<Channel> {
    opened.push_back(id);
    return id.at("__lqChannel") == 7 ? channel : nullptr;
  };
  const auto run = [&](Json args) {
    auto responder = std::make_shared<RecordingResponder>();
    auto call = invocation("update_download", std::move(args), responder);
    call.open_channel = open;
    EXPECT_TRUE(router.handle_invoke(std::move(call)));
    return responder->answers();
  };

  EXPECT_EQ(run({{"onProgress", {{"__lqChannel", 7}}}}), std::vector<Answer>{result(nullptr)});
  EXPECT_EQ(channel->messages(), (std::vector<Json>{{{"done", 1}}, {{"done", 2}}}));
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened.front(), Json({{"__lqChannel", 7}}));

  EXPECT_EQ(run({{"progress", {{"__lqChannel", 7}}}}),
            std::vector<Answer>{error("command update_download missing required key onProgress")});
  EXPECT_EQ(run({{"onProgress", "7"}}),
            std::vector<Answer>{error(
                "invalid args `onProgress` for command `update_download`: expected a channel, but "
                "is \"7\"")});
  EXPECT_EQ(run({{"onProgress", {{"__lqChannel", 8}}}}),
            std::vector<Answer>{error(
                "invalid args `onProgress` for command `update_download`: unknown channel 8")});
  EXPECT_EQ(channel->messages().size(), 2u);
}

}  // namespace
}  // namespace lq
