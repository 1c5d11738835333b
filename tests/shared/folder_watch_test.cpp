// The folder watch over a real folder: a file renamed in from another thread ends a wait long
// before its time-out, an arrival before the wait is not lost, the names read without waiting are
// each arrival once, a folder that cannot be watched leaves a plain sleep and says why, and a
// watch whose folder goes away ends.
#include "os/folder_watch.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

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

TEST(FolderWatch, EachArrivalIsReadOnceByName) {
  using Names = std::vector<std::string>;
  test::TempDir dir;
  FolderWatch appears(dir.path(), Arrival::appears);
  FolderWatch written(dir.path(), Arrival::appears_or_written);
  ASSERT_TRUE(appears.watching());
  EXPECT_EQ(appears.error(), 0);
  EXPECT_EQ(appears.arrived_names(), Names{});

  std::ofstream(dir.path() / "staged") << "{}";
  fs::create_hard_link(dir.path() / "staged", dir.path() / "linked.json");
  arrive(dir.path(), "renamed.json");
  std::ofstream(dir.path() / "in-place.json") << "{}";
  EXPECT_EQ(appears.arrived_names(),
            (Names{"staged", "linked.json", "part.tmp", "renamed.json", "in-place.json"}));
  EXPECT_EQ(appears.arrived_names(), Names{}) << "an arrival is read only once";
  // Writing in place is also seen once the file is closed.
  EXPECT_EQ(written.arrived_names(),
            (Names{"staged", "staged", "linked.json", "part.tmp", "part.tmp", "renamed.json",
                   "in-place.json", "in-place.json"}));
}

TEST(FolderWatch, AWatchEndsWhenItsFolderGoesAway) {
  test::TempDir dir;
  fs::create_directory(dir.path() / "bridge");
  FolderWatch watch(dir.path() / "bridge");
  ASSERT_TRUE(watch.watching());
  fs::remove(dir.path() / "bridge");
  static_cast<void>(watch.arrived_names());
  EXPECT_FALSE(watch.watching());
  EXPECT_EQ(watch.descriptor(), -1);
}

TEST(FolderWatch, AFolderThatCannotBeWatchedWaitsTheWholeTimeout) {
  test::TempDir dir;
  FolderWatch watch(dir.path() / "missing");
  EXPECT_FALSE(watch.watching());
  EXPECT_EQ(watch.error(), ENOENT);
  EXPECT_EQ(watch.arrived_names(), std::vector<std::string>{});
  const auto started = Clock::now();
  watch.wait(50ms);
  EXPECT_GE(Clock::now() - started, 50ms);
}

}  // namespace
}  // namespace lq::os
