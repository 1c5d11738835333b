#include "usage_stats/usage_lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>

#include "usage_stats/usage_error.h"
#include "usage_test_support.h"

namespace lq::usage {
namespace {

// The lock holder program as a child process: it takes the lock, says "locked" and holds the lock
// until its standard input is closed.
class LockHolder {
 public:
  explicit LockHolder(const std::filesystem::path& outbox) {
    int in[2];
    int out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) std::abort();
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(in[0], 0);
      ::dup2(out[1], 1);
      ::execl(LQ_USAGE_LOCK_HOLDER, LQ_USAGE_LOCK_HOLDER, outbox.c_str(), nullptr);
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    stdin_ = in[1];
    stdout_ = out[0];
  }
  ~LockHolder() {
    release();
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
    ::close(stdout_);
  }
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;

  // Whether the holder said "locked" within the time.
  bool locked_within(std::chrono::milliseconds timeout) {
    pollfd wanted{.fd = stdout_, .events = POLLIN, .revents = 0};
    if (::poll(&wanted, 1, static_cast<int>(timeout.count())) != 1) return false;
    char text[16] = {};
    const auto n = ::read(stdout_, text, sizeof text - 1);
    return n > 0 && std::string(text, static_cast<std::size_t>(n)) == "locked\n";
  }
  void release() {
    if (stdin_ >= 0) ::close(stdin_);
    stdin_ = -1;
  }
  int exit_code() {
    release();
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  int stdin_ = -1;
  int stdout_ = -1;
};

class UsageLockTest : public test::UsageTest {
 protected:
  std::filesystem::path outbox() const { return file("usage-outbox.json"); }
};

TEST_F(UsageLockTest, FirstLockCreatesTheFolderAndAnEmptyLockFile) {
  const auto nested = data() / "a" / "b" / "usage-outbox.json";
  { const auto lock = acquire_usage_lock(nested); }
  const auto lock_file = data() / "a" / "b" / kLockFile;
  EXPECT_TRUE(std::filesystem::is_regular_file(lock_file));
  EXPECT_EQ(std::filesystem::file_size(lock_file), 0u);
  EXPECT_FALSE(std::filesystem::exists(nested));
}

TEST_F(UsageLockTest, ALockFileWithContentIsNotTruncated) {
  write(file("usage-outbox.lock"), "left over");
  { const auto lock = acquire_usage_lock(outbox()); }
  EXPECT_EQ(read(file("usage-outbox.lock")), "left over");
}

TEST_F(UsageLockTest, APathWithoutAFolderIsRefused) {
  for (const char* path : {"usage-outbox.json", "/", ""}) {
    try {
      const auto lock = acquire_usage_lock(path);
      ADD_FAILURE() << "locked " << path;
    } catch (const UsageError& error) {
      EXPECT_STREQ(error.what(), "Missing usage directory") << path;
    }
  }
  EXPECT_FALSE(std::filesystem::exists("usage-outbox.lock"));
}

TEST_F(UsageLockTest, AnUncreatableFolderGivesTheSystemsText) {
  write(file("blocker"), "a file where the folder would go");
  try {
    const auto lock = acquire_usage_lock(file("blocker") / "usage-outbox.json");
    FAIL() << "locked below a file";
  } catch (const UsageError& error) {
    EXPECT_TRUE(std::string(error.what()).ends_with("(os error 17)") ||
                std::string(error.what()).ends_with("(os error 20)"))
        << error.what();
  }
}

TEST_F(UsageLockTest, TwoThreadsTakeTurns) {
  std::promise<void> held;
  std::promise<void> release;
  std::thread first([&] {
    const auto lock = acquire_usage_lock(outbox());
    held.set_value();
    release.get_future().wait();
  });
  held.get_future().wait();
  std::atomic<bool> second_has_it{false};
  std::thread second([&] {
    const auto lock = acquire_usage_lock(outbox());
    second_has_it = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(second_has_it);
  release.set_value();
  first.join();
  second.join();
  EXPECT_TRUE(second_has_it);
}

TEST_F(UsageLockTest, TwoProcessesSerialiseOnTheLockFile) {
  // Another process holds it: this one waits until that process lets go.
  {
    LockHolder holder(outbox());
    ASSERT_TRUE(holder.locked_within(std::chrono::seconds(10)));
    std::atomic<bool> have_it{false};
    std::thread waiter([&] {
      const auto lock = acquire_usage_lock(outbox());
      have_it = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(have_it);
    holder.release();
    waiter.join();
    EXPECT_TRUE(have_it);
    EXPECT_EQ(holder.exit_code(), 0);
  }
  // This process holds it: the other one waits.
  std::optional<UsageLock> lock(acquire_usage_lock(outbox()));
  LockHolder holder(outbox());
  EXPECT_FALSE(holder.locked_within(std::chrono::milliseconds(300)));
  lock.reset();
  EXPECT_TRUE(holder.locked_within(std::chrono::seconds(10)));
  EXPECT_EQ(holder.exit_code(), 0);
}

TEST_F(UsageLockTest, AHolderUnwoundByAFaultBreaksTheLockForTheProcess) {
  // In a child process of its own: a broken lock stays broken for the rest of the process.
  const auto path = outbox();
  EXPECT_EXIT(
      {
        try {
          with_usage_lock(path, [] { throw std::runtime_error("fault while holding the lock"); });
        } catch (const std::runtime_error&) {
        }
        try {
          const auto again = acquire_usage_lock(path);
        } catch (const UsageError& error) {
          std::_Exit(std::string(error.what()) == "Usage lock unavailable" ? 3 : 4);
        }
        std::_Exit(5);
      },
      ::testing::ExitedWithCode(3), "");
  // A holder's own error is no fault: the lock works on.
  try {
    with_usage_lock(path, [] { throw UsageError("Usage outbox exceeds local limit"); });
    FAIL() << "the holder's error must pass on";
  } catch (const UsageError& error) {
    EXPECT_STREQ(error.what(), "Usage outbox exceeds local limit");
  }
  EXPECT_EQ(with_usage_lock(path, [] { return 7; }), 7);
}

}  // namespace
}  // namespace lq::usage
