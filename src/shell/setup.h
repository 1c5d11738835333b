// The setup hook: runs once on the main thread when the event loop is ready and brings up what
// needs a live application, in order: logging, the folder of assistant session leases, the watch
// on the bridge folder that wakes the pages' bridge loops when a request arrives, the language of
// the core's own texts, the main window with its saved background colour (then focused, and
// watched for close requests), the install of the tool server (on a thread of its own, once the
// first screen is up), full speed for the process, and the tray icon when minimise-to-tray is
// stored as on.
// Only two failures end start-up: logging cannot be set up, or the main window cannot be built;
// every other failure is a warning.
#pragma once

#include <string_view>

namespace lq::shell {

class AppShell;
class SystemTray;
struct AppContext;

// Throws std::exception on the failures that end start-up.
void setup_app(AppShell& shell, SystemTray& tray, const AppContext& context);

}  // namespace lq::shell
