#include "os/process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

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

TEST(RunProgram, TheChildHoldsNoneOfThisProcessDescriptors) {
  // A descriptor held without close-on-exec, as some libraries hold their sockets (dup2 leaves the
  // flag off the copy).
  const int original = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(original, 0);
  const int held = ::dup2(original, 200);
  ::close(original);
  ASSERT_EQ(held, 200);
  const ProgramRun run =
      run_program("/bin/sh", {"-c", "[ -e /proc/$$/fd/200 ] && echo held || echo closed"}, 30s);
  ::close(held);
  EXPECT_TRUE(run.succeeded());
  EXPECT_EQ(run.out, "closed\n");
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

// Whether the process still runs: a zombie waiting for its parent's reaping has ended.
bool still_running(const std::string& pid) {
  std::ifstream stat("/proc/" + pid + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  const auto close = line.rfind(')');
  return close == std::string::npos || line.substr(close + 2, 1) != "Z";
}

// The ids a shell script wrote to `file`, one a line, once it has written `count` of them.
std::vector<std::string> ids_written(const std::filesystem::path& file, std::size_t count) {
  std::vector<std::string> ids;
  for (int i = 0; i < 1000 && ids.size() < count; ++i) {
    std::this_thread::sleep_for(10ms);
    std::ifstream in(file);
    ids.clear();
    for (std::string id; std::getline(in, id);) ids.push_back(id);
  }
  return ids;
}

bool ends_within(const std::string& pid, std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (still_running(pid)) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

TEST(RunProgram, AStopEndsTheWholeGroupAndReapsTheChild) {
  test::TempDir dir;
  const auto ids = dir.path() / "ids";
  // A background sleep in the shell's group and the shell itself, both far past the test's wait.
  // "started" is written before the ids appear, so the stop always comes after it.
  const std::string script = "sleep 60 & echo $! > '" + ids.string() + ".new'; echo $$ >> '" +
                             ids.string() + ".new'; echo started; mv '" + ids.string() + ".new' '" +
                             ids.string() + "'; wait";
  std::stop_source stop;
  std::vector<std::string> written;
  std::jthread stopper([&] {
    written = ids_written(ids, 2);
    stop.request_stop();
  });
  const auto started = std::chrono::steady_clock::now();
  const ProgramRun run = run_program("/bin/sh", {"-c", script}, 60s, stop.get_token());
  stopper.join();
  EXPECT_LT(std::chrono::steady_clock::now() - started, 20s);
  ASSERT_EQ(written.size(), 2u);
  EXPECT_TRUE(run.stopped);
  EXPECT_FALSE(run.timed_out);
  EXPECT_FALSE(run.exited);
  EXPECT_FALSE(run.succeeded());
  EXPECT_EQ(run.out, "started\n") << "the output up to the stop is kept";
  EXPECT_FALSE(still_running(written[1])) << "the shell was reaped";
  EXPECT_TRUE(ends_within(written[0], 5s)) << "the shell's own child was killed too";
}

TEST(RunProgram, AStopAskedBeforeTheStartStartsNothing) {
  test::TempDir dir;
  const auto marker = dir.path() / "ran";
  std::stop_source stop;
  stop.request_stop();
  const ProgramRun run =
      run_program("/bin/sh", {"-c", "touch '" + marker.string() + "'"}, 30s, stop.get_token());
  EXPECT_TRUE(run.stopped);
  EXPECT_FALSE(run.succeeded());
  EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST(RunProgram, AStopThatNeverComesLeavesTheRunAsItWas) {
  std::stop_source stop;
  const ProgramRun run =
      run_program("/bin/sh", {"-c", "echo out; echo err >&2; exit 5"}, 30s, stop.get_token());
  EXPECT_FALSE(run.stopped);
  EXPECT_TRUE(run.exited);
  EXPECT_EQ(run.exit_code, 5);
  EXPECT_EQ(run.out, "out\n");
  EXPECT_EQ(run.err, "err\n");
}

// A program may close both outputs and go on: the limit and the stop still reach it, and one that
// exits afterwards still reports its code.
TEST(RunProgram, AProgramThatClosesItsOutputsIsStillBounded) {
  test::TempDir dir;
  const auto closed = dir.path() / "closed";
  const std::vector<std::string> lingering{
      "-c", "exec >&- 2>&-; echo $$ > '" + closed.string() + "'; sleep 60"};
  const auto started = std::chrono::steady_clock::now();
  const ProgramRun overran = run_program("/bin/sh", lingering, 300ms);
  EXPECT_TRUE(overran.timed_out);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 20s);

  std::filesystem::remove(closed);
  std::stop_source stop;
  std::jthread stopper([&] {
    ids_written(closed, 1);
    stop.request_stop();
  });
  const ProgramRun stopped = run_program("/bin/sh", lingering, 60s, stop.get_token());
  EXPECT_TRUE(stopped.stopped);
  EXPECT_FALSE(stopped.timed_out);

  const ProgramRun late_exit =
      run_program("/bin/sh", {"-c", "echo early; exec >&- 2>&-; sleep 0.2; exit 4"}, 30s);
  EXPECT_TRUE(late_exit.exited);
  EXPECT_EQ(late_exit.exit_code, 4);
  EXPECT_EQ(late_exit.out, "early\n");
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
