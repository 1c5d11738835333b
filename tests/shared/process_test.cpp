#include "os/process.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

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
