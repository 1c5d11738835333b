#include "platform/child_priority.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "outcome.h"

extern char** environ;

namespace lq {
namespace {

// A real child process, ended and reaped when the test is done.
class Child {
 public:
  explicit Child(std::vector<std::string> argv) {
    std::vector<char*> raw;
    for (auto& arg : argv) raw.push_back(arg.data());
    raw.push_back(nullptr);
    if (posix_spawnp(&pid_, raw[0], nullptr, nullptr, raw.data(), environ) != 0) pid_ = -1;
  }
  ~Child() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t pid() const { return pid_; }
  // Waits for the child to end and reaps it; its id, which no longer names it.
  pid_t reap() {
    const pid_t gone = pid_;
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
    return gone;
  }

 private:
  pid_t pid_ = -1;
};

int nice_of(pid_t pid) {
  errno = 0;
  return getpriority(PRIO_PROCESS, static_cast<id_t>(pid));
}

std::string refusal(std::uint32_t pid) {
  return "process " + std::to_string(pid) + " was not started by Lumenquill";
}

TEST(LowerChildPriority, LowersASpawnedChildAndAgain) {
  Child child({"sleep", "30"});
  ASSERT_GT(child.pid(), 0);
  ASSERT_LT(nice_of(child.pid()), kBelowNormalNice);
  EXPECT_EQ(test::error_of(lower_child_priority(static_cast<std::uint32_t>(child.pid()))),
            std::nullopt);
  EXPECT_EQ(nice_of(child.pid()), kBelowNormalNice);
  EXPECT_EQ(test::error_of(lower_child_priority(static_cast<std::uint32_t>(child.pid()))),
            std::nullopt);
  EXPECT_EQ(nice_of(child.pid()), kBelowNormalNice);
}

TEST(LowerChildPriority, AChildAlreadyLowerKeepsItsPriority) {
  Child child({"nice", "-n", "15", "sleep", "30"});
  ASSERT_GT(child.pid(), 0);
  // nice execs sleep in the same process once it has set the value.
  for (int i = 0; i < 200 && nice_of(child.pid()) != 15 + nice_of(0); ++i) usleep(10'000);
  const int before = nice_of(child.pid());
  ASSERT_GT(before, kBelowNormalNice);
  EXPECT_EQ(test::error_of(lower_child_priority(static_cast<std::uint32_t>(child.pid()))),
            std::nullopt);
  EXPECT_EQ(nice_of(child.pid()), before);
}

TEST(LowerChildPriority, RefusesWhatIsNotADirectChild) {
  const auto own = static_cast<std::uint32_t>(getpid());
  const auto parent = static_cast<std::uint32_t>(getppid());
  const int own_nice = nice_of(0);

  // The shell prints its background child's id: a grandchild of this test.
  FILE* pipe = popen("sh -c 'sleep 30 & echo $!; wait'", "r");
  ASSERT_NE(pipe, nullptr);
  int grandchild = -1;
  ASSERT_EQ(std::fscanf(pipe, "%d", &grandchild), 1);

  Child ended({"true"});
  ASSERT_GT(ended.pid(), 0);
  const pid_t ended_pid = ended.reap();

  const std::vector<std::uint32_t> refused = {0,
                                              own,
                                              parent,
                                              1,
                                              static_cast<std::uint32_t>(grandchild),
                                              static_cast<std::uint32_t>(ended_pid),
                                              4'294'967'295u};
  for (const auto pid : refused)
    EXPECT_EQ(test::error_of(lower_child_priority(pid)), refusal(pid)) << pid;
  EXPECT_EQ(nice_of(0), own_nice);
  EXPECT_LT(nice_of(grandchild), kBelowNormalNice);

  kill(grandchild, SIGKILL);
  pclose(pipe);
}

}  // namespace
}  // namespace lq
