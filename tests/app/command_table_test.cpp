#include "lib/command_table.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <cstdio>
#include <string>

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
  CommandRouter router(nullptr);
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

}  // namespace
}  // namespace lq
