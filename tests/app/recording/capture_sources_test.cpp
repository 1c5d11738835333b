// The display list from a real X server of the suite's own, the entries the pages receive, and the
// access answers of a build without a package identity.
#include "recording/capture_sources.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "os/process.h"

namespace lq::recording {
namespace {

using nlohmann::json;

TEST(CaptureSources, DisplayOfTheSuitesOwnXServer) {
  auto xvfb = os::start_supervised_program(
      "/usr/bin/Xvfb", {"-displayfd", "1", "-screen", "0", "800x600x24", "-nolisten", "tcp"});
  ASSERT_EQ(xvfb.start_error, 0);
  std::string number;
  char c = 0;
  while (::read(xvfb.output.get(), &c, 1) == 1 && c != '\n') number += c;
  ASSERT_FALSE(number.empty()) << "Xvfb gave no display";
  const char* before = ::getenv("DISPLAY");
  const std::string kept = before == nullptr ? "" : before;
  ::setenv("DISPLAY", (":" + number).c_str(), 1);
  const auto displays = platform::enumerate_displays();
  if (kept.empty()) {
    ::unsetenv("DISPLAY");
  } else {
    ::setenv("DISPLAY", kept.c_str(), 1);
  }
  os::kill_process_group(xvfb.pid);
  os::reap_child(xvfb.pid);

  ASSERT_EQ(displays.size(), 1U);
  const auto& display = displays.front();
  EXPECT_NE(display.handle, 0U);
  EXPECT_EQ(display.width, 800U);
  EXPECT_EQ(display.height, 600U);
  EXPECT_EQ(display.x, 0);
  EXPECT_EQ(display.y, 0);
  EXPECT_TRUE(display.primary);
  EXPECT_EQ(display.number, 1U);
  EXPECT_EQ(display.output, 0U);
  EXPECT_EQ(display.rotation, 0U);
  EXPECT_EQ(display.x11, ":" + number + ".0");
}

TEST(CaptureSources, NoXServerGivesNoDisplays) {
  const char* before = ::getenv("DISPLAY");
  const std::string kept = before == nullptr ? "" : before;
  ::setenv("DISPLAY", ":65000", 1);
  EXPECT_TRUE(platform::enumerate_displays().empty());
  if (kept.empty()) {
    ::unsetenv("DISPLAY");
  } else {
    ::setenv("DISPLAY", kept.c_str(), 1);
  }
}

TEST(CaptureSources, LocalDisplayNames) {
  const struct {
    const char* name;
    int screen;
    const char* expected;
  } cases[] = {
      {":0", 0, ":0.0"},         {":99", 1, ":99.1"}, {":12.2", 0, ":12.2"}, {"unix:3", 0, ":3.0"},
      {"host:10.0", 0, ":10.0"}, {"", 0, ""},         {"nonsense", 0, ""},   {":x", 0, ""},
  };
  for (const auto& each : cases) {
    EXPECT_EQ(platform::local_display_name(each.name, each.screen), each.expected) << each.name;
  }
}

TEST(CaptureSources, DisplayEntryCarriesTheCaptureFacts) {
  const platform::DisplayInfo display{.handle = 18446744073709551615ULL,
                                      .vendor_id = 32902,
                                      .adapter = 0,
                                      .output = 1,
                                      .rotation = 0,
                                      .number = 2,
                                      .width = 2560,
                                      .height = 1440,
                                      .refresh_hz = 144,
                                      .x = -2560,
                                      .y = 0,
                                      .primary = false,
                                      .x11 = ":0.0"};
  const json expected = {{"vendorId", 32902},
                         {"hmonitor", "18446744073709551615"},
                         {"adapter", 0},
                         {"output", 1},
                         {"rotation", 0},
                         {"name", "Display 2"},
                         {"fallbackName", {{"kind", "display"}, {"number", 2}}},
                         {"width", 2560},
                         {"height", 1440},
                         {"refreshHz", 144},
                         {"x", -2560},
                         {"y", 0},
                         {"primary", false},
                         {"x11", ":0.0"}};
  EXPECT_EQ(display_entry(display), expected);
  EXPECT_EQ(display_list({}), json::array());
}

TEST(CaptureSources, AccessOfABuildWithoutPackageIdentity) {
  EXPECT_EQ(recording_access(false, false), json({{"microphone", nullptr}, {"camera", nullptr}}));
  EXPECT_EQ(recording_access(true, false),
            json({{"microphone", "unmanaged"}, {"camera", nullptr}}));
  EXPECT_EQ(recording_access(true, true),
            json({{"microphone", "unmanaged"}, {"camera", "unmanaged"}}));
}

}  // namespace
}  // namespace lq::recording
