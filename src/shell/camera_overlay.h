// The camera card's state between the recorder bar's updates: the last settings the bar sent, the
// bar whose display the card follows when the settings name none, and the card's window, made by
// the first update that shows the card and closed with the bar. "update_camera_overlay" replaces
// the settings whole; the window takes them up again after display changes without a new update.
// The card reports a finished resize and a press of its settings button to the bar as
// "camera-overlay-size-changed" and "camera-overlay-settings"; where it lies reaches a
// screen-and-camera take's layout record through the recorder's card layout slot.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>
#include <string_view>

#include "camera/camera_capture.h"
#include "commands/command_dispatch.h"
#include "recording/camera_card.h"
#include "recording/camera_layout.h"

class QScreen;

namespace lq::shell {

class AppShell;
class CameraOverlayWindow;

inline constexpr std::string_view kCameraOverlaySettingsEvent = "camera-overlay-settings";
inline constexpr std::string_view kCameraOverlaySizeChangedEvent = "camera-overlay-size-changed";

class CameraOverlay : public QObject {
  Q_OBJECT

 public:
  CameraOverlay(AppShell& shell, std::shared_ptr<camera::CameraCapture> camera,
                recording::CardLayoutSlot& layout_slot);
  ~CameraOverlay() override;

  void register_commands(CommandRouter& router);

  // Main thread. With the bar closed, an update that shows the card changes nothing; one that
  // hides it is kept for later.
  void update_camera_overlay(const recording::CameraOverlaySettings& settings);
  // Main thread, when the bar is gone: the card closes, what it published goes, and the camera
  // session running now is ended once a change under way is done.
  void stop_camera_overlay();

 private:
  void take_up();
  void watch_screen(QScreen* screen);
  void notify_overlay_resized(double size);
  void notify_overlay_settings_pressed();

  AppShell& shell_;
  std::shared_ptr<camera::CameraCapture> camera_;
  recording::CardLayoutSlot& layout_slot_;
  std::optional<recording::CameraOverlaySettings> settings_;
  QPointer<QWidget> anchor_;
  std::unique_ptr<CameraOverlayWindow> window_;
};

}  // namespace lq::shell
