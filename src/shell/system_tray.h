// The tray icon with its menu, the minimise-to-tray setting and the operations that hide, show,
// restore and focus the main window on behalf of the tray, the recorder, the export progress
// window and a second launch of the program.
//
// Two flags say why the main window may be hidden: hidden-to-tray (the user minimised it to the
// tray) and hidden-by-recorder (the recorder hides it, and the tray icon with it, while it
// records). They are atomics read without a lock. The tray lock serialises only
// set_minimize_to_tray and refresh_tray_labels; it is taken after the native-language update lock,
// never before it.
//
// Window and tray steps run on the main thread. The operations below throw CommandError with the
// text the caller reports; those marked "main thread" must be called there, the others may be
// called from any thread and hand their steps to the main thread.
#pragma once

#include <QObject>
#include <QSystemTrayIcon>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>

class QMenu;

namespace lq::shell {

class AppShell;
class AppWindow;

inline constexpr std::string_view kTrayId = "lumenquill-tray";
inline constexpr std::string_view kMainWindowLabel = "main";

// Whether the desktop runs a tray host that shows icons; asked each time, since a panel can come
// and go while the application runs.
using TrayHostProbe = std::function<bool()>;

class SystemTray : public QObject {
  Q_OBJECT

 public:
  explicit SystemTray(AppShell& shell,
                      TrayHostProbe tray_host = &QSystemTrayIcon::isSystemTrayAvailable);
  ~SystemTray() override;

  // Without a tray host an icon shows nowhere: a window hidden to it could not be brought back, so
  // the setting cannot be turned on and minimising goes to the taskbar.
  bool tray_available() const { return tray_host_(); }

  bool minimize_to_tray_setting() const { return setting_; }
  bool hidden_to_tray() const { return hidden_to_tray_; }
  bool hidden_by_recorder() const { return hidden_by_recorder_; }

  // Start-up: the stored setting was on. Creates the icon and turns the setting on; main thread.
  void start_with_tray();

  // Main thread.
  void restore_main_window();
  void focus_main_window();
  void set_main_window_hidden(bool hidden);
  void minimize_to_tray();
  void minimize_main_window();
  void clear_hidden_to_tray(bool focused);
  void ensure_tray_icon();
  void set_tray_visible(bool visible);
  void handle_second_instance();

  // Any thread: turns the setting on or off, creates or removes the icon and stores
  // "minimizeToTray"; a failed save leaves setting, store and icon as they were.
  void set_minimize_to_tray(bool enabled);
  // Any thread: the menu and tooltip in the current language, if the icon exists. Logs its own
  // failures.
  void refresh_tray_labels();

 signals:
  // The main window was hidden or shown by one of the operations above.
  void main_window_shown_or_hidden();
  // The tray's open-recorder item was chosen.
  void recorder_requested();
  // The native language changed (from any thread): windows retitle themselves.
  void native_language_changed();

 private:
  AppWindow& main_window() const;
  std::unique_ptr<QMenu> build_tray_menu();
  void remove_tray_icon();
  void on_activated(QSystemTrayIcon::ActivationReason reason);
  void on_menu_item(std::string_view id);

  AppShell& shell_;
  TrayHostProbe tray_host_;
  std::mutex tray_mutex_;
  std::atomic<bool> setting_{false};
  std::atomic<bool> hidden_to_tray_{false};
  std::atomic<bool> hidden_by_recorder_{false};
  // Main thread only. The icon is also this object's child named kTrayId.
  std::unique_ptr<QSystemTrayIcon> icon_;
  std::unique_ptr<QMenu> menu_;
};

}  // namespace lq::shell
