// The recorder's shortcuts: the rules of a shortcut the pages send, and registration with an X
// server of the suite's own, where a combination another client already holds stays unregistered
// and a real key press reaches the recorder bar only while it is visible.
#include "recording/recorder_shortcuts.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "os/process.h"

namespace lq::recording {
namespace {

using namespace std::chrono_literals;

TEST(RecorderShortcutRules, WhatAShortcutMayBe) {
  struct Case {
    ShortcutDef def;
    bool accepted;
  };
  const std::vector<Case> cases = {
      {{.ctrl = true, .code = "KeyR"}, true},
      {{.alt = true, .code = "Digit7"}, true},
      {{.ctrl = true, .shift = true, .alt = true, .code = "Enter"}, true},
      {{.ctrl = true, .meta = true, .code = "KeyR"}, false},
      {{.shift = true, .code = "KeyR"}, false},
      {{.ctrl = true, .code = "keyR"}, false},
      {{.ctrl = true, .code = "KeyRR"}, false},
      {{.ctrl = true, .code = "Digit12"}, false},
      {{.ctrl = true, .code = "Numpad1"}, false},
      {{.ctrl = true, .code = "Space"}, false},
      {{.ctrl = true, .code = "F1"}, false},
      {{.ctrl = true, .code = ""}, false},
  };
  for (const auto& c : cases) {
    const auto combo = shortcut_from_def(c.def, "Draw");
    EXPECT_EQ(combo.ok(), c.accepted) << c.def.code;
    if (!combo) {
      EXPECT_EQ(combo.error(),
                "The Draw shortcut needs Ctrl or Alt plus a letter, digit or Enter.");
    }
  }
  // A small letter stands for its capital.
  EXPECT_EQ(shortcut_from_def({.alt = true, .code = "Keyq"}, "Record").value(),
            shortcut_from_def({.alt = true, .code = "KeyQ"}, "Record").value());
}

TEST(RecorderShortcutRules, TheFirstBrokenSlotAndEqualSlotsAreRefusedBeforeAnythingIsRegistered) {
  RecorderShortcuts shortcuts(ShortcutHost{});
  const ShortcutDef bad{.shift = true, .code = "KeyA"};
  EXPECT_EQ(shortcuts.set(bad, bad, {.ctrl = true, .code = "KeyC"}).error(),
            "The Record shortcut needs Ctrl or Alt plus a letter, digit or Enter.");
  EXPECT_EQ(shortcuts
                .set({.ctrl = true, .code = "KeyA"}, {.ctrl = true, .code = "KeyB"},
                     {.ctrl = true, .code = "Keya"})
                .error(),
            "Each recorder shortcut needs its own keys.");
}

class RecorderShortcutKeys : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    xvfb_ = new os::SupervisedChild(os::start_supervised_program(
        "/usr/bin/Xvfb", {"-displayfd", "1", "-screen", "0", "320x240x24", "-nolisten", "tcp"}));
    ASSERT_EQ(xvfb_->start_error, 0);
    std::string number;
    char c = 0;
    while (::read(xvfb_->output.get(), &c, 1) == 1 && c != '\n') number += c;
    ASSERT_FALSE(number.empty()) << "Xvfb gave no display";
    display_ = ":" + number;
    ::setenv("DISPLAY", display_.c_str(), 1);
  }
  static void TearDownTestSuite() {
    if (xvfb_ != nullptr && xvfb_->pid > 0) {
      os::kill_process_group(xvfb_->pid);
      os::reap_child(xvfb_->pid);
    }
    delete xvfb_;
    xvfb_ = nullptr;
  }

  // The recorder's shortcuts on a connection of their own, as one application holds them.
  struct Holder {
    std::mutex lock;
    std::condition_variable sent;
    std::vector<std::string> events;
    bool visible = true;
    std::shared_ptr<RecorderShortcuts> shortcuts;

    Holder() {
      auto target = std::make_shared<std::weak_ptr<RecorderShortcuts>>();
      auto keys =
          platform::GlobalKeys::connect([target](const platform::KeyCombo& combo, bool pressed) {
            if (const auto s = target->lock()) s->handle(combo, pressed);
          });
      EXPECT_TRUE(keys) << keys.error();
      ShortcutHost host;
      host.keys = std::move(keys).value();
      host.recorder_window_visible = [this] {
        const std::lock_guard guard(lock);
        return visible;
      };
      host.send_to_recorder = [this](std::string_view event) {
        const std::lock_guard guard(lock);
        events.emplace_back(event);
        sent.notify_all();
      };
      host.warn = [](std::string_view) {};
      shortcuts = std::make_shared<RecorderShortcuts>(std::move(host));
      *target = shortcuts;
    }
    bool wait_for_events(std::size_t count, std::chrono::milliseconds limit) {
      std::unique_lock guard(lock);
      return sent.wait_for(guard, limit, [&] { return events.size() >= count; });
    }
  };

  static void press(const std::string& keys) {
    const std::string command = "DISPLAY=" + display_ + " xdotool key " + keys;
    ASSERT_EQ(std::system(command.c_str()), 0);
  }

  static os::SupervisedChild* xvfb_;
  static std::string display_;
};

os::SupervisedChild* RecorderShortcutKeys::xvfb_ = nullptr;
std::string RecorderShortcutKeys::display_;

TEST_F(RecorderShortcutKeys, KeysAnotherProgramHoldsStayUnregistered) {
  Holder first;
  first.shortcuts->register_all();
  for (const auto slot :
       {RecorderShortcuts::kRecord, RecorderShortcuts::kDraw, RecorderShortcuts::kClear}) {
    EXPECT_TRUE(first.shortcuts->available(slot));
  }
  // A second program asks for the same three keys.
  Holder second;
  second.shortcuts->register_all();
  for (const auto slot :
       {RecorderShortcuts::kRecord, RecorderShortcuts::kDraw, RecorderShortcuts::kClear}) {
    EXPECT_FALSE(second.shortcuts->available(slot));
  }
  // New keys the first one holds: the command succeeds, and the slot keeps what it had.
  EXPECT_TRUE(second.shortcuts->set({.ctrl = true, .code = "KeyR"}, {.alt = true, .code = "KeyD"},
                                    {.ctrl = true, .shift = true, .alt = true, .code = "KeyC"}));
  EXPECT_TRUE(second.shortcuts->available(RecorderShortcuts::kRecord));
  EXPECT_TRUE(second.shortcuts->available(RecorderShortcuts::kDraw));
  EXPECT_FALSE(second.shortcuts->available(RecorderShortcuts::kClear));
  first.shortcuts->unregister_all();
  EXPECT_FALSE(first.shortcuts->available(RecorderShortcuts::kRecord));
}

TEST_F(RecorderShortcutKeys, APressReachesTheRecorderBarOnlyWhileItIsVisible) {
  Holder holder;
  ASSERT_TRUE(holder.shortcuts->set({.ctrl = true, .alt = true, .code = "KeyR"},
                                    {.ctrl = true, .alt = true, .code = "KeyD"},
                                    {.ctrl = true, .alt = true, .code = "Digit3"}));
  press("ctrl+alt+d");
  ASSERT_TRUE(holder.wait_for_events(1, 5s));
  // With NumLock on the combination still works.
  press("Num_Lock ctrl+alt+3 Num_Lock");
  ASSERT_TRUE(holder.wait_for_events(2, 5s));
  {
    const std::lock_guard guard(holder.lock);
    EXPECT_EQ(holder.events,
              (std::vector<std::string>{"recorder-draw-hotkey", "recorder-clear-hotkey"}));
    holder.visible = false;
  }
  press("ctrl+alt+r");
  EXPECT_FALSE(holder.wait_for_events(3, 500ms));
}

}  // namespace
}  // namespace lq::recording
