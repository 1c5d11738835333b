// The recorder windows' geometry: the bar's home place and resizes at several scales and work
// areas, the fence after a drag, the centred countdown and settings
// card, the draw hint over the overlay, and the display handles the pages send (one rule for every
// command that names a display).
#include "recording/window_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "recording/capture_sources.h"

namespace lq::recording {
namespace {

DisplayGeometry display(PixelRect bounds, PixelRect work_area, double scale = 1.0) {
  return {.bounds = bounds, .work_area = work_area, .scale = scale};
}

TEST(WindowGeometry, ScalingRoundsHalvesAwayFromZeroAndSaturates) {
  EXPECT_EQ(scaled(956, 1.5), 1434);
  EXPECT_EQ(scaled(0.5, 1), 1);
  EXPECT_EQ(scaled(-0.5, 1), -1);
  EXPECT_EQ(scaled_truncated(155, 1.5), 232);
  EXPECT_EQ(scaled_truncated(-1.9, 1), -1);
  EXPECT_EQ(scaled(1e12, 1), std::numeric_limits<int>::max());
  EXPECT_EQ(scaled(-1e12, 1), std::numeric_limits<int>::min());
  EXPECT_EQ(scaled(std::nan(""), 1), 0);
}

TEST(WindowGeometry, NewBarSitsAtItsHomePlace) {
  struct Case {
    std::string name;
    DisplayGeometry display;
    PixelRect bar;
  };
  const std::vector<Case> cases = {
      {"full HD with a 48-pixel panel below",
       display({0, 0, 1920, 1080}, {0, 0, 1920, 1032}),
       {327, 67, 956, 136}},
      {"the same work area at scale 1.5",
       display({0, 0, 1920, 1080}, {0, 0, 1920, 1032}, 1.5),
       {11, 100, 1434, 204}},
      {"a work area narrower than the bar",
       display({0, 0, 800, 600}, {0, 0, 800, 600}),
       {0, 67, 800, 136}},
      {"a 1280 x 720 display", display({0, 0, 1280, 720}, {0, 0, 1280, 720}), {7, 67, 956, 136}},
      {"a work area lower than the bar",
       display({0, 0, 1280, 100}, {0, 0, 1280, 100}),
       {7, 0, 956, 100}},
      {"a second display left of the first",
       display({-1920, 0, 1920, 1080}, {-1920, 24, 1920, 1056}),
       {-1593, 91, 956, 136}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(recorder_bar_home(c.display), c.bar) << c.name;
  }
}

TEST(WindowGeometry, BarOfATakeWithTheCameraPictureHoldsA16By9Picture) {
  struct Case {
    std::string name;
    std::optional<DisplayGeometry> display;
    LogicalSize size;
  };
  const std::vector<Case> cases = {
      {"no display", std::nullopt, {956, 611}},
      {"full HD: the home width", display({0, 0, 1920, 1080}, {0, 0, 1920, 1032}), {956, 611}},
      // (600 - 100) x 16 / 9 + 48 = 936.9: the picture's height sets the width.
      {"a low work area", display({0, 0, 1920, 600}, {0, 0, 1920, 600}), {936, 600}},
      {"a work area narrower than the bar",
       display({0, 0, 800, 900}, {0, 0, 800, 900}),
       {800, 523}},
      {"the same low work area at scale 2",
       display({0, 0, 3840, 1200}, {0, 0, 3840, 1200}, 2.0),
       {936, 600}},
      {"no room for a picture", display({0, 0, 1920, 80}, {0, 0, 1920, 80}), {48, 100}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(recorder_bar_with_camera(c.display), c.size) << c.name;
  }
}

TEST(WindowGeometry, ResizedBarIsLimitedByTheWorkAreaAndKeptOnTheDisplay) {
  struct Case {
    std::string name;
    DisplayGeometry display;
    int x, y;
    LogicalSize size;
    PixelRect bar;
  };
  const std::vector<Case> cases = {
      {"tall bar on a 700-pixel work area keeps its height",
       display({0, 0, 1280, 720}, {0, 0, 1280, 700}),
       7,
       67,
       {956, 611},
       {7, 67, 956, 611}},
      {"tall bar on a 500-pixel work area is cut to it",
       display({0, 0, 1280, 520}, {0, 0, 1280, 500}),
       7,
       67,
       {956, 611},
       {7, 20, 956, 500}},
      {"a bar dragged past the right edge comes back",
       display({0, 0, 1280, 720}, {0, 0, 1280, 720}),
       900,
       10,
       {956, 136},
       {324, 10, 956, 136}},
      {"the position may lie over the panel",
       display({0, 0, 1920, 1080}, {0, 0, 1920, 1032}),
       100,
       1000,
       {956, 136},
       {100, 944, 956, 136}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(recorder_bar_resized(c.display, c.x, c.y, c.size), c.bar) << c.name;
  }
}

TEST(WindowGeometry, FittedBarIsNotLimitedByTheWorkArea) {
  const auto d = display({100, 0, 800, 600}, {100, 0, 800, 560});
  EXPECT_EQ(recorder_bar_fitted(d, 150, 30, {956, 700}), (PixelRect{100, 0, 956, 700}));
  EXPECT_EQ(recorder_bar_fitted(d, 150, 30, {400, 100}), (PixelRect{150, 30, 400, 100}));
  EXPECT_EQ(
      recorder_bar_fitted(display({0, 0, 1920, 1080}, {0, 0, 1920, 1080}, 2), 0, 0, {956, 136}),
      (PixelRect{0, 0, 1912, 272}));
}

TEST(WindowGeometry, FenceAfterADragPutsTheWindowWhollyOnItsDisplay) {
  const PixelRect screen{0, 0, 1280, 720};
  EXPECT_EQ(fenced_to_display({1000, 50, 956, 136}, screen), (PixelRect{324, 50, 956, 136}));
  EXPECT_EQ(fenced_to_display({-40, -10, 956, 136}, screen), (PixelRect{0, 0, 956, 136}));
  EXPECT_EQ(fenced_to_display({10, 10, 2000, 900}, screen), (PixelRect{0, 0, 1280, 720}));
  EXPECT_EQ(fenced_to_display({10, 10, 100, 100}, screen), (PixelRect{10, 10, 100, 100}));
}

TEST(WindowGeometry, CountdownIsCentredInTheWorkArea) {
  EXPECT_EQ(centred_in_work_area(display({0, 0, 1920, 1080}, {0, 0, 1920, 1080}), kCountdownSize),
            (PixelRect{800, 460, 320, 160}));
  EXPECT_EQ(
      centred_in_work_area(display({0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 1.5), kCountdownSize),
      (PixelRect{720, 400, 480, 240}));
  // An odd remainder and a work area left of zero halve toward zero.
  EXPECT_EQ(
      centred_in_work_area(display({-1281, 0, 1281, 720}, {-1281, 0, 1281, 720}), kCountdownSize),
      (PixelRect{-801, 280, 320, 160}));
}

TEST(WindowGeometry, SettingsCardIsCentredAtItsShareOfTheWorkArea) {
  struct Case {
    PixelRect area;
    double scale;
    PixelRect card;
  };
  const std::vector<Case> cases = {
      {{0, 0, 1920, 1040}, 1, {312, 117, 1296, 806}},
      {{0, 0, 1280, 680}, 1, {205, 73, 869, 533}},
      {{0, 0, 800, 560}, 1, {8, 59, 784, 442}},
      {{0, 0, 2560, 1392}, 1.5, {414, 155, 1731, 1082}},
      {{0, 0, 860, 600}, 1, {8, 64, 844, 472}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(recorder_settings_bounds(display(c.area, c.area, c.scale)), c.card)
        << c.area.width << "x" << c.area.height << " at " << c.scale;
  }
}

TEST(WindowGeometry, DrawHintHangsFromTheOverlaysTopCentre) {
  EXPECT_EQ(draw_hint_bounds({0, 0, 1920, 1080}, 1.5), (PixelRect{480, 0, 960, 192}));
  EXPECT_EQ(draw_hint_bounds({1920, 0, 1280, 720}, 1), (PixelRect{2240, 0, 640, 128}));
  EXPECT_EQ(draw_hint_bounds({0, 10, 500, 400}, 1), (PixelRect{-70, 10, 640, 128}));
}

// One rule for every command that names a display (the indicator, the drawing overlay, the camera
// card): an optional "+" and decimal digits that fit 64 bits unsigned, other than 0.
TEST(WindowGeometry, DisplayHandlesAreDecimalWithAnOptionalPlus) {
  const std::vector<std::pair<std::string, std::optional<std::uint64_t>>> cases = {
      {"65537", 65537},
      {"+65537", 65537},
      {"007", 7},
      {"9223372036854775808", 9223372036854775808ULL},
      {"18446744073709551615", 18446744073709551615ULL},
      {"18446744073709551616", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"0", std::nullopt},
      {"+0", std::nullopt},
      {"00", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"-", std::nullopt},
      {"-5", std::nullopt},
      {"-0", std::nullopt},
      {"++5", std::nullopt},
      {"12a", std::nullopt},
      {" 12", std::nullopt},
      {"12 ", std::nullopt},
      {"0x10", std::nullopt},
  };
  for (const auto& [text, handle] : cases) {
    EXPECT_EQ(parse_display_handle(text), handle) << '"' << text << '"';
  }
}

// Whatever handle the display list gives a display, its "hmonitor" text reads back as that handle.
TEST(WindowGeometry, EveryListedDisplayHandleReadsBack) {
  for (const std::uint64_t handle :
       {std::uint64_t{1}, std::uint64_t{0x1e00001}, std::uint64_t{0xffffffff},
        std::uint64_t{0x8000000000000000}, std::numeric_limits<std::uint64_t>::max()}) {
    platform::DisplayInfo display;
    display.handle = handle;
    const auto text = display_entry(display).at("hmonitor").get<std::string>();
    EXPECT_EQ(parse_display_handle(text), handle) << text;
  }
}

}  // namespace
}  // namespace lq::recording
