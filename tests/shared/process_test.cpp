#include "os/process.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "os/files.h"
#include "temp_dir.h"

namespace lq::os {
namespace {

using namespace std::chrono_literals;

TEST(RunProgram, CapturesBothOutputsAndTheExitCode) {
  // More than a pipe holds on each side, so a runner that read one pipe to its end first would
  // stall the program.
  const ProgramRun run = run_program(
      "/bin/sh", {"-c", "head -c 200000 /dev/zero; head -c 100000 /dev/zero >&2; exit 3"}, 30s);
  EXPECT_EQ(run.start_error, 0);
  EXPECT_FALSE(run.timed_out);
  EXPECT_TRUE(run.exited);
  EXPECT_EQ(run.exit_code, 3);
  EXPECT_FALSE(run.succeeded());
  EXPECT_EQ(run.out.size(), 200000u);
  EXPECT_EQ(run.err.size(), 100000u);

  const ProgramRun ok = run_program("/bin/sh", {"-c", "read line; echo \"[$line]\""}, 30s);
  EXPECT_TRUE(ok.succeeded());
  EXPECT_EQ(ok.out, "[]\n");  // the input is empty
}

TEST(RunProgram, AnOverrunStopsTheWholeGroup) {
  test::TempDir dir;
  const auto marker = dir.path() / "late";
  const auto started = std::chrono::steady_clock::now();
  // The grandchild would write the marker after the limit; killing only the shell would leave it.
  const ProgramRun run = run_program(
      "/bin/sh", {"-c", "(sleep 2; touch '" + marker.string() + "') & sleep 30"}, 300ms);
  EXPECT_TRUE(run.timed_out);
  EXPECT_FALSE(run.succeeded());
  EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
  std::this_thread::sleep_for(2500ms);
  EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST(RunProgram, AProgramThatCannotStart) {
  test::TempDir dir;
  const ProgramRun run = run_program(dir.path() / "missing", {}, 1s);
  EXPECT_EQ(run.start_error, ENOENT);
  EXPECT_FALSE(run.succeeded());
  EXPECT_FALSE(is_executable(dir.path() / "missing"));
  EXPECT_TRUE(is_executable("/bin/sh"));
}

}  // namespace
}  // namespace lq::os

namespace lq::os {
namespace {

TEST(PipedProgram, TalksOverBothPipesAndEndsWhenKilled) {
  PipedChild child = start_piped_program("/bin/cat", {});
  ASSERT_EQ(child.start_error, 0);
  ASSERT_EQ(write_to_pipe(child.input.get(), "echo me\n"), 0);
  char buffer[16] = {};
  const auto read = read_some(child.output.get(), buffer, sizeof buffer);
  EXPECT_EQ(std::string(buffer, read.bytes), "echo me\n");
  EXPECT_FALSE(child_has_ended(child.pid));
  EXPECT_EQ(kill_process(child.pid), 0);
  for (int i = 0; i < 200 && !child_has_ended(child.pid); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(kill_process(child.pid), ESRCH) << "the ended child was reaped";
}

TEST(PipedProgram, WritingToAChildThatIsGoneIsAnErrorNotTheEndOfThisProcess) {
  PipedChild child = start_piped_program("/bin/true", {});
  ASSERT_EQ(child.start_error, 0);
  child.output.close();
  while (!child_has_ended(child.pid)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(write_to_pipe(child.input.get(), std::string(70000, 'x')), EPIPE);
  EXPECT_EQ(start_piped_program("/nonexistent/program", {}).start_error, ENOENT);
}

}  // namespace
}  // namespace lq::os
