#include "shell/setup.h"

#include <filesystem>

#include "lib/app_paths.h"
#include "lib/window_settings.h"
#include "platform/activation.h"
#include "platform/power.h"
#include "shell/app_context.h"
#include "shell/app_shell.h"
#include "shell/logging.h"
#include "shell/page_server.h"

namespace lq::shell {
namespace {

constexpr std::string_view kMainWindow = "main";

Rgba saved_background(KvStores& stores) {
  try {
    const auto settings = stores.open(std::string(kWindowSettingsFile));
    return window_background(settings->get(std::string(kWindowBackgroundKey)));
  } catch (const StoreError&) {
    return kDefaultWindowBackground;
  }
}

void create_lease_folder() {
  try {
    std::filesystem::create_directories(app_data_dir() / kAgentSessionsFolder);
  } catch (const std::exception& error) {
    warn(app_log(),
         std::string("[agent-sessions] could not create the lease folder: ") + error.what());
  }
}

void open_main_window(AppShell& shell, const AppContext& context) {
  const WindowConfig* config = context.window(kMainWindow);
  if (config == nullptr) {
    warn(app_log(), "[window] the application configuration has no main window");
    return;
  }
  const Rgba background = saved_background(*shell.stores());
  shell.open_window(WindowSpec{
      .label = config->label,
      .title = QString::fromStdString(config->title),
      .url = page_url(config->page),
      .size = QSize(config->width, config->height),
      .minimum_size = QSize(config->min_width, config->min_height),
      .background = QColor(background.r, background.g, background.b, background.a),
  });
  // The window stays hidden until its page knows its background colour: the page shows and focuses
  // it then (or at once when its start-up fails), so the window never flashes another colour.
}

void keep_full_speed() {
  try {
    platform::disable_power_throttling();
  } catch (const std::exception& error) {
    warn(full_speed_log(),
         std::string("[recorder] could not keep the app out of efficiency mode: ") + error.what());
  }
}

}  // namespace

void setup_app(AppShell& shell, const AppContext& context) {
  install_logging(app_log_dir());
  create_lease_folder();
  open_main_window(shell, context);
  keep_full_speed();
}

void handle_second_instance(AppShell& shell) {
  if (AppWindow* main = shell.window(kMainWindow)) platform::bring_to_front(*main);
}

}  // namespace lq::shell
