// The folder watch over a real folder: a file renamed in from another thread ends a wait long
// before its time-out, an arrival before the wait is not lost, and a folder that cannot be
// watched leaves a plain sleep.
#include "os/folder_watch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "temp_dir.h"

namespace lq::os {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Long enough that a wait which ends early can only have been woken.
constexpr auto kLongWait = 60s;

void arrive(const fs::path& folder, const char* name) {
  std::ofstream(folder / "part.tmp") << "{}";
  fs::rename(folder / "part.tmp", folder / name);
}

TEST(FolderWatch, AnArrivalEndsTheWaitAndOneBeforeItIsNotLost) {
  test::TempDir dir;
  FolderWatch watch(dir.path());
  ASSERT_TRUE(watch.watching());
  std::jthread writer([&] {
    std::this_thread::sleep_for(200ms);
    arrive(dir.path(), "result.json");
  });
  auto started = Clock::now();
  watch.wait(kLongWait);
  EXPECT_LT(Clock::now() - started, kLongWait / 2);
  writer.join();

  FolderWatch later(dir.path());
  arrive(dir.path(), "second.json");
  started = Clock::now();
  later.wait(kLongWait);
  EXPECT_LT(Clock::now() - started, kLongWait / 2) << "the arrival waited in the queue";
}

TEST(FolderWatch, AFolderThatCannotBeWatchedWaitsTheWholeTimeout) {
  test::TempDir dir;
  FolderWatch watch(dir.path() / "missing");
  EXPECT_FALSE(watch.watching());
  const auto started = Clock::now();
  watch.wait(50ms);
  EXPECT_GE(Clock::now() - started, 50ms);
}

}  // namespace
}  // namespace lq::os
