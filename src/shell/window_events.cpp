#include "shell/window_events.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

#include "localization/native_localization.h"
#include "platform/languages.h"
#include "platform/termination.h"
#include "shell/app_shell.h"
#include "shell/app_window.h"
#include "shell/logging.h"
#include "shell/system_tray.h"

namespace lq::shell {
namespace {

constexpr auto kQuitDelay = std::chrono::milliseconds(250);

void exit_application() {
  QCoreApplication::exit(0);
}

// Answered before the application goes: the page's call gets its null first.
void quit_later() {
  try {
    std::thread([] {
      std::this_thread::sleep_for(kQuitDelay);
      QCoreApplication* app = QCoreApplication::instance();
      if (app == nullptr ||
          !QMetaObject::invokeMethod(app, exit_application, Qt::QueuedConnection)) {
        std::_Exit(0);
      }
    }).detach();
  } catch (const std::system_error&) {
    std::fputs("failed to spawn thread\n", stderr);
    std::_Exit(kFatalExitCode);
  }
}

// Once the main window is gone the application ends with the last of the windows that follow it
// (the export's progress, the recorder's), which close on their own turns after it: checked only
// as the main window went, a progress window still closing kept a process with no window running,
// and every later start handed itself over to it. A main window hidden to the tray goes without
// the last-window-closed signal, so this is the exit in every case.
void exit_once_alone(AppShell& shell) {
  const std::vector<AppWindow*> left = shell.windows();
  if (left.empty()) {
    exit_application();
    return;
  }
  for (AppWindow* window : left) {
    QObject::connect(window, &QObject::destroyed, &shell, [&shell] {
      if (shell.windows().empty()) exit_application();
    });
  }
}

}  // namespace

void watch_main_window(AppShell& shell, SystemTray& tray, AppWindow& main) {
  main.set_close_guarded(true);
  QObject::connect(&main, &AppWindow::close_requested, &shell, [&shell, &main] {
    const std::string label(kMainWindowLabel);
    const std::string event(kMainCloseRequestedEvent);
    if (!shell.events().has_listener(label, event)) {
      // Not from inside the close being refused: that close would swallow this one.
      QMetaObject::invokeMethod(
          &main, [&main] { main.finish_close(); }, Qt::QueuedConnection);
      return;
    }
    shell.events().emit_to(label, event, Json(nullptr));
  });
  QObject::connect(&main, &AppWindow::focus_changed, &tray,
                   [&tray](bool focused) { tray.clear_hidden_to_tray(focused); });
  QObject::connect(&main, &QObject::destroyed, &shell, [&shell] { exit_once_alone(shell); });
}

// The page's computed background as [r, g, b, alpha], once its own script has applied its theme
// (it writes the theme to the page root as data-theme as it starts, before its load); null before
// that, as what the page's style sheets paint without it is not the page's colour.
constexpr auto kPageBackground = R"js((() => {
  if (!document.documentElement.hasAttribute('data-theme')) return null;
  const m = /^rgba?\(([^)]*)\)$/.exec(getComputedStyle(document.documentElement).backgroundColor);
  return m ? m[1].split(/[\s,/]+/).filter(Boolean).map(Number) : null;
})())js";

// A page that answers no script (its renderer gone) is shown after this, in the colour it has.
constexpr auto kColourWait = std::chrono::milliseconds(1000);

QColor opaque_colour(const QVariant& rgba) {
  const QVariantList parts = rgba.toList();
  if (parts.size() != 3 && parts.size() != 4) return {};
  if (parts.size() == 4 && parts[3].toDouble() != 1.0) return {};
  return QColor(std::clamp(qRound(parts[0].toDouble()), 0, 255),
                std::clamp(qRound(parts[1].toDouble()), 0, 255),
                std::clamp(qRound(parts[2].toDouble()), 0, 255));
}

void show_once_loaded(AppWindow& window) {
  QObject::connect(
      window.view().page(), &QWebEnginePage::loadFinished, &window,
      [&window] {
        if (window.isVisible()) return;
        const QPointer<AppWindow> alive(&window);
        // Whichever of the page's answer and the wait comes first settles it, so a window hidden
        // after that (to the tray, by the page) is not shown again by the other.
        auto settled = std::make_shared<bool>(false);
        auto show = [alive, settled] {
          if (*settled) return;
          *settled = true;
          if (alive == nullptr || alive->isVisible()) return;
          alive->show();
          alive->activateWindow();
        };
        // The page sends its colour as it starts, mostly about its load; once it has, the window
        // is in the page's colour and shows at once. Else the colour is read from the page: the
        // saved colour is last run's, which a theme that follows the system may have left behind.
        // The page is busy running its modules at its load, so that answer can take a while.
        if (window.has_page_background()) {
          show();
          return;
        }
        QObject::connect(&window, &AppWindow::page_background_given, &window, show,
                         Qt::SingleShotConnection);
        window.view().page()->runJavaScript(
            QString::fromUtf8(kPageBackground), QWebEngineScript::ApplicationWorld,
            [alive, settled, show](const QVariant& rgba) {
              const QColor colour = opaque_colour(rgba);
              if (!*settled && alive != nullptr && colour.isValid()) {
                alive->set_background(colour);
              }
              show();
            });
        QTimer::singleShot(kColourWait, &window, show);
      },
      Qt::SingleShotConnection);
}

void close_on_termination_request(AppShell& shell) {
  auto* notifier =
      new QSocketNotifier(platform::termination_requests(), QSocketNotifier::Read, &shell);
  QObject::connect(notifier, &QSocketNotifier::activated, &shell,
                   [&shell, closing = false]() mutable {
                     if (platform::take_termination_requests() == 0) return;
                     AppWindow* main = shell.window(kMainWindowLabel);
                     if (closing || main == nullptr) {
                       warn(app_log(), "[window] ending on request from outside");
                       exit_application();
                       return;
                     }
                     closing = true;
                     warn(app_log(), "[window] closing on request from outside");
                     main->close();
                   });
}

void register_window_commands(CommandRouter& router, AppShell& shell, SystemTray& tray,
                              MacQuitApproval& mac_quit) {
  router.add(
      {.name = "finish_main_window_close", .arm = Arm::kSync, .body = [&shell](const Args& args) {
         if (args.window_label() != kMainWindowLabel) {
           throw CommandError{native_text("errors.onlyMainWindowCanFinishClosing")};
         }
         AppWindow* main = shell.window(kMainWindowLabel);
         if (main == nullptr) throw CommandError{native_text("errors.appClosed")};
         main->finish_close();
         return Json(nullptr);
       }});
  router.add({.name = "quit_application", .arm = Arm::kSync, .body = [](const Args&) {
                quit_later();
                return Json(nullptr);
              }});
  router.add({.name = "approve_macos_quit", .arm = Arm::kSync, .body = [&mac_quit](const Args&) {
                mac_quit.approved = true;
                exit_application();
                return Json(nullptr);
              }});
  router.add({.name = "minimize_main_window", .arm = Arm::kSync, .body = [&tray](const Args&) {
                tray.minimize_main_window();
                return Json(nullptr);
              }});
  router.add(
      {.name = "set_minimize_to_tray", .arm = Arm::kInOrder, .body = [&tray](const Args& args) {
         tray.set_minimize_to_tray(args.required<bool>("enabled"));
         return Json(nullptr);
       }});
  router.add({.name = "get_minimize_to_tray", .arm = Arm::kSync, .body = [&tray](const Args&) {
                return Json(tray.minimize_to_tray_setting());
              }});
  router.add({.name = "tray_available", .arm = Arm::kSync, .body = [&tray](const Args&) {
                return Json(tray.tray_available());
              }});
  router.add({.name = "sync_native_language",
              .arm = Arm::kInOrder,
              .body = [&shell, &tray](const Args& args) {
                const auto preference = args.required<std::string>("preference");
                const auto synced = native_localization().sync(
                    preference, *shell.stores(), platform::system_ui_languages(),
                    [&tray] { tray.refresh_tray_labels(); });
                if (!synced) throw CommandError{synced.error()};
                return Json(nullptr);
              }});
}

}  // namespace lq::shell
