// The core's reaction to the life of its windows. The main window never closes on its own: a close
// request (its close button, the window manager, Alt+F4, the tray's Exit) is held and the main page
// is asked to save with "main-close-requested"; the page then calls "finish_main_window_close" and
// only that destroys the window. A page that does not listen (it failed to load) has nothing to
// save, and its window closes at once. When the main window gains or loses the focus, its
// hidden-to-tray flag follows. Once no window is left, the application exits.
#pragma once

#include <atomic>
#include <string_view>

#include "commands/command_dispatch.h"

namespace lq::shell {

class AppShell;
class AppWindow;
class SystemTray;

inline constexpr std::string_view kMainCloseRequestedEvent = "main-close-requested";
// The exit status of a shell that cannot go on (no thread, no page engine).
inline constexpr int kFatalExitCode = 101;

// Set by "approve_macos_quit"; read by nothing on this platform.
struct MacQuitApproval {
  std::atomic<bool> approved{false};
};

// Main thread; `main` is the window labelled "main".
void watch_main_window(AppShell& shell, SystemTray& tray, AppWindow& main);

// Shows and activates the window when its page has first finished loading (well or not), unless
// it is visible by then, in the page's own background colour (the window and its web view start
// in the saved colour, which the page's may differ from): the colour the page gave by then or
// soon after, else the one read from the page at its load; no call of the page is waited for on
// the way. A window left maximised is put in that state before, so it shows maximised.
void show_once_loaded(AppWindow& window);

// A request from outside to end (SIGTERM) closes the main window as its close button does, so
// the page saves first and the children go with the windows; a second request, or one while no
// main window is open, ends the application at once. Main thread.
void close_on_termination_request(AppShell& shell);

// "finish_main_window_close", "quit_application", "approve_macos_quit", "minimize_main_window",
// "set_minimize_to_tray", "get_minimize_to_tray", "tray_available" and "sync_native_language".
void register_window_commands(CommandRouter& router, AppShell& shell, SystemTray& tray,
                              MacQuitApproval& mac_quit);

}  // namespace lq::shell
