#include "shell/export_mini.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <limits>

#include "localization/native_localization.h"
#include "shell/app_shell.h"
#include "shell/app_window.h"
#include "shell/logging.h"
#include "shell/page_server.h"
#include "shell/system_tray.h"

namespace lq::shell {
namespace {

constexpr int kWidth = 300;
constexpr int kHeight = 72;
constexpr int kMargin = 16;

int clamped(double value) {
  constexpr double low = std::numeric_limits<int>::min();
  constexpr double high = std::numeric_limits<int>::max();
  return static_cast<int>(std::clamp(std::round(value), low, high));
}

}  // namespace

MiniPlacement export_mini_placement(int area_x, int area_y, int area_width, int area_height,
                                    double scale) {
  const int width = clamped(kWidth * scale);
  const int height = clamped(kHeight * scale);
  const int margin = clamped(kMargin * scale);
  return {.x = clamped(static_cast<double>(area_x) + area_width - (width + margin)),
          .y = clamped(static_cast<double>(area_y) + area_height - (height + margin)),
          .width = width,
          .height = height};
}

ExportMini::ExportMini(AppShell& shell, SystemTray& tray) : shell_(shell), tray_(tray) {}

void ExportMini::set_active(bool active) {
  export_active_ = active;
  if (active) {
    dismissed_ = false;
    if (AppWindow* main = shell_.window(kMainWindowLabel)) main_focused_ = main->isActiveWindow();
  }
  update_window();
}

void ExportMini::dismiss() {
  dismissed_ = true;
  close_window();
}

void ExportMini::restore_main() {
  try {
    tray_.restore_main_window();
  } catch (const CommandError& error) {
    warn(app_log(), "[export-mini] could not restore editor: " + error.message);
  }
  close_window();
}

void ExportMini::note_main_window_focus(bool focused) {
  main_focused_ = focused;
  update_window();
}

void ExportMini::update_window() {
  AppWindow* main = shell_.window(kMainWindowLabel);
  if (main == nullptr) {
    close_window();
    return;
  }
  bool show = false;
  if (!main->isVisible()) {
    show = tray_.hidden_to_tray() && !tray_.hidden_by_recorder();
  } else {
    show = main->isMinimized() || !main_focused_;
  }
  if (!show) {
    close_window();
    return;
  }
  if (!export_active_ || dismissed_) return;
  if (shell_.window(kExportMiniLabel) != nullptr) return;
  if (window_requested_.exchange(true)) return;
  QMetaObject::invokeMethod(
      this, [this] { create_window(); }, Qt::QueuedConnection);
}

void ExportMini::create_window() {
  try {
    AppWindow& window = shell_.open_window(WindowSpec{
        .label = std::string(kExportMiniLabel),
        .title = QString::fromStdString(native_text("window.exporting")),
        .url = page_url("recorder.html"),
        .size = QSize(kWidth, kHeight),
        .minimum_size = QSize(kWidth, kHeight),
        .background = QColor(0, 0, 0, 0),
    });
    // It must not take the focus from what the user is doing.
    window.setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                          Qt::WindowDoesNotAcceptFocus);
    window.setAttribute(Qt::WA_TranslucentBackground);
    window.setAttribute(Qt::WA_ShowWithoutActivating);
    AppWindow* main = shell_.window(kMainWindowLabel);
    QScreen* screen = main != nullptr && main->screen() != nullptr
                          ? main->screen()
                          : QGuiApplication::primaryScreen();
    if (screen != nullptr) {
      // Qt places windows in logical pixels: the work area is scaled to physical ones and back.
      const double scale = screen->devicePixelRatio();
      const QRect area = screen->availableGeometry();
      const MiniPlacement place = export_mini_placement(
          clamped(area.x() * scale), clamped(area.y() * scale), clamped(area.width() * scale),
          clamped(area.height() * scale), scale);
      window.move(clamped(place.x / scale), clamped(place.y / scale));
    }
    window.show();
  } catch (const std::exception& error) {
    warn(app_log(), std::string("[export-mini] could not open: ") + error.what());
  }
  window_requested_ = false;
}

void ExportMini::close_window() {
  if (AppWindow* window = shell_.window(kExportMiniLabel)) window->finish_close();
}

void ExportMini::refresh_title() {
  if (AppWindow* window = shell_.window(kExportMiniLabel)) {
    window->setWindowTitle(QString::fromStdString(native_text("window.exporting")));
  }
}

void install_export_mini(CommandRouter& router, AppShell& shell, SystemTray& tray,
                         ExportMini& mini) {
  router.add(
      {.name = "export_mini_set_active", .arm = Arm::kSync, .body = [&mini](const Args& args) {
         mini.set_active(args.required<bool>("active"));
         return Json(nullptr);
       }});
  router.add({.name = "export_mini_dismiss", .arm = Arm::kSync, .body = [&mini](const Args&) {
                mini.dismiss();
                return Json(nullptr);
              }});
  router.add({.name = "export_mini_restore_main", .arm = Arm::kSync, .body = [&mini](const Args&) {
                mini.restore_main();
                return Json(nullptr);
              }});
  QObject::connect(&tray, &SystemTray::main_window_shown_or_hidden, &mini,
                   [&mini] { mini.update_window(); });
  QObject::connect(&shell, &AppShell::window_opened, &mini, [&mini](AppWindow& window) {
    if (window.label() != kMainWindowLabel) return;
    QObject::connect(&window, &AppWindow::focus_changed, &mini,
                     [&mini](bool focused) { mini.note_main_window_focus(focused); });
    QObject::connect(&window, &AppWindow::state_changed, &mini, [&mini] { mini.update_window(); });
    QObject::connect(&window, &QObject::destroyed, &mini, [&mini] { mini.close_window(); });
  });
}

}  // namespace lq::shell
