// The camera card's window: a frameless, stays-on-top tool window that never takes the focus and
// floats over the display being recorded, showing the latest camera picture in a round-cornered
// card. It is placed on the display the settings name (else the recorder bar's, else the primary
// one) and keeps its relative place across display changes. The pointer selects the card with a
// click, moves it by dragging, resizes it by its handles and presses its settings button; while it
// is selected, a press anywhere else on the screen deselects it. New camera pictures are drawn
// once however many arrive while a redraw waits. With a compositing manager the window is
// translucent; without one its shape is cut to what the card draws, so nothing black shows around
// it. X11 cannot leave a window out of screen captures: a wish to do so is logged once.
#pragma once

#include <QImage>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "camera/camera_picture.h"
#include "platform/pointer_presses.h"
#include "recording/camera_card.h"
#include "shell/camera_overlay_render.h"

namespace lq::shell {

class CameraOverlayWindow : public QWidget {
  Q_OBJECT

 public:
  struct Hooks {
    // A resize ended: the card's size percent.
    std::function<void(double size)> resized;
    // The settings button was pressed and released on it.
    std::function<void()> settings_pressed;
    // The card's place and look changed; none once nothing is placed.
    std::function<void(const std::optional<recording::CardLayout>&)> publish_layout;
  };

  CameraOverlayWindow(std::shared_ptr<camera::LatestCameraPicture> pictures, Hooks hooks);
  ~CameraOverlayWindow() override;

  // Takes up the settings: places the card, applies its look and shows or hides it. `anchor`
  // gives the display when the settings name none that is connected.
  void take_up(const recording::CameraOverlaySettings& settings, const QWidget* anchor);

  const recording::CameraCard& card() const { return card_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void draw();
  void react(const recording::CardReaction& reaction);
  void follow_selection();
  void show_cursor(double x, double y);
  std::pair<double, double> physical(const QPointF& global) const;
  void warn_once(const std::string& text);

  std::shared_ptr<camera::LatestCameraPicture> pictures_;
  Hooks hooks_;
  recording::CameraCard card_;
  CameraCardRenderer renderer_;
  std::optional<recording::CameraOverlaySettings> settings_;
  QImage frame_;
  bool dark_ = false;
  bool shaped_ = false;
  std::optional<bool> capture_included_;
  std::optional<std::string> last_error_;
  std::unique_ptr<platform::PointerPresses> presses_;
  bool presses_refused_ = false;
  std::atomic<bool> redraw_pending_{false};
  QTimer keep_above_panels_;
};

}  // namespace lq::shell
