// The script that hands the draw hint to its page: the keys in the page's order, the shortcut text
// kept a string whatever it holds, a number that is not finite written as null.
#include "shell/recorder_windows.h"

#include <gtest/gtest.h>

#include <limits>

namespace lq::shell {
namespace {

TEST(DrawHintScript, HandsTheHintOrNullToThePage) {
  EXPECT_EQ(draw_hint_script(std::nullopt),
            "window.__drawHint = null; window.dispatchEvent(new Event('draw-hint'));");
  EXPECT_EQ(draw_hint_script(DrawHint{.toggle = "Ctrl+D", .keep = false, .fade_seconds = 5}),
            "window.__drawHint = {\"toggle\":\"Ctrl+D\",\"keep\":false,\"fadeSeconds\":5.0}; "
            "window.dispatchEvent(new Event('draw-hint'));");
}

TEST(DrawHintScript, ShortcutTextCannotLeaveItsString) {
  const std::string script =
      draw_hint_script(DrawHint{.toggle = "\"}; alert(1); //\n", .keep = true, .fade_seconds = 1});
  EXPECT_NE(script.find(R"("toggle":"\"}; alert(1); //\n")"), std::string::npos) << script;
}

TEST(DrawHintScript, NumbersThatAreNotFiniteBecomeNull) {
  const std::string script = draw_hint_script(DrawHint{
      .toggle = "x", .keep = false, .fade_seconds = std::numeric_limits<double>::infinity()});
  EXPECT_NE(script.find("\"fadeSeconds\":null"), std::string::npos) << script;
}

}  // namespace
}  // namespace lq::shell
