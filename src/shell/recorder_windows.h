// The recorder's windows: the floating recorder bar ("recorder") with its placement and the fence
// that keeps it on a display, the recording settings card ("recorder-settings"), the countdown
// ("recording-countdown"), the frames that mark the display to be recorded ("recording-display-
// <handle>"), the overlay the user draws on ("draw-overlay") and its hint ("draw-hint"), and the
// camera card (camera_overlay.h). All but the card are frameless, stays-on-top tool windows with
// transparent pages; the ones that only show something let every click through and never take
// the focus. Every operation looks its window up by label
// and runs on the main thread. When the bar goes, its companions go with it, a take it started is
// finished as a kept stop would be, its shortcuts are released and a hidden editor comes back.
//
// Small pages get their state by script: "window.__<name> = <value>" and a DOM event, evaluated
// again when the page finishes loading, so a page that loads late still gets it.
#pragma once

#include <QObject>
#include <QPoint>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "commands/command_dispatch.h"
#include "recording/window_geometry.h"

namespace lq::camera {
class CameraCapture;
}  // namespace lq::camera

namespace lq::recording {
class Recorder;
class RecorderShortcuts;
}  // namespace lq::recording

namespace lq::shell {

class AppShell;
class AppWindow;
class CameraOverlay;
class SystemTray;

inline constexpr std::string_view kRecorderSettingsLabel = "recorder-settings";
inline constexpr std::string_view kCountdownLabel = "recording-countdown";
inline constexpr std::string_view kDisplayIndicatorLabel = "recording-display";
inline constexpr std::string_view kDrawOverlayLabel = "draw-overlay";
inline constexpr std::string_view kDrawHintLabel = "draw-hint";

}  // namespace lq::shell

class QScreen;

namespace lq::shell {
// A display indicator's label: "recording-display" or "recording-display-<anything>".
bool is_display_indicator_label(std::string_view label);
// A screen in physical pixels: its whole rectangle, its work area and its scale.
recording::DisplayGeometry display_geometry(const QScreen& screen);
// The display of a handle from the display list: its top-left corner, or none when no display
// of the list has that handle any more.
std::optional<std::pair<int, int>> display_origin(std::uint64_t handle);
// The screen whose top-left corner is the display's: how the window system's displays meet the
// display list's handles.
QScreen* screen_at_origin(int x, int y);
}  // namespace lq::shell

namespace lq::shell {

// What the draw hint says: the shortcut that stops drawing and whether strokes stay or fade.
struct DrawHint {
  std::string toggle;
  bool keep = false;
  double fade_seconds = 0;
};

// The script that hands the hint (or null) to the hint page; its JSON keys stand in the order
// toggle, keep, fadeSeconds, and a number that is not finite is written as null.
std::string draw_hint_script(const std::optional<DrawHint>& hint);

class RecorderWindows : public QObject {
  Q_OBJECT

 public:
  RecorderWindows(AppShell& shell, SystemTray& tray, std::shared_ptr<recording::Recorder> recorder,
                  std::shared_ptr<recording::RecorderShortcuts> shortcuts,
                  std::shared_ptr<camera::CameraCapture> camera);
  ~RecorderWindows() override;

  void register_commands(CommandRouter& router);

  // Main thread: shows and focuses the bar, creating it when missing (the tray's item too).
  void show_recorder_window();
  // Main thread: the bar at its home size, or at the size that shows a take's camera picture,
  // kept on its display; nothing without a bar.
  void size_recorder_bar_for_take(bool with_camera_picture);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Windows.
  AppWindow& build_window(std::string_view label, std::string_view page, std::string_view title_key,
                          recording::LogicalSize size, bool focusable);
  void set_window_bounds(AppWindow& window, const recording::PixelRect& bounds);
  recording::PixelRect outer_bounds(const AppWindow& window) const;
  // A window that only shows something: clicks go through it, it never takes the focus, it
  // follows the capture setting, and `push` hands its page the state each time the page loads.
  AppWindow& pass_through_window(std::string_view label, std::string_view page,
                                 std::string_view title_key, recording::LogicalSize size,
                                 std::function<void(AppWindow&)> push);
  void set_click_through(AppWindow& window, bool through);
  void apply_capture_exclusion(AppWindow& window);
  void run_script(AppWindow& window, const std::string& script);

  // The recorder bar.
  AppWindow& build_recorder_window();
  void place_recorder_bar(AppWindow& window);
  void reveal_recorder_window(AppWindow& window);
  // The bar at `size` on its display, limited by the work area (a take's resize) or not (the size
  // the bar's page asks for).
  void resize_recorder_bar(recording::LogicalSize size, bool within_work_area);
  void show_recorder_bar();
  void close_recorder_toolbar();
  void install_fence(AppWindow& window);
  void on_recorder_destroyed();
  void on_main_destroyed();
  void restore_editor_after_recorder();
  void relabel_windows();

  // The settings card.
  AppWindow& ensure_settings_window();
  void show_recorder_settings();
  void present_recorder_settings();
  void hide_recorder_settings();

  // The countdown.
  void show_recording_countdown(std::optional<std::uint32_t> n);
  void push_countdown(AppWindow& window);
  void close_recording_countdown();

  // The display indicators.
  using Deadline = std::chrono::steady_clock::time_point;
  std::chrono::milliseconds fade_out_display_indicators(std::string_view except);
  void identify_recording_display(const std::string& handle_text);
  void hide_faded_indicators();
  void finish_indicator_later(const std::string& label, std::optional<Deadline> deadline,
                              bool destroy);
  void close_display_indicators(bool at_once);

  // Drawing.
  void show_draw_overlay(const std::optional<std::string>& handle_text);
  void set_draw_mode(bool active);
  void hide_draw_overlay();
  void set_draw_hint(const std::optional<DrawHint>& hint);
  void hide_draw_hint();
  void raise_recorder_controls();
  void close_draw_windows();

  AppShell& shell_;
  SystemTray& tray_;
  std::shared_ptr<recording::Recorder> recorder_;
  std::shared_ptr<recording::RecorderShortcuts> shortcuts_;
  std::unique_ptr<CameraOverlay> camera_overlay_;

  // Whether the recorder's windows are to be left out of screen captures (the user's choice).
  std::atomic<bool> capture_excluded_{true};
  bool capture_warning_logged_ = false;
  bool settings_open_ = false;
  std::optional<std::uint32_t> countdown_value_;
  // By indicator label: none while it is meant to be shown, else the instant its fade-out ends.
  std::map<std::string, std::optional<Deadline>, std::less<>> indicator_hides_;
  bool draw_armed_ = false;
  std::optional<DrawHint> draw_hint_;
  // The bar's fence: a move that no call of ours made is a drag; once moves stop, the drag has
  // ended and the bar is fitted onto its display.
  QTimer drag_end_;
  bool dragging_ = false;
  // Where our own last move put the bar (logical pixels).
  QPoint placed_bar_at_;
  QTimer keep_in_front_;
};

}  // namespace lq::shell
