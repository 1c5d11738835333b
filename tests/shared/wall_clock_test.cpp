#include "wall_clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>

namespace lq {
namespace {

TEST(NowUnixMs, IsTheWallClockInMilliseconds) {
  const auto before = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
  const auto now = now_unix_ms();
  EXPECT_GE(now, static_cast<std::uint64_t>(before));
  EXPECT_LT(now, static_cast<std::uint64_t>(before) + 1000);
}

}  // namespace
}  // namespace lq
