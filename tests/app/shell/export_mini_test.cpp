#include "shell/export_mini.h"

#include <gtest/gtest.h>

#include <vector>

namespace lq::shell {
namespace {

struct Case {
  int area_x, area_y, area_width, area_height;
  double scale;
  MiniPlacement expected;
};

TEST(ExportMini, SitsInTheBottomRightCornerOfTheWorkAreaAtItsScale) {
  const std::vector<Case> cases = {
      {0, 0, 1920, 1080, 1.0, {1604, 992, 300, 72}},
      // 150 %: 450 x 108 physical pixels, 24 from both edges.
      {0, 0, 2880, 1620, 1.5, {2406, 1488, 450, 108}},
      // A second monitor to the right, with a panel at its top.
      {1920, 40, 1280, 984, 1.0, {2884, 936, 300, 72}},
      // 125 %: each product is rounded on its own.
      {0, 0, 2400, 1350, 1.25, {2005, 1240, 375, 90}},
  };
  for (const auto& c : cases) {
    const MiniPlacement got =
        export_mini_placement(c.area_x, c.area_y, c.area_width, c.area_height, c.scale);
    EXPECT_EQ(got.x, c.expected.x) << c.scale;
    EXPECT_EQ(got.y, c.expected.y) << c.scale;
    EXPECT_EQ(got.width, c.expected.width) << c.scale;
    EXPECT_EQ(got.height, c.expected.height) << c.scale;
  }
}

}  // namespace
}  // namespace lq::shell
