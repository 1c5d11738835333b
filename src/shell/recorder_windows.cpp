#include "shell/recorder_windows.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QMoveEvent>
#include <QScreen>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QWindow>
#include <cmath>
#include <stdexcept>
#include <thread>

#include "localization/native_localization.h"
#include "platform/activation.h"
#include "recording/recorder.h"
#include "recording/recorder_shortcuts.h"
#include "shell/app_shell.h"
#include "shell/app_window.h"
#include "shell/camera_overlay.h"
#include "shell/logging.h"
#include "shell/page_server.h"
#include "shell/system_tray.h"
#include "shell/task_pool.h"

namespace lq::shell {
namespace {

using recording::DisplayGeometry;
using recording::LogicalSize;
using recording::PixelRect;

constexpr std::string_view kRecorderShownEvent = "recorder-shown";
constexpr std::string_view kRecorderDragEvent = "recorder-drag";
constexpr std::string_view kSettingsVisibleEvent = "recorder-settings-visible";
constexpr std::string_view kSettingsActionEvent = "recorder-settings-action";
constexpr std::string_view kSettingsClosedEvent = "recorder-settings-closed";
constexpr LogicalSize kSettingsInitialSize{940, 712};
// Moves of a dragged window come this close together; a longer pause ends the drag.
constexpr int kDragPauseMs = 250;
constexpr int kKeepInFrontMs = 250;

PixelRect physical(const QRect& rect, double scale) {
  return {recording::scaled(rect.x(), scale), recording::scaled(rect.y(), scale),
          recording::scaled(rect.width(), scale), recording::scaled(rect.height(), scale)};
}

// The window's display, else the primary one, else the first listed.
std::optional<DisplayGeometry> window_monitor(const AppWindow& window) {
  QScreen* screen = window.screen();
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  if (screen == nullptr && !QGuiApplication::screens().isEmpty()) {
    screen = QGuiApplication::screens().front();
  }
  if (screen == nullptr) return std::nullopt;
  return display_geometry(*screen);
}

bool inside(const PixelRect& window, const PixelRect& area) {
  return window.x >= area.x && window.y >= area.y &&
         static_cast<long long>(window.x) + window.width <=
             static_cast<long long>(area.x) + area.width &&
         static_cast<long long>(window.y) + window.height <=
             static_cast<long long>(area.y) + area.height;
}

// The labels whose windows follow the capture setting, and the title of each recorder window.
std::optional<std::string_view> recorder_title_key(std::string_view label) {
  if (label == recording::kRecorderWindowLabel) return "window.recorder";
  if (label == kRecorderSettingsLabel) return "window.recordingSettings";
  if (label == kCountdownLabel) return "window.recordingCountdown";
  if (is_display_indicator_label(label)) return "window.recordingDisplay";
  if (label == kDrawHintLabel) return "window.drawHint";
  if (label == kDrawOverlayLabel) return "window.drawOverlay";
  return std::nullopt;
}

}  // namespace

bool is_display_indicator_label(std::string_view label) {
  return label == kDisplayIndicatorLabel ||
         (label.starts_with(kDisplayIndicatorLabel) &&
          label.substr(kDisplayIndicatorLabel.size()).starts_with('-'));
}

DisplayGeometry display_geometry(const QScreen& screen) {
  const double scale = screen.devicePixelRatio();
  return {.bounds = physical(screen.geometry(), scale),
          .work_area = physical(screen.availableGeometry(), scale),
          .scale = scale};
}

RecorderWindows::RecorderWindows(AppShell& shell, SystemTray& tray,
                                 std::shared_ptr<recording::Recorder> recorder,
                                 std::shared_ptr<recording::RecorderShortcuts> shortcuts,
                                 std::shared_ptr<camera::CameraCapture> camera)
    : shell_(shell),
      tray_(tray),
      recorder_(std::move(recorder)),
      shortcuts_(std::move(shortcuts)),
      camera_overlay_(std::make_unique<CameraOverlay>(shell_, std::move(camera),
                                                      recorder_->card_layout_slot())) {
  drag_end_.setSingleShot(true);
  drag_end_.setInterval(kDragPauseMs);
  connect(&drag_end_, &QTimer::timeout, this, [this] {
    AppWindow* bar = shell_.window(recording::kRecorderWindowLabel);
    dragging_ = false;
    if (bar == nullptr) return;
    if (const auto display = window_monitor(*bar)) {
      const PixelRect now = outer_bounds(*bar);
      const PixelRect fenced = recording::fenced_to_display(now, display->bounds);
      if (fenced != now) set_window_bounds(*bar, fenced);
    }
    shell_.events().emit_to(std::string(recording::kRecorderWindowLabel),
                            std::string(kRecorderDragEvent), false);
  });
  // A bar that reaches over a panel is raised again, so the panel cannot cover it.
  keep_in_front_.setInterval(kKeepInFrontMs);
  connect(&keep_in_front_, &QTimer::timeout, this, [this] {
    AppWindow* bar = shell_.window(recording::kRecorderWindowLabel);
    if (bar == nullptr || !bar->isVisible()) return;
    const auto display = window_monitor(*bar);
    if (display && !inside(outer_bounds(*bar), display->work_area)) bar->raise();
  });
  connect(&shell_, &AppShell::window_opened, this, [this](AppWindow& window) {
    if (window.label() != kMainWindowLabel) return;
    connect(&window, &QObject::destroyed, this, [this] { on_main_destroyed(); });
  });
  connect(&tray_, &SystemTray::native_language_changed, this, [this] { relabel_windows(); });
  connect(&tray_, &SystemTray::recorder_requested, this, [this] {
    try {
      show_recorder_window();
    } catch (const CommandError& error) {
      warn(app_log(), "[tray] could not open recorder: " + error.message);
    }
  });
}

RecorderWindows::~RecorderWindows() = default;

// ---- Windows -----------------------------------------------------------------------------------

AppWindow& RecorderWindows::build_window(std::string_view label, std::string_view page,
                                         std::string_view title_key, LogicalSize size,
                                         bool focusable) {
  AppWindow* window = nullptr;
  try {
    window = &shell_.open_window(WindowSpec{
        .label = std::string(label),
        .title = QString::fromStdString(native_text(std::string(title_key))),
        .url = page_url(page),
        .size = QSize(static_cast<int>(size.width), static_cast<int>(size.height)),
        .minimum_size = QSize(1, 1),
        .background = QColor(0, 0, 0, 0),
    });
  } catch (const std::runtime_error& error) {
    throw CommandError{error.what()};
  }
  Qt::WindowFlags flags =
      Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::NoDropShadowWindowHint;
  if (!focusable) flags |= Qt::WindowDoesNotAcceptFocus;
  window->setWindowFlags(flags);
  window->setAttribute(Qt::WA_TranslucentBackground);
  if (!focusable) window->setAttribute(Qt::WA_ShowWithoutActivating);
  // The native window exists from here on, so its flags can change without hiding it.
  window->winId();
  return *window;
}

void RecorderWindows::set_window_bounds(AppWindow& window, const PixelRect& bounds) {
  // Qt places windows in logical pixels of the display they land on.
  double scale = window.devicePixelRatioF();
  for (QScreen* screen : QGuiApplication::screens()) {
    const DisplayGeometry display = display_geometry(*screen);
    if (inside({bounds.x, bounds.y, 1, 1}, display.bounds)) {
      scale = display.scale;
      break;
    }
  }
  const auto logical = [scale](int value) {
    return static_cast<int>(std::lround(static_cast<double>(value) / scale));
  };
  const QPoint place(logical(bounds.x), logical(bounds.y));
  // The window system reports the move later; a move to this place is ours, not a drag.
  if (window.label() == recording::kRecorderWindowLabel) placed_bar_at_ = place;
  window.setGeometry(place.x(), place.y(), logical(bounds.width), logical(bounds.height));
}

PixelRect RecorderWindows::outer_bounds(const AppWindow& window) const {
  return physical(window.frameGeometry(), window.devicePixelRatioF());
}

void RecorderWindows::set_click_through(AppWindow& window, bool through) {
  Qt::WindowFlags flags = window.windowFlags();
  flags.setFlag(Qt::WindowTransparentForInput, through);
  window.overrideWindowFlags(flags);
  if (QWindow* native = window.windowHandle())
    native->setFlag(Qt::WindowTransparentForInput, through);
}

void RecorderWindows::apply_capture_exclusion(AppWindow&) {
  // An X server gives every client the whole screen: no window can be left out of another
  // program's capture. The choice is kept (later windows read it) and said once.
  if (!capture_excluded_ || capture_warning_logged_) return;
  capture_warning_logged_ = true;
  warn(app_log(),
       "[recorder] could not exclude overlay from capture: this desktop cannot leave a window "
       "out of screen captures, so the recorder's windows are recorded");
}

void RecorderWindows::run_script(AppWindow& window, const std::string& script) {
  window.view().page()->runJavaScript(QString::fromStdString(script));
}

// ---- The recorder bar --------------------------------------------------------------------------

AppWindow& RecorderWindows::build_recorder_window() {
  AppWindow& window = build_window(recording::kRecorderWindowLabel, "recorder-window.html",
                                   "window.recorder", recording::kRecorderBarHomeSize, true);
  apply_capture_exclusion(window);
  install_fence(window);
  connect(&window, &QObject::destroyed, this, [this] { on_recorder_destroyed(); });
  return window;
}

void RecorderWindows::install_fence(AppWindow& window) {
  window.installEventFilter(this);
  keep_in_front_.start();
}

bool RecorderWindows::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Move) {
    const auto* bar = qobject_cast<AppWindow*>(watched);
    const QPoint place = static_cast<QMoveEvent*>(event)->pos();
    if (bar != nullptr && bar->isVisible() && place != placed_bar_at_) {
      if (!dragging_) {
        dragging_ = true;
        shell_.events().emit_to(std::string(recording::kRecorderWindowLabel),
                                std::string(kRecorderDragEvent), true);
      }
      drag_end_.start();
    }
  }
  return QObject::eventFilter(watched, event);
}

void RecorderWindows::place_recorder_bar(AppWindow& window) {
  const auto display = window_monitor(window);
  if (!display) return;
  set_window_bounds(window, recording::recorder_bar_home(*display));
}

void RecorderWindows::reveal_recorder_window(AppWindow& window) {
  window.show();
  platform::bring_to_front(window);
  shell_.events().emit_to(std::string(recording::kRecorderWindowLabel),
                          std::string(kRecorderShownEvent), nullptr);
}

void RecorderWindows::show_recorder_window() {
  shortcuts_->register_all();
  AppWindow* window = shell_.window(recording::kRecorderWindowLabel);
  if (window == nullptr) {
    window = &build_recorder_window();
    place_recorder_bar(*window);
  } else {
    if (window->isMinimized()) window->showNormal();
    // A bar on screen goes back home; a preloaded one keeps the place the preload gave it.
    if (window->isVisible()) place_recorder_bar(*window);
  }
  reveal_recorder_window(*window);
}

void RecorderWindows::size_recorder_bar_for_take(bool with_camera_picture) {
  if (!with_camera_picture) {
    resize_recorder_bar(recording::kRecorderBarHomeSize, true);
    return;
  }
  const AppWindow* bar = shell_.window(recording::kRecorderWindowLabel);
  if (bar == nullptr) return;
  resize_recorder_bar(recording::recorder_bar_with_camera(window_monitor(*bar)), true);
}

void RecorderWindows::resize_recorder_bar(LogicalSize size, bool within_work_area) {
  AppWindow* bar = shell_.window(recording::kRecorderWindowLabel);
  if (bar == nullptr) return;
  const auto display = window_monitor(*bar);
  if (!display) {
    bar->resize(static_cast<int>(size.width), static_cast<int>(size.height));
    return;
  }
  const PixelRect now = outer_bounds(*bar);
  const PixelRect sized = within_work_area
                              ? recording::recorder_bar_resized(*display, now.x, now.y, size)
                              : recording::recorder_bar_fitted(*display, now.x, now.y, size);
  if (sized != now) set_window_bounds(*bar, sized);
}

void RecorderWindows::show_recorder_bar() {
  settings_open_ = false;
  bool settings_were_visible = false;
  if (AppWindow* settings = shell_.window(kRecorderSettingsLabel)) {
    settings_were_visible = settings->isVisible();
    settings->hide();
  }
  shell_.events().emit_to(std::string(kMainWindowLabel), std::string(kSettingsVisibleEvent), false);
  AppWindow* bar = shell_.window(recording::kRecorderWindowLabel);
  if (settings_were_visible && bar != nullptr) platform::bring_to_front(*bar);
}

void RecorderWindows::close_recorder_toolbar() {
  hide_recorder_settings();
  if (AppWindow* bar = shell_.window(recording::kRecorderWindowLabel)) bar->close();
}

void RecorderWindows::on_recorder_destroyed() {
  keep_in_front_.stop();
  drag_end_.stop();
  dragging_ = false;
  close_display_indicators(false);
  close_recording_countdown();
  recorder_->finish_on_window_close(true);
  hide_recorder_settings();
  camera_overlay_->stop_camera_overlay();
  close_draw_windows();
  shortcuts_->unregister_all();
  restore_editor_after_recorder();
  // With the editor gone too, nothing is left to keep the application open.
  if (shell_.window(kMainWindowLabel) == nullptr) {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
  }
}

void RecorderWindows::on_main_destroyed() {
  close_display_indicators(true);
  close_recording_countdown();
  // Finished quietly: nobody is left to hear of the take.
  recorder_->finish_on_window_close(false);
  if (AppWindow* bar = shell_.window(recording::kRecorderWindowLabel)) bar->close();
}

void RecorderWindows::restore_editor_after_recorder() {
  if (!tray_.hidden_by_recorder()) return;
  if (AppWindow* main = shell_.window(kMainWindowLabel)) {
    try {
      tray_.set_main_window_hidden(false);
      platform::bring_to_front(*main);
    } catch (const CommandError& error) {
      warn(app_log(), "[recorder] could not restore Lumenquill: " + error.message);
    }
  }
  resize_recorder_bar(recording::kRecorderBarHomeSize, true);
}

void RecorderWindows::relabel_windows() {
  for (AppWindow* window : shell_.windows()) {
    if (const auto key = recorder_title_key(window->label())) {
      window->setWindowTitle(QString::fromStdString(native_text(std::string(*key))));
    }
  }
}

// ---- The settings card -------------------------------------------------------------------------

AppWindow& RecorderWindows::ensure_settings_window() {
  if (AppWindow* existing = shell_.window(kRecorderSettingsLabel)) return *existing;
  AppWindow& window = build_window(kRecorderSettingsLabel, "recorder.html",
                                   "window.recordingSettings", kSettingsInitialSize, true);
  // A close from the window system only hides the card, for the next opening.
  window.set_close_guarded(true);
  connect(&window, &AppWindow::close_requested, this, [this, &window] {
    settings_open_ = false;
    window.hide();
    shell_.events().emit_to(std::string(kMainWindowLabel), std::string(kSettingsVisibleEvent),
                            false);
    if (AppWindow* bar = shell_.window(recording::kRecorderWindowLabel)) {
      platform::bring_to_front(*bar);
    }
    shell_.events().emit_to(std::string(recording::kRecorderWindowLabel),
                            std::string(kSettingsClosedEvent), nullptr);
  });
  connect(&window, &QObject::destroyed, this, [this] {
    shell_.events().emit_to(std::string(kMainWindowLabel), std::string(kSettingsVisibleEvent),
                            false);
  });
  return window;
}

void RecorderWindows::show_recorder_settings() {
  AppWindow* bar = shell_.window(recording::kRecorderWindowLabel);
  if (bar == nullptr) throw CommandError{native_text("errors.recorderClosed")};
  settings_open_ = true;
  AppWindow& settings = ensure_settings_window();
  if (!settings.isVisible()) {
    if (const auto display = window_monitor(*bar)) {
      set_window_bounds(settings, recording::recorder_settings_bounds(*display));
    }
  }
  apply_capture_exclusion(settings);
  shell_.events().emit_to(std::string(recording::kRecorderWindowLabel),
                          std::string(kSettingsActionEvent), Json{{"action", "ready"}});
}

void RecorderWindows::present_recorder_settings() {
  if (!settings_open_) return;
  AppWindow* settings = shell_.window(kRecorderSettingsLabel);
  if (settings == nullptr || shell_.window(recording::kRecorderWindowLabel) == nullptr) return;
  settings->show();
  shell_.events().emit_to(std::string(kMainWindowLabel), std::string(kSettingsVisibleEvent), true);
  platform::bring_to_front(*settings);
}

void RecorderWindows::hide_recorder_settings() {
  settings_open_ = false;
  shell_.events().emit_to(std::string(kMainWindowLabel), std::string(kSettingsVisibleEvent), false);
  if (AppWindow* settings = shell_.window(kRecorderSettingsLabel)) settings->finish_close();
}

// ---- Commands ----------------------------------------------------------------------------------

void RecorderWindows::register_commands(CommandRouter& router) {
  camera_overlay_->register_commands(router);
  // The window commands answer null once their work is done.
  const auto add = [&router](std::string name, std::function<void(const Args&)> work) {
    router.add({.name = std::move(name),
                .arm = Arm::kSync,
                .body = [work = std::move(work)](const Args& args) {
                  work(args);
                  return Json(nullptr);
                }});
  };
  add("open_recorder_window", [this](const Args&) { show_recorder_window(); });
  add("preload_recorder_window", [this](const Args&) {
    if (shell_.window(recording::kRecorderWindowLabel) != nullptr) return;
    place_recorder_bar(build_recorder_window());
  });
  add("show_recorder_bar", [this](const Args&) { show_recorder_bar(); });
  add("close_recorder_toolbar", [this](const Args&) { close_recorder_toolbar(); });
  add("set_recorder_main_hidden",
      [this](const Args& args) { tray_.set_main_window_hidden(args.required<bool>("hidden")); });
  add("fit_recorder_bar", [this](const Args& args) {
    const auto width = args.required<double>("width");
    const auto height = args.required<double>("height");
    if (!std::isfinite(width) || width <= 0) args.invalid("width", "a size must be positive");
    if (!std::isfinite(height) || height <= 0) args.invalid("height", "a size must be positive");
    resize_recorder_bar({width, height}, false);
  });
  add("set_recorder_capture_excluded", [this](const Args& args) {
    capture_excluded_ = args.required<bool>("excluded");
    for (AppWindow* window : shell_.windows()) {
      const std::string& label = window->label();
      if (label == recording::kRecorderWindowLabel || label == kRecorderSettingsLabel ||
          label == kCountdownLabel || label == kDrawHintLabel ||
          is_display_indicator_label(label)) {
        apply_capture_exclusion(*window);
      }
    }
  });
  add("preload_recorder_settings", [this](const Args&) {
    if (shell_.window(recording::kRecorderWindowLabel) != nullptr) ensure_settings_window();
  });
  add("show_recorder_settings", [this](const Args&) { show_recorder_settings(); });
  add("present_recorder_settings", [this](const Args&) { present_recorder_settings(); });
  add("show_recording_countdown",
      [this](const Args& args) { show_recording_countdown(args.optional<std::uint32_t>("n")); });
  router.add(
      {.name = "identify_recording_display", .arm = Arm::kAsync, .body = [this](const Args& args) {
         const auto handle = args.optional<std::string>("hmonitor");
         if (handle) {
           run_on_main([&] { identify_recording_display(*handle); },
                       native_text("errors.recorderClosed"));
           return Json(nullptr);
         }
         // The pages' fade-outs run out before the answer, off the main thread.
         std::chrono::milliseconds wait{0};
         run_on_main([&] { wait = fade_out_display_indicators({}); },
                     native_text("errors.recorderClosed"));
         if (wait.count() > 0) std::this_thread::sleep_for(wait);
         run_on_main([this] { hide_faded_indicators(); }, native_text("errors.recorderClosed"));
         return Json(nullptr);
       }});
  add("show_draw_overlay",
      [this](const Args& args) { show_draw_overlay(args.optional<std::string>("hmonitor")); });
  add("set_draw_mode", [this](const Args& args) { set_draw_mode(args.required<bool>("active")); });
  add("hide_draw_overlay", [this](const Args&) { hide_draw_overlay(); });
  router.add({.name = "draw_overlay_mounted", .arm = Arm::kSync, .body = [this](const Args&) {
                qCInfo(app_log()).noquote()
                    << "[draw overlay] page mounted, armed=" << (draw_armed_ ? "true" : "false");
                return Json(draw_armed_);
              }});
  add("set_draw_hint", [this](const Args& args) {
    const auto value = args.optional<Json>("hint");
    std::optional<DrawHint> hint;
    if (value) {
      if (!value->is_object()) args.invalid("hint", "expected an object or null");
      const Invocation inner{.command = args.command(), .args = *value};
      const Args fields(inner);
      hint = DrawHint{.toggle = fields.required<std::string>("toggle"),
                      .keep = fields.required<bool>("keep"),
                      .fade_seconds = fields.required<double>("fadeSeconds")};
    }
    set_draw_hint(hint);
  });
}

}  // namespace lq::shell
