#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "facility_test_support.h"
#include "shell/child_process.h"

namespace lq::shell {
namespace {

using testing::Call;
using testing::RecordingChannel;
using testing::TempDir;

// True once no process of the group is left (the group id is the leader's pid).
bool group_gone(std::int64_t pgid) {
  return QTest::qWaitFor(
      [&] { return ::kill(-static_cast<pid_t>(pgid), 0) != 0 && errno == ESRCH; }, 10000);
}

const Json kLongRun = Json::array({"-hide_banner", "-f", "lavfi", "-i", "sine", "-f", "null", "-"});

class ProcessFacilityTest : public ::testing::Test {
 protected:
  // Spawns a sidecar for the label; the pid, or the test fails.
  std::int64_t spawn(const std::shared_ptr<RecordingChannel>& channel, const Json& args,
                     const std::string& label = "main",
                     const std::string& program = "binaries/ffmpeg") {
    const auto pid = Call(*process_, "spawn",
                          {{"program", program}, {"args", args}, {"onEvent", {{"__lqChannel", 1}}}},
                          label, channel)
                         .ok();
    EXPECT_TRUE(pid.is_number_integer()) << pid;
    return pid.is_number_integer() ? pid.get<std::int64_t>() : 0;
  }

  std::unique_ptr<Facility> process_ = make_process_facility();
};

TEST_F(ProcessFacilityTest, SidecarStreamsItsLinesThenItsExit) {
  auto channel = std::make_shared<RecordingChannel>();
  EXPECT_GT(spawn(channel, Json::array({"-version"})), 0);
  ASSERT_TRUE(channel->wait_for("terminated"));
  const auto lines = channel->payloads("stdout");
  ASSERT_FALSE(lines.empty());
  EXPECT_TRUE(lines.front().get<std::string>().starts_with("ffmpeg version")) << lines.front();
  for (const auto& line : lines) {
    EXPECT_EQ(line.get<std::string>().find('\n'), std::string::npos);
  }
  const auto messages = channel->messages();
  EXPECT_EQ(messages.back(),
            (Json{{"event", "terminated"}, {"payload", {{"code", 0}, {"signal", nullptr}}}}));
}

TEST_F(ProcessFacilityTest, FailingRunReportsItsStderrAndExitCodeInItsWorkingFolder) {
  TempDir dir;
  auto channel = std::make_shared<RecordingChannel>();
  Call(*process_, "spawn",
       {{"program", "binaries/ffprobe"},
        {"args", {"-hide_banner", "no-such-input.mp4"}},
        {"cwd", dir.path().string()},
        {"onEvent", {{"__lqChannel", 1}}}},
       "main", channel)
      .ok();
  ASSERT_TRUE(channel->wait_for("terminated"));
  const auto errors = channel->payloads("stderr");
  ASSERT_FALSE(errors.empty());
  EXPECT_NE(errors.back().get<std::string>().find("no-such-input.mp4"), std::string::npos);
  EXPECT_EQ(channel->payloads("terminated").front(), (Json{{"code", 1}, {"signal", nullptr}}));

  // The working folder is the one asked for: a relative output lands there.
  auto made = std::make_shared<RecordingChannel>();
  Call(*process_, "spawn",
       {{"program", "binaries/ffmpeg"},
        {"args", {"-hide_banner", "-f", "lavfi", "-i", "sine=d=0.1", "tone.wav"}},
        {"cwd", dir.path().string()},
        {"onEvent", {{"__lqChannel", 2}}}},
       "main", made)
      .ok();
  ASSERT_TRUE(made->wait_for("terminated"));
  EXPECT_TRUE(std::filesystem::exists(dir / "tone.wav"));
}

TEST_F(ProcessFacilityTest, OnlyTheTwoSidecarsMayBeStarted) {
  const std::vector<std::pair<std::string, std::string>> refused = {
      {"main", "/bin/sh"},
      {"main", "sh"},
      {"main", "ffmpeg"},
      {"main", "binaries/lumenquill-agent"},
      {"main", "binaries/../binaries/ffmpeg"},
      {"draw-overlay", "binaries/ffmpeg"},
  };
  for (const auto& [label, program] : refused) {
    auto channel = std::make_shared<RecordingChannel>();
    const auto error = Call(*process_, "spawn",
                            {{"program", program},
                             {"args", {"-c", "touch /tmp/lq-should-not-exist"}},
                             {"onEvent", {{"__lqChannel", 1}}}},
                            label, channel)
                           .error();
    EXPECT_NE(error.find("process.spawn not allowed"), std::string::npos)
        << program << ": " << error;
    EXPECT_TRUE(channel->messages().empty());
  }
  EXPECT_FALSE(std::filesystem::exists("/tmp/lq-should-not-exist"));
}

TEST_F(ProcessFacilityTest, KillEndsALongRunAndItsWholeGroup) {
  auto channel = std::make_shared<RecordingChannel>();
  const auto pid = spawn(channel, kLongRun, "recorder");
  ASSERT_TRUE(channel->wait_for("stderr"));  // it is running and talking
  // Its own group: the group id is the child's pid.
  EXPECT_EQ(::getpgid(static_cast<pid_t>(pid)), pid);

  // Another window can neither see nor kill it.
  EXPECT_NE(Call(*process_, "kill", {{"pid", pid}}, "main").error().find("no child process"),
            std::string::npos);
  EXPECT_FALSE(channel->wait_for("terminated", 200));

  Call(*process_, "kill", {{"pid", pid}}, "recorder").ok();
  ASSERT_TRUE(channel->wait_for("terminated"));
  EXPECT_EQ(channel->payloads("terminated").front(),
            (Json{{"code", nullptr}, {"signal", SIGKILL}}));
  EXPECT_TRUE(group_gone(pid));
  // Once it has ended its pid is no longer the window's.
  QTest::qWait(50);
  EXPECT_NE(Call(*process_, "kill", {{"pid", pid}}, "recorder").error().find("no child process"),
            std::string::npos);
}

TEST_F(ProcessFacilityTest, ClosingAWindowOrTheFacilityKillsItsChildren) {
  auto recorder_run = std::make_shared<RecordingChannel>();
  auto main_run = std::make_shared<RecordingChannel>();
  const auto recorder_pid = spawn(recorder_run, kLongRun, "recorder");
  const auto main_pid = spawn(main_run, kLongRun, "main");
  ASSERT_TRUE(recorder_run->wait_for("stderr"));

  process_->window_closed("recorder");
  EXPECT_TRUE(group_gone(recorder_pid));
  EXPECT_EQ(::kill(static_cast<pid_t>(main_pid), 0), 0) << "the main window's child was killed too";

  process_.reset();  // the application exits
  EXPECT_TRUE(group_gone(main_pid));
}

TEST_F(ProcessFacilityTest, OpenTakesAbsolutePathsAndScopedUrlsOnly) {
  for (const std::string target :
       {"relative/file.mp4", "javascript:alert(1)", "file:///etc/passwd", "smb://host/share"}) {
    const auto error = Call(*process_, "open", {{"path", target}}).error();
    EXPECT_NE(error.find("process.open not allowed"), std::string::npos) << target << ": " << error;
  }
}

// The runner itself, below the facility.
TEST(ChildProcess, KillReachesWhatTheChildStarted) {
  std::vector<std::string> lines;
  bool exited = false;
  ChildEvents events;
  events.on_stdout = [&](const std::string& line) { lines.push_back(line); };
  events.on_exit = [&](const ChildExit&) { exited = true; };
  ChildProcess child({"/bin/sh", {"-c", "sleep 60 & echo $!; wait"}, std::nullopt}, events);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !lines.empty(); }, 10000));
  const auto grandchild = std::stoll(lines.front());
  EXPECT_EQ(::getpgid(static_cast<pid_t>(grandchild)), child.pid());
  child.kill();
  ASSERT_TRUE(QTest::qWaitFor([&] { return exited; }, 10000));
  EXPECT_TRUE(group_gone(child.pid()));
}

TEST(ChildProcess, LinesEndAtEveryKindOfLineEndAndStayText) {
  std::vector<std::string> out;
  std::vector<std::string> err;
  std::optional<ChildExit> exit;
  ChildEvents events;
  events.on_stdout = [&](const std::string& line) { out.push_back(line); };
  events.on_stderr = [&](const std::string& line) { err.push_back(line); };
  events.on_exit = [&](const ChildExit& e) { exit = e; };
  ChildProcess child(
      {"/bin/sh",
       {"-c",
        R"(printf 'one\r\ntwo\nframe=1\rframe=2\r\n\nbad\377byte\nlast'; printf 'e1\ne2' >&2; exit 3)"},
       std::nullopt},
      events);
  ASSERT_TRUE(QTest::qWaitFor([&] { return exit.has_value(); }, 10000));
  EXPECT_EQ(out, (std::vector<std::string>{"one", "two", "frame=1", "frame=2", "", "bad\uFFFDbyte",
                                           "last"}));
  EXPECT_EQ(err, (std::vector<std::string>{"e1", "e2"}));
  EXPECT_EQ(exit->code, 3);
  EXPECT_FALSE(exit->signal.has_value());
}

TEST(ChildProcess, TheChildHoldsNoneOfThisProcessDescriptors) {
  // A descriptor held without close-on-exec, as the page engine holds some of its sockets.
  const int original = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(original, 0);
  const int held = ::dup2(original, 200);
  ::close(original);
  ASSERT_EQ(held, 200);
  std::vector<std::string> lines;
  bool exited = false;
  ChildEvents events;
  events.on_stdout = [&](const std::string& line) { lines.push_back(line); };
  events.on_exit = [&](const ChildExit&) { exited = true; };
  ChildProcess child(
      {"/bin/sh", {"-c", "[ -e /proc/$$/fd/200 ] && echo held || echo closed"}, std::nullopt},
      events);
  ASSERT_TRUE(QTest::qWaitFor([&] { return exited; }, 10000));
  ::close(held);
  EXPECT_EQ(lines, (std::vector<std::string>{"closed"}));
}

TEST(ChildProcess, AProgramThatCannotStartThrowsASentence) {
  try {
    ChildProcess child({"/no/such/program", {}, std::nullopt}, {});
    ADD_FAILURE() << "started";
  } catch (const ChildError& e) {
    EXPECT_NE(std::string(e.what()).find("failed to start /no/such/program"), std::string::npos)
        << e.what();
  }
}

TEST(ResolveSidecar, FindsTheTwoSidecarsAndNothingElse) {
  EXPECT_TRUE(resolve_sidecar("binaries/ffmpeg").has_value());
  EXPECT_EQ(resolve_sidecar("binaries/ffprobe")->filename(), "ffprobe");
  EXPECT_FALSE(resolve_sidecar("binaries/sh").has_value());
  EXPECT_FALSE(resolve_sidecar("ffmpeg").has_value());
}

}  // namespace
}  // namespace lq::shell
