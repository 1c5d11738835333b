#include "shell/setup.h"

#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <chrono>
#include <filesystem>
#include <optional>
#include <thread>

#include "assistant/tool_server_install.h"
#include "contract/data_folder.h"
#include "localization/native_localization.h"
#include "platform/app_paths.h"
#include "platform/languages.h"
#include "platform/power.h"
#include "settings/window_settings.h"
#include "shell/app_context.h"
#include "shell/app_shell.h"
#include "shell/app_window.h"
#include "shell/bridge_wake.h"
#include "shell/logging.h"
#include "shell/page_server.h"
#include "shell/system_tray.h"
#include "shell/window_events.h"

namespace lq::shell {
namespace {

// Long enough for the projects home to be drawn with its projects.
constexpr auto kToolServerInstallDelay = std::chrono::seconds(2);

Rgba saved_background(KvStores& stores) {
  try {
    const auto settings = stores.open_intact(std::string(kWindowSettingsFile));
    return window_background(settings->get(std::string(kWindowBackgroundKey)));
  } catch (const StoreError&) {
    return kDefaultWindowBackground;
  }
}

bool saved_maximized(KvStores& stores) {
  try {
    const auto settings = stores.open_intact(std::string(kWindowSettingsFile));
    return main_window_maximized(settings->get(std::string(kMainWindowMaximizedKey)));
  } catch (const StoreError&) {
    return false;
  }
}

// The next start opens the window as the user left it, maximised or not. A minimised window and
// one full screen (for a page's video) keep what they were before; a failed save only logs.
void remember_maximized(AppShell& shell, AppWindow& window, bool maximized) {
  QObject::connect(
      &window, &AppWindow::state_changed, &window, [&shell, &window, last = maximized]() mutable {
        if (window.isMinimized() || window.isFullScreen() || window.isMaximized() == last) return;
        last = window.isMaximized();
        try {
          shell.stores()
              ->open(std::string(kWindowSettingsFile))
              ->save_value(std::string(kMainWindowMaximizedKey), Json(last));
        } catch (const StoreError& error) {
          warn(app_log(),
               std::string("[window] could not save the maximised state: ") + error.what());
        } catch (const CommandError& error) {
          warn(app_log(), "[window] could not save the maximised state: " + error.message);
        }
      });
}

void create_lease_folder() {
  try {
    std::filesystem::create_directories(app_data_dir() / kSessionsFolder);
  } catch (const std::exception& error) {
    warn(app_log(),
         std::string("[agent-sessions] could not create the lease folder: ") + error.what());
  }
}

// On a thread of its own, so start-up never waits for a copy of the tool server; the install logs
// its own warnings and its result is not needed here.
void install_tool_server_in_background() {
  std::optional<std::filesystem::path> data_dir;
  try {
    data_dir = app_data_dir();
  } catch (const std::exception&) {
  }
  std::thread([data_dir] {
    static_cast<void>(assistant::install_tool_server(data_dir, warn_whole_lines));
  }).detach();
}

// The install writes a 14 MB copy on a first start and reads it and the shipped program whole on
// every later one: work that no one waits for, which would take processor time and disk from the
// first screen. It starts a while after the main window's page has loaded. A command that needs
// the copy before then installs it itself.
void install_tool_server_after_first_screen(AppShell& shell) {
  AppWindow* main = shell.window(kMainWindowLabel);
  if (main == nullptr) {
    install_tool_server_in_background();
    return;
  }
  QObject::connect(
      main->view().page(), &QWebEnginePage::loadFinished, main,
      [] { QTimer::singleShot(kToolServerInstallDelay, install_tool_server_in_background); },
      Qt::SingleShotConnection);
}

void load_native_language(AppShell& shell) {
  if (const auto loaded =
          native_localization().load(*shell.stores(), platform::system_ui_languages());
      !loaded) {
    warn(app_log(), "[localization] using English for native UI after initialization failed: " +
                        loaded.error());
  }
}

void open_main_window(AppShell& shell, SystemTray& tray, const AppContext& context) {
  const WindowConfig* config = context.window(kMainWindowLabel);
  if (config == nullptr) {
    warn(app_log(), "[window] the application configuration has no main window");
    return;
  }
  const Rgba background = saved_background(*shell.stores());
  AppWindow& window = shell.open_window(WindowSpec{
      .label = config->label,
      .title = QString::fromStdString(config->title),
      .url = page_url(config->page),
      .size = QSize(config->width, config->height),
      .minimum_size = QSize(config->min_width, config->min_height),
      .background = QColor(background.r, background.g, background.b, background.a),
  });
  watch_main_window(shell, tray, window);
  const bool maximized = saved_maximized(*shell.stores());
  // Whichever shows the window first (the page as it starts, or its load) shows it maximised.
  if (maximized) window.setWindowState(window.windowState() | Qt::WindowMaximized);
  remember_maximized(shell, window, maximized);
  // Hidden while the page loads, in the saved colour; shown in the page's own colour.
  show_once_loaded(window);
}

void keep_full_speed() {
  try {
    platform::disable_power_throttling();
  } catch (const std::exception& error) {
    warn(full_speed_log(),
         std::string("[recorder] could not keep the app out of efficiency mode: ") + error.what());
  }
}

// Only the JSON value true turns the tray on; the setting stays off for this run when anything
// fails.
void start_tray(AppShell& shell, SystemTray& tray) {
  try {
    const auto settings = shell.stores()->open_intact(std::string(kWindowSettingsFile));
    if (!minimize_to_tray(settings->get(std::string(kMinimizeToTrayKey)))) return;
    tray.start_with_tray();
  } catch (const StoreError& error) {
    warn(app_log(), std::string("[tray] could not load tray preference: ") + error.what());
  } catch (const CommandError& error) {
    warn(app_log(), "[tray] could not load tray preference: " + error.message);
  }
}

}  // namespace

void setup_app(AppShell& shell, SystemTray& tray, const AppContext& context) {
  install_logging(app_log_dir());
  create_lease_folder();
  wake_bridge_loops(shell);
  load_native_language(shell);
  open_main_window(shell, tray, context);
  install_tool_server_after_first_screen(shell);
  keep_full_speed();
  start_tray(shell, tray);
}

}  // namespace lq::shell
