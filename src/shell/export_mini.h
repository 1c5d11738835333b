// The small export-progress window: while an export runs and the user is not looking at the editor
// (hidden to the tray, minimised or in the background), a frameless window in the bottom-right
// corner of the editor's screen shows the progress the main window's page sends it. Four flags
// decide when it exists; they are atomics, read and written without a lock. The window is created
// by a queued step of the main thread so that a window event never waits for it.
#pragma once

#include <QObject>
#include <atomic>

#include "commands/command_dispatch.h"

namespace lq::shell {

class AppShell;
class SystemTray;

inline constexpr std::string_view kExportMiniLabel = "export-mini";

// The window's place for a monitor's work area (physical pixels) and scale: 16 scaled pixels from
// the right and bottom edges, its size 300 x 72 scaled.
struct MiniPlacement {
  int x;
  int y;
  int width;
  int height;
};
MiniPlacement export_mini_placement(int area_x, int area_y, int area_width, int area_height,
                                    double scale);

class ExportMini : public QObject {
  Q_OBJECT

 public:
  ExportMini(AppShell& shell, SystemTray& tray);

  void set_active(bool active);
  void dismiss();
  void restore_main();
  void note_main_window_focus(bool focused);
  // Main thread: shows or closes the window as the main window's state asks.
  void update_window();
  void close_window();
  void refresh_title();

 private:
  void create_window();

  AppShell& shell_;
  SystemTray& tray_;
  std::atomic<bool> export_active_{false};
  std::atomic<bool> dismissed_{false};
  std::atomic<bool> main_focused_{true};
  std::atomic<bool> window_requested_{false};
};

// Registers "export_mini_set_active", "export_mini_dismiss" and "export_mini_restore_main", and
// follows the main window's focus, minimising and hiding.
void install_export_mini(CommandRouter& router, AppShell& shell, SystemTray& tray,
                         ExportMini& mini);

}  // namespace lq::shell
