#include "shell/system_tray.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <optional>
#include <string>

#include "commands/command_dispatch.h"
#include "localization/native_localization.h"
#include "platform/activation.h"
#include "settings/kv_store.h"
#include "settings/window_settings.h"
#include "shell/app_shell.h"
#include "shell/logging.h"
#include "shell/task_pool.h"

namespace lq::shell {
namespace {

struct MenuItem {
  std::string_view id;
  std::string_view label_key;
};

constexpr MenuItem kOpenItem{"tray-open", "tray.open"};
constexpr MenuItem kRecorderItem{"tray-recorder", "tray.openRecorder"};
constexpr MenuItem kQuitItem{"tray-quit", "tray.exit"};

[[noreturn]] void fail_with(std::string_view key) {
  throw CommandError{native_text(key)};
}

void unminimize_and_show(AppWindow& window) {
  window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
  window.show();
}

}  // namespace

SystemTray::SystemTray(AppShell& shell, TrayHostProbe tray_host)
    : shell_(shell), tray_host_(std::move(tray_host)) {}

SystemTray::~SystemTray() {
  // The icon refers to its menu.
  icon_.reset();
}

AppWindow& SystemTray::main_window() const {
  AppWindow* main = shell_.window(kMainWindowLabel);
  if (main == nullptr) fail_with("errors.appClosed");
  return *main;
}

void SystemTray::start_with_tray() {
  ensure_tray_icon();
  setting_ = true;
}

void SystemTray::restore_main_window() {
  AppWindow& main = main_window();
  unminimize_and_show(main);
  hidden_to_tray_ = false;
  platform::bring_to_front(main);
  emit main_window_shown_or_hidden();
}

void SystemTray::focus_main_window() {
  AppWindow& main = main_window();
  set_main_window_hidden(false);
  platform::bring_to_front(main);
}

void SystemTray::set_main_window_hidden(bool hidden) {
  AppWindow& main = main_window();
  const bool before = hidden_by_recorder_.exchange(hidden);
  try {
    set_tray_visible(!hidden);
  } catch (...) {
    hidden_by_recorder_ = before;
    throw;
  }
  if (hidden) {
    main.hide();
  } else {
    unminimize_and_show(main);
    hidden_to_tray_ = false;
  }
  emit main_window_shown_or_hidden();
}

void SystemTray::minimize_to_tray() {
  AppWindow& main = main_window();
  if (!icon_ || !tray_available()) fail_with("errors.trayUnavailable");
  hidden_to_tray_ = true;
  main.hide();
  emit main_window_shown_or_hidden();
}

void SystemTray::minimize_main_window() {
  AppWindow& main = main_window();
  // A tray host that went away since the setting was turned on would keep the window out of
  // reach: the taskbar has it instead.
  if (setting_ && tray_available()) {
    minimize_to_tray();
  } else {
    main.showMinimized();
  }
}

void SystemTray::clear_hidden_to_tray(bool focused) {
  if (focused) hidden_to_tray_ = false;
}

std::unique_ptr<QMenu> SystemTray::build_tray_menu() {
  auto menu = std::make_unique<QMenu>();
  const auto add = [&](const MenuItem& item) {
    QAction* action = menu->addAction(QString::fromStdString(native_text(item.label_key)));
    action->setObjectName(QString::fromUtf8(item.id.data(), static_cast<int>(item.id.size())));
    connect(action, &QAction::triggered, this, [this, id = item.id] { on_menu_item(id); });
  };
  add(kOpenItem);
  add(kRecorderItem);
  menu->addSeparator();
  add(kQuitItem);
  return menu;
}

void SystemTray::ensure_tray_icon() {
  if (icon_) return;
  if (!tray_available()) fail_with("errors.trayUnavailable");
  auto menu = build_tray_menu();
  const QIcon image = QApplication::windowIcon();
  if (image.isNull()) fail_with("errors.trayIconUnavailable");
  // A child too, so that it is found by its id.
  auto icon = std::make_unique<QSystemTrayIcon>(image, this);
  icon->setObjectName(QString::fromUtf8(kTrayId.data(), static_cast<int>(kTrayId.size())));
  icon->setToolTip(QString::fromStdString(native_text("tray.tooltip")));
  icon->setContextMenu(menu.get());
  connect(icon.get(), &QSystemTrayIcon::activated, this, &SystemTray::on_activated);
  icon->setVisible(!hidden_by_recorder_);
  menu_ = std::move(menu);
  icon_ = std::move(icon);
}

void SystemTray::remove_tray_icon() {
  icon_.reset();
  menu_.reset();
}

void SystemTray::set_tray_visible(bool visible) {
  if (icon_) icon_->setVisible(visible);
}

void SystemTray::handle_second_instance() {
  // The recorder hides the editor while it records; a second launch must not show it mid-take.
  if (hidden_by_recorder_) return;
  try {
    restore_main_window();
  } catch (const CommandError& error) {
    warn(app_log(), "[single-instance] could not bring the editor forward: " + error.message);
  }
}

void SystemTray::set_minimize_to_tray(bool enabled) {
  const std::lock_guard lock(tray_mutex_);
  if (enabled == setting_) return;
  std::shared_ptr<KvStore> settings;
  try {
    settings = shell_.stores()->open(std::string(kWindowSettingsFile));
  } catch (const StoreError& error) {
    throw CommandError{error.what()};
  }
  const std::string closed = native_text("errors.appClosed");
  bool created = false;
  if (enabled) {
    run_on_main(
        [&] {
          created = !icon_;
          ensure_tray_icon();
        },
        closed);
  } else if (hidden_to_tray_ && !hidden_by_recorder_) {
    run_on_main([&] { restore_main_window(); }, closed);
  }

  try {
    settings->save_value(std::string(kMinimizeToTrayKey), Json(enabled));
  } catch (const StoreError& error) {
    if (created) {
      try {
        run_on_main([&] { remove_tray_icon(); }, closed);
      } catch (const CommandError&) {
        // The application is going away, and the icon with it.
      }
    }
    throw CommandError{error.what()};
  }
  setting_ = enabled;
  if (!enabled) {
    try {
      run_on_main([&] { remove_tray_icon(); }, closed);
    } catch (const CommandError&) {
      // As above: nothing is left to remove.
    }
  }
}

void SystemTray::refresh_tray_labels() {
  const std::lock_guard lock(tray_mutex_);
  try {
    run_on_main(
        [&] {
          if (!icon_) return;
          auto menu = build_tray_menu();
          icon_->setContextMenu(menu.get());
          menu_ = std::move(menu);
          icon_->setToolTip(QString::fromStdString(native_text("tray.tooltip")));
        },
        native_text("errors.appClosed"));
  } catch (const std::exception& error) {
    warn(app_log(), std::string("[tray] could not replace localized menu: ") + error.what());
  } catch (const CommandError& error) {
    warn(app_log(), "[tray] could not replace localized menu: " + error.message);
  }
  emit native_language_changed();
}

void SystemTray::on_activated(QSystemTrayIcon::ActivationReason reason) {
  // The menu opens on a right click (Context); a left click brings the editor back.
  if (reason != QSystemTrayIcon::Trigger) return;
  try {
    restore_main_window();
  } catch (const CommandError& error) {
    warn(app_log(), "[tray] could not restore: " + error.message);
  }
}

void SystemTray::on_menu_item(std::string_view id) {
  if (id == kOpenItem.id) {
    try {
      restore_main_window();
    } catch (const CommandError& error) {
      warn(app_log(), "[tray] could not restore: " + error.message);
    }
  } else if (id == kRecorderItem.id) {
    emit recorder_requested();
  } else if (id == kQuitItem.id) {
    // A close request like any other: the page saves the open project before the window goes.
    if (AppWindow* main = shell_.window(kMainWindowLabel)) main->close();
  }
}

}  // namespace lq::shell
