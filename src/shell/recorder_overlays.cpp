// The recorder's overlay windows: the countdown, the display indicators, the draw overlay and the
// draw hint (the bar and the settings card are in recorder_windows.cpp).
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <cmath>
#include <nlohmann/json.hpp>

#include "localization/native_localization.h"
#include "platform/compositor.h"
#include "platform/displays.h"
#include "recording/recorder.h"
#include "shell/app_shell.h"
#include "shell/app_window.h"
#include "shell/logging.h"
#include "shell/recorder_windows.h"

namespace lq::shell {
namespace {

using recording::LogicalSize;
using recording::PixelRect;
using Clock = std::chrono::steady_clock;

constexpr auto kIndicatorFade = std::chrono::milliseconds(800);

std::string countdown_script(std::optional<std::uint32_t> n) {
  return "window.__recordingCountdown = " + (n ? std::to_string(*n) : std::string("null")) +
         "; window.dispatchEvent(new Event('recording-countdown'));";
}

std::string indicator_script(bool visible) {
  return std::string("window.__displayIndicatorVisible = ") + (visible ? "true" : "false") +
         "; window.dispatchEvent(new Event('display-indicator-visibility'));";
}

PixelRect physical_bounds(const QScreen& screen) {
  return display_geometry(screen).bounds;
}

// Runs `work` when the window's page has finished loading, each time it loads.
void on_page_loaded(AppWindow& window, std::function<void(AppWindow&)> work) {
  QObject::connect(window.view().page(), &QWebEnginePage::loadFinished, &window,
                   [&window, work = std::move(work)](bool ok) {
                     if (ok) work(window);
                   });
}

}  // namespace

QScreen* screen_at_origin(int x, int y) {
  for (QScreen* screen : QGuiApplication::screens()) {
    const PixelRect bounds = physical_bounds(*screen);
    if (bounds.x == x && bounds.y == y) return screen;
  }
  return nullptr;
}

std::optional<std::pair<int, int>> display_origin(std::uint64_t handle) {
  for (const auto& display : platform::enumerate_displays()) {
    if (display.handle == handle) return std::pair{display.x, display.y};
  }
  return std::nullopt;
}

std::string draw_hint_script(const std::optional<DrawHint>& hint) {
  std::string value = "null";
  if (hint) {
    nlohmann::ordered_json object;
    object["toggle"] = hint->toggle;
    object["keep"] = hint->keep;
    object["fadeSeconds"] = std::isfinite(hint->fade_seconds)
                                ? nlohmann::ordered_json(hint->fade_seconds)
                                : nlohmann::ordered_json(nullptr);
    value = object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  }
  return "window.__drawHint = " + value + "; window.dispatchEvent(new Event('draw-hint'));";
}

// ---- Windows that only show something ---------------------------------------------------------

AppWindow& RecorderWindows::pass_through_window(std::string_view label, std::string_view page,
                                                std::string_view title_key, LogicalSize size,
                                                std::function<void(AppWindow&)> push) {
  AppWindow& window = build_window(label, page, title_key, size, false);
  set_click_through(window, true);
  apply_capture_exclusion(window);
  on_page_loaded(window, std::move(push));
  return window;
}

// ---- The countdown -----------------------------------------------------------------------------

void RecorderWindows::push_countdown(AppWindow& window) {
  run_script(window, countdown_script(countdown_value_));
}

void RecorderWindows::show_recording_countdown(std::optional<std::uint32_t> n) {
  countdown_value_ = n;
  AppWindow* window = shell_.window(kCountdownLabel);
  if (!n) {
    if (window == nullptr) return;
    push_countdown(*window);
    window->hide();
    return;
  }
  if (window == nullptr) {
    window = &pass_through_window(kCountdownLabel, "recording-countdown.html",
                                  "window.recordingCountdown", recording::kCountdownSize,
                                  [this](AppWindow& loaded) { push_countdown(loaded); });
  }
  push_countdown(*window);
  // A running countdown only changes its number; a new one appears where the bar is now.
  if (window->isVisible()) return;
  if (AppWindow* bar = shell_.window(recording::kRecorderWindowLabel)) {
    if (QScreen* screen = bar->screen()) {
      set_window_bounds(*window, recording::centred_in_work_area(display_geometry(*screen),
                                                                 recording::kCountdownSize));
    }
  }
  window->show();
}

void RecorderWindows::close_recording_countdown() {
  countdown_value_.reset();
  if (AppWindow* window = shell_.window(kCountdownLabel)) window->finish_close();
}

// ---- The display indicators --------------------------------------------------------------------

std::chrono::milliseconds RecorderWindows::fade_out_display_indicators(std::string_view except) {
  std::chrono::milliseconds longest{0};
  const auto now = Clock::now();
  for (AppWindow* window : shell_.windows()) {
    const std::string& label = window->label();
    if (!is_display_indicator_label(label) || label == except || !window->isVisible()) continue;
    run_script(*window, indicator_script(false));
    auto& entry = indicator_hides_[label];
    if (!entry) {
      entry = now + kIndicatorFade;
      finish_indicator_later(label, entry, false);
    }
    if (*entry > now) {
      longest = std::max(longest, std::chrono::ceil<std::chrono::milliseconds>(*entry - now));
    }
  }
  return longest;
}

void RecorderWindows::finish_indicator_later(const std::string& label,
                                             std::optional<Deadline> deadline, bool destroy) {
  const auto wait = deadline ? std::chrono::ceil<std::chrono::milliseconds>(
                                   std::max(*deadline - Clock::now(), Clock::duration::zero()))
                             : std::chrono::milliseconds(0);
  QTimer::singleShot(wait, this, [this, label, deadline, destroy] {
    const auto it = indicator_hides_.find(label);
    const std::optional<Deadline> entry = it == indicator_hides_.end() ? std::nullopt : it->second;
    // A newer show or fade-out of this window has taken over.
    if (entry != deadline) return;
    AppWindow* window = shell_.window(label);
    if (destroy) {
      if (it != indicator_hides_.end()) indicator_hides_.erase(it);
      if (window != nullptr) window->finish_close();
    } else if (window != nullptr) {
      window->hide();
    }
  });
}

void RecorderWindows::hide_faded_indicators() {
  const auto now = Clock::now();
  for (AppWindow* window : shell_.windows()) {
    const auto it = indicator_hides_.find(window->label());
    if (it != indicator_hides_.end() && it->second && *it->second <= now) window->hide();
  }
}

void RecorderWindows::identify_recording_display(const std::string& handle_text) {
  const auto handle = recording::parse_display_handle(handle_text);
  const auto origin = handle ? display_origin(*handle) : std::nullopt;
  if (!origin) {
    fade_out_display_indicators({});
    throw CommandError{
        native_text(handle ? "errors.displayDisconnected" : "errors.invalidDisplayIdentity")};
  }
  if (shell_.window(recording::kRecorderWindowLabel) == nullptr) {
    throw CommandError{native_text("errors.recorderClosed")};
  }
  QScreen* screen = screen_at_origin(origin->first, origin->second);
  if (screen == nullptr) throw CommandError{native_text("errors.displayNotFound")};
  const PixelRect bounds = physical_bounds(*screen);

  const std::string label = std::string(kDisplayIndicatorLabel) + "-" + handle_text;
  AppWindow* window = shell_.window(label);
  if (window == nullptr) {
    window = &pass_through_window(
        label, "recording-display.html", "window.recordingDisplay",
        LogicalSize{static_cast<double>(screen->geometry().width()),
                    static_cast<double>(screen->geometry().height())},
        [this](AppWindow& loaded) {
          const auto it = indicator_hides_.find(loaded.label());
          run_script(loaded, indicator_script(it != indicator_hides_.end() && !it->second));
        });
    set_window_bounds(*window, bounds);
  } else if (outer_bounds(*window) != bounds) {
    // Moved by the system (a new display arrangement): put back over its display.
    window->hide();
    set_window_bounds(*window, bounds);
  }
  fade_out_display_indicators(label);
  indicator_hides_[label] = std::nullopt;
  if (!window->isVisible()) window->show();
  run_script(*window, indicator_script(true));
}

void RecorderWindows::close_display_indicators(bool at_once) {
  if (!at_once) fade_out_display_indicators({});
  for (AppWindow* window : shell_.windows()) {
    const std::string& label = window->label();
    if (!is_display_indicator_label(label)) continue;
    const auto it = indicator_hides_.find(label);
    const std::optional<Deadline> deadline =
        !at_once && it != indicator_hides_.end() ? it->second : std::nullopt;
    if (at_once && it != indicator_hides_.end()) it->second = std::nullopt;
    finish_indicator_later(label, deadline, true);
  }
}

// ---- Drawing -----------------------------------------------------------------------------------

void RecorderWindows::show_draw_overlay(const std::optional<std::string>& handle_text) {
  AppWindow* bar = shell_.window(recording::kRecorderWindowLabel);
  if (bar == nullptr) return;
  // What is drawn must reach the recording: without a compositor the overlay's clear pixels
  // would cover the recorded display in black.
  if (!platform::compositor_running()) {
    throw CommandError{
        "Drawing on the screen needs a compositing window manager, which this desktop is not "
        "running; without one the drawing overlay would turn the recording black."};
  }
  QScreen* target = nullptr;
  if (handle_text && !handle_text->empty()) {
    if (const auto handle = recording::parse_display_handle(*handle_text)) {
      if (const auto origin = display_origin(*handle)) {
        target = screen_at_origin(origin->first, origin->second);
      }
    }
  }
  if (target == nullptr) target = bar->screen();
  if (target == nullptr) target = QGuiApplication::primaryScreen();
  if (target == nullptr && !QGuiApplication::screens().isEmpty()) {
    target = QGuiApplication::screens().front();
  }
  if (target == nullptr) throw CommandError{native_text("errors.drawDisplayNotFound")};

  AppWindow* overlay = shell_.window(kDrawOverlayLabel);
  if (overlay == nullptr) {
    overlay = &build_window(kDrawOverlayLabel, "draw-overlay.html", "window.drawOverlay",
                            LogicalSize{static_cast<double>(target->geometry().width()),
                                        static_cast<double>(target->geometry().height())},
                            true);
    overlay->setAttribute(Qt::WA_ShowWithoutActivating);
    set_click_through(*overlay, true);
    // Whenever the user clicks onto the overlay to draw, the bar and the hint stay above it.
    connect(overlay, &AppWindow::focus_changed, this, [this](bool focused) {
      if (focused) raise_recorder_controls();
    });
  }
  set_window_bounds(*overlay, physical_bounds(*target));
  if (!overlay->isVisible()) overlay->show();
  draw_armed_ = false;
  set_click_through(*overlay, true);
  qCInfo(app_log()).noquote() << "[draw overlay] shown over the recorded display";
}

void RecorderWindows::set_draw_mode(bool active) {
  draw_armed_ = active;
  AppWindow* overlay = shell_.window(kDrawOverlayLabel);
  if (overlay == nullptr) return;
  set_click_through(*overlay, !active);
  if (active) {
    overlay->raise();
    overlay->activateWindow();
    raise_recorder_controls();
  }
}

void RecorderWindows::hide_draw_overlay() {
  draw_armed_ = false;
  hide_draw_hint();
  if (AppWindow* overlay = shell_.window(kDrawOverlayLabel)) {
    overlay->hide();
    set_click_through(*overlay, true);
  }
}

void RecorderWindows::raise_recorder_controls() {
  for (const std::string_view label : {kDrawHintLabel, recording::kRecorderWindowLabel}) {
    if (AppWindow* window = shell_.window(label)) window->raise();
  }
}

void RecorderWindows::set_draw_hint(const std::optional<DrawHint>& hint) {
  draw_hint_ = hint;
  AppWindow* window = shell_.window(kDrawHintLabel);
  AppWindow* overlay = shell_.window(kDrawOverlayLabel);
  if (overlay == nullptr || !overlay->isVisible() || !hint) {
    if (window != nullptr) {
      run_script(*window, draw_hint_script(std::nullopt));
      window->hide();
    }
    return;
  }
  if (window == nullptr) {
    window = &pass_through_window(
        kDrawHintLabel, "draw-hint.html", "window.drawHint", recording::kDrawHintSize,
        [this](AppWindow& loaded) { run_script(loaded, draw_hint_script(draw_hint_)); });
  }
  run_script(*window, draw_hint_script(hint));
  if (!window->isVisible()) {
    set_window_bounds(
        *window, recording::draw_hint_bounds(outer_bounds(*overlay), overlay->devicePixelRatioF()));
    window->show();
  }
  raise_recorder_controls();
}

void RecorderWindows::hide_draw_hint() {
  draw_hint_.reset();
  if (AppWindow* window = shell_.window(kDrawHintLabel)) {
    run_script(*window, draw_hint_script(std::nullopt));
    window->hide();
  }
}

void RecorderWindows::close_draw_windows() {
  draw_armed_ = false;
  draw_hint_.reset();
  for (const std::string_view label : {kDrawHintLabel, kDrawOverlayLabel}) {
    if (AppWindow* window = shell_.window(label)) window->finish_close();
  }
}

}  // namespace lq::shell
