#include "commands/command_table.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <cstdio>
#include <string>
#include <tuple>
#include <vector>

#include "dispatch_test_support.h"

namespace lq {
namespace {

using test_support::Answer;
using test_support::invocation;
using test_support::RecordingResponder;

// The count that coreutils' nproc reports for this process, read from the real program.
int nproc_count() {
  FILE* pipe = popen("nproc", "r");
  if (pipe == nullptr) return -1;
  int count = -1;
  if (std::fscanf(pipe, "%d", &count) != 1) count = -1;
  pclose(pipe);
  return count;
}

Answer logical_cores_answer() {
  CommandRouter router(std::make_shared<test_support::ThreadRunner>());
  register_shell_commands(router);
  auto responder = std::make_shared<RecordingResponder>();
  EXPECT_TRUE(router.handle_invoke(invocation("render_logical_cores", Json::object(), responder)));
  const auto answers = responder->answers();
  EXPECT_EQ(answers.size(), 1u);
  return answers.empty() ? Answer(std::in_place_index<1>, "no answer") : answers.front();
}

TEST(RenderLogicalCores, AnswersTheProcessorsThisProcessMayUse) {
  const int expected = nproc_count();
  ASSERT_GT(expected, 0);
  EXPECT_EQ(logical_cores_answer(), Answer(std::in_place_index<0>, Json(expected)));
}

TEST(RenderLogicalCores, FollowsARestrictedAffinityMask) {
  cpu_set_t original;
  ASSERT_EQ(sched_getaffinity(0, sizeof original, &original), 0);
  int first = 0;
  while (!CPU_ISSET(first, &original)) ++first;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);

  const Answer answer = logical_cores_answer();
  sched_setaffinity(0, sizeof original, &original);
  EXPECT_EQ(answer, Answer(std::in_place_index<0>, Json(1)));
}

Answer answer_of(const std::string& command, Json args) {
  CommandRouter router(std::make_shared<test_support::ThreadRunner>());
  register_shell_commands(router);
  auto responder = std::make_shared<RecordingResponder>();
  EXPECT_TRUE(router.handle_invoke(invocation(command, std::move(args), responder)));
  const auto answers = responder->answers();
  EXPECT_EQ(answers.size(), 1u) << command;
  return answers.empty() ? Answer(std::in_place_index<1>, "no answer") : answers.front();
}

TEST(MacFileAccess, AccessCommandsDoNothingAndPanelsRefuse) {
  const Answer null_result(std::in_place_index<0>, Json(nullptr));
  const Answer panel_only(std::in_place_index<1>,
                          "The macOS file panel is available only in the macOS app.");
  const std::vector<std::tuple<std::string, Json, Answer>> cases = {
      {"macos_file_access_remember_drop", {{"paths", Json::array()}}, null_result},
      {"macos_file_access_activate", {{"paths", {"/a", "/b"}}}, null_result},
      {"macos_file_access_activate", Json::object(),
       Answer(std::in_place_index<1>,
              "command macos_file_access_activate missing required key paths")},
      {"macos_file_access_pick_save", {{"defaultPath", nullptr}}, panel_only},
      {"macos_file_access_pick_save", {{"extensions", {"mp4"}}}, panel_only},
      {"macos_file_access_pick_open",
       {{"multiple", true}, {"directories", false}, {"extensions", nullptr}},
       panel_only},
      {"macos_file_access_pick_open",
       {{"directories", false}},
       Answer(std::in_place_index<1>,
              "command macos_file_access_pick_open missing required key multiple")},
  };
  for (const auto& [command, args, expected] : cases) {
    EXPECT_EQ(answer_of(command, args), expected) << command << " " << args.dump();
  }
}

TEST(LowerRenderPriority, RefusesAProcessThatIsNotAChild) {
  EXPECT_EQ(answer_of("lower_render_priority", {{"pid", 1}}),
            Answer(std::in_place_index<1>, "process 1 was not started by Lumenquill"));
}

}  // namespace
}  // namespace lq
