#include "shell/camera_overlay.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <cmath>

#include "commands/camera_commands.h"
#include "recording/recorder.h"
#include "recording/window_geometry.h"
#include "shell/app_shell.h"
#include "shell/app_window.h"
#include "shell/camera_overlay_window.h"

namespace lq::shell {

CameraOverlay::CameraOverlay(AppShell& shell, std::shared_ptr<camera::CameraCapture> camera,
                             recording::CardLayoutSlot& layout_slot)
    : shell_(shell), camera_(std::move(camera)), layout_slot_(layout_slot) {
  // Display and scale changes take the last settings up again.
  for (QScreen* screen : QGuiApplication::screens()) watch_screen(screen);
  connect(qGuiApp, &QGuiApplication::screenAdded, this, [this](QScreen* screen) {
    watch_screen(screen);
    take_up();
  });
  // The windows leave a removed screen after this signal.
  connect(qGuiApp, &QGuiApplication::screenRemoved, this,
          [this] { QTimer::singleShot(0, this, [this] { take_up(); }); });
}

CameraOverlay::~CameraOverlay() = default;

void CameraOverlay::watch_screen(QScreen* screen) {
  for (const auto change : {&QScreen::geometryChanged, &QScreen::availableGeometryChanged}) {
    connect(screen, change, this, [this] { take_up(); });
  }
  connect(screen, &QScreen::logicalDotsPerInchChanged, this, [this] { take_up(); });
}

void CameraOverlay::take_up() {
  if (window_ && settings_) window_->take_up(*settings_, anchor_);
}

void CameraOverlay::update_camera_overlay(const recording::CameraOverlaySettings& settings) {
  AppWindow* bar = shell_.window(recording::kRecorderWindowLabel);
  if (settings.show && bar == nullptr) return;
  const bool named =
      settings.hmonitor && recording::parse_display_handle(*settings.hmonitor).has_value();
  if (!named && bar != nullptr) anchor_ = bar;
  if (settings.show && !window_) {
    window_ = std::make_unique<CameraOverlayWindow>(
        camera_->pictures(), CameraOverlayWindow::Hooks{
                                 .resized = [this](double size) { notify_overlay_resized(size); },
                                 .settings_pressed = [this] { notify_overlay_settings_pressed(); },
                                 .publish_layout =
                                     [this](const std::optional<recording::CardLayout>& layout) {
                                       layout_slot_.store(layout);
                                     },
                             });
  }
  settings_ = settings;
  take_up();
}

void CameraOverlay::stop_camera_overlay() {
  if (settings_) settings_->show = false;
  anchor_ = nullptr;
  window_.reset();
  layout_slot_.store(std::nullopt);
  if (const auto session = camera_->current_session_id()) {
    shell_.pool()->post([camera = camera_, id = *session] { camera->end_camera_session(id); });
  }
}

void CameraOverlay::notify_overlay_resized(double size) {
  shell_.emit_to(std::string(recording::kRecorderWindowLabel),
                 std::string(kCameraOverlaySizeChangedEvent),
                 std::isfinite(size) ? Json(size) : Json(nullptr));
}

void CameraOverlay::notify_overlay_settings_pressed() {
  shell_.emit_to(std::string(recording::kRecorderWindowLabel),
                 std::string(kCameraOverlaySettingsEvent), nullptr);
}

void CameraOverlay::register_commands(CommandRouter& router) {
  router.add({.name = "update_camera_overlay", .arm = Arm::kSync, .body = [this](const Args& args) {
                update_camera_overlay(read_overlay_update(args));
                return Json(nullptr);
              }});
}

}  // namespace lq::shell
