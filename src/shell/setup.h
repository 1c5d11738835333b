// The setup hook: runs once on the main thread when the event loop is ready and brings up what
// needs a live application, in order: logging, the folder of assistant session leases, the main
// window with its saved background colour (then focused), and full speed for the process.
// Only two failures end start-up: logging cannot be set up, or the main window cannot be built;
// every other failure is a warning.
#pragma once

#include <string_view>

namespace lq::shell {

class AppShell;
struct AppContext;

inline constexpr std::string_view kAgentSessionsFolder = "agent-sessions";

// Throws std::exception on the failures that end start-up.
void setup_app(AppShell& shell, const AppContext& context);

// A later launch of the program asked for the running one: restore, show and focus the main window.
void handle_second_instance(AppShell& shell);

}  // namespace lq::shell
