#include "shell/camera_overlay_window.h"

#include <QBitmap>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QRegion>
#include <QScreen>
#include <QTransform>
#include <cmath>

#include "platform/compositor.h"
#include "recording/window_geometry.h"
#include "shell/logging.h"
#include "shell/recorder_windows.h"

namespace lq::shell {
namespace {

using recording::CardCursor;
using recording::CardRect;

constexpr int kKeepAbovePanelsMs = 250;

CardRect card_rect(const recording::PixelRect& rect) {
  return {static_cast<double>(rect.x), static_cast<double>(rect.y), static_cast<double>(rect.width),
          static_cast<double>(rect.height)};
}

// The display the settings name, when it is connected.
QScreen* named_screen(const std::optional<std::string>& hmonitor) {
  if (!hmonitor) return nullptr;
  const auto handle = recording::parse_display_handle(*hmonitor);
  if (!handle) return nullptr;
  const auto origin = display_origin(*handle);
  return origin ? screen_at_origin(origin->first, origin->second) : nullptr;
}

bool desktop_is_dark() {
  return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
}

Qt::CursorShape cursor_shape(CardCursor cursor) {
  switch (cursor) {
    case CardCursor::kHand:
      return Qt::PointingHandCursor;
    case CardCursor::kMove:
      return Qt::SizeAllCursor;
    case CardCursor::kResizeNwse:
      return Qt::SizeFDiagCursor;
    case CardCursor::kResizeNs:
      return Qt::SizeVerCursor;
    case CardCursor::kResizeNesw:
      return Qt::SizeBDiagCursor;
    case CardCursor::kResizeWe:
      return Qt::SizeHorCursor;
    case CardCursor::kArrow:
      break;
  }
  return Qt::ArrowCursor;
}

bool inside(const CardRect& card, const CardRect& area) {
  return card.x >= area.x && card.y >= area.y && card.x + card.width <= area.x + area.width &&
         card.y + card.height <= area.y + area.height;
}

}  // namespace

CameraOverlayWindow::CameraOverlayWindow(std::shared_ptr<camera::LatestCameraPicture> pictures,
                                         Hooks hooks)
    : pictures_(std::move(pictures)), hooks_(std::move(hooks)), dark_(desktop_is_dark()) {
  setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                 Qt::NoDropShadowWindowHint | Qt::WindowDoesNotAcceptFocus);
  setAttribute(Qt::WA_TranslucentBackground);
  setAttribute(Qt::WA_ShowWithoutActivating);
  setMouseTracking(true);
  setWindowTitle(QStringLiteral("Camera"));
  setGeometry(0, 0, 1, 1);
  winId();
  // Called on the thread that publishes a picture; only the first of a burst asks for a redraw.
  pictures_->set_picture_listener([this] {
    if (redraw_pending_.exchange(true)) return;
    QMetaObject::invokeMethod(
        this,
        [this] {
          redraw_pending_ = false;
          if (isVisible() && settings_ && settings_->live) draw();
        },
        Qt::QueuedConnection);
  });
  // A card that reaches over a panel is raised again, so the panel cannot cover it.
  keep_above_panels_.setInterval(kKeepAbovePanelsMs);
  connect(&keep_above_panels_, &QTimer::timeout, this, [this] {
    const auto& card = card_.card();
    if (isVisible() && card && !inside(*card, card_.work_area())) raise();
  });
  keep_above_panels_.start();
}

CameraOverlayWindow::~CameraOverlayWindow() {
  pictures_->set_picture_listener(nullptr);
  presses_.reset();
}

void CameraOverlayWindow::warn_once(const std::string& text) {
  if (last_error_ == text) return;
  last_error_ = text;
  warn(app_log(), "[camera overlay] " + text);
}

void CameraOverlayWindow::take_up(const recording::CameraOverlaySettings& settings,
                                  const QWidget* anchor) {
  QScreen* screen = named_screen(settings.hmonitor);
  if (screen == nullptr && anchor != nullptr) screen = anchor->screen();
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) {
    warn(app_log(), "[camera overlay] no display to place it on");
  } else {
    const recording::DisplayGeometry display = display_geometry(*screen);
    card_.place(reinterpret_cast<std::uintptr_t>(screen), card_rect(display.bounds),
                card_rect(display.work_area), display.scale, settings.width, settings.height);
  }
  card_.set_look(settings.shape, settings.corner_radius, settings.mirror);
  dark_ = settings.dark.value_or(desktop_is_dark());
  if (capture_included_ != settings.captured) {
    capture_included_ = settings.captured;
    if (!settings.captured) {
      warn(app_log(),
           "[camera overlay] could not set whether it is recorded: this desktop cannot leave a "
           "window out of screen captures, so the camera card is recorded");
    }
  }
  settings_ = settings;
  hooks_.publish_layout(card_.layout());
  if (settings.show) {
    // Without a compositing manager clear pixels would show black: the window takes the card's
    // shape instead.
    shaped_ = !platform::compositor_running();
    if (!shaped_) clearMask();
    draw();
    if (!isVisible()) show();
  } else {
    card_.hide();
    follow_selection();
    hide();
  }
}

void CameraOverlayWindow::draw() {
  const auto& card = card_.card();
  if (!settings_ || !card) return;
  const CardScene scene{.card = *card,
                        .scale = card_.scale(),
                        .shape = settings_->shape,
                        .corner_radius = settings_->corner_radius,
                        .mirror = settings_->mirror,
                        .handles_shown = card_.handles_shown(),
                        .button_shown = card_.button_shown(),
                        .dark = dark_,
                        .note = settings_->note,
                        .crop = settings_->crop,
                        .picture = settings_->live ? pictures_->read() : nullptr};
  auto drawn = renderer_.draw_camera_card(scene);
  if (!drawn) {
    warn_once(drawn.error());
    return;
  }
  last_error_.reset();
  frame_ = std::move(drawn).value();
  // Qt places windows in logical pixels of their display.
  const double scale = card_.scale();
  const recording::CardFrame at = recording::card_frame(*card, scale);
  const auto logical = [scale](std::int32_t value) {
    return static_cast<int>(std::lround(value / scale));
  };
  const QRect wanted(logical(at.left), logical(at.top), logical(at.width), logical(at.height));
  if (geometry() != wanted) setGeometry(wanted);
  if (shaped_) {
    QRegion shape(QBitmap::fromImage(frame_.createAlphaMask()));
    if (scale != 1.0) shape = QTransform::fromScale(1 / scale, 1 / scale).map(shape);
    if (shape != mask()) setMask(shape);
  }
  update();
}

void CameraOverlayWindow::paintEvent(QPaintEvent*) {
  if (frame_.isNull()) return;
  QPainter painter(this);
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  painter.drawImage(QRectF(rect()), frame_, QRectF(frame_.rect()));
}

std::pair<double, double> CameraOverlayWindow::physical(const QPointF& global) const {
  const double scale = card_.scale();
  return {global.x() * scale, global.y() * scale};
}

void CameraOverlayWindow::show_cursor(double x, double y) {
  setCursor(cursor_shape(card_.cursor(x, y)));
}

void CameraOverlayWindow::react(const recording::CardReaction& reaction) {
  if (reaction.moved) hooks_.publish_layout(card_.layout());
  if (reaction.resized_to) hooks_.resized(*reaction.resized_to);
  if (reaction.settings_clicked) hooks_.settings_pressed();
  follow_selection();
  if (reaction.redraw || reaction.moved) draw();
}

void CameraOverlayWindow::follow_selection() {
  if (!card_.selected()) {
    presses_.reset();
    presses_refused_ = false;
    return;
  }
  if (presses_ || presses_refused_) return;
  auto watch = platform::PointerPresses::watch([this](int x, int y) {
    QMetaObject::invokeMethod(
        this,
        [this, x, y] {
          if (!card_.near_card(x, y)) react(card_.deselect());
        },
        Qt::QueuedConnection);
  });
  if (watch) {
    presses_ = std::move(watch).value();
  } else {
    presses_refused_ = true;
    warn(app_log(), "[camera overlay] could not watch for clicks outside it: " + watch.error());
  }
}

void CameraOverlayWindow::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const auto [x, y] = physical(event->globalPosition());
  react(card_.press(x, y, recording::CameraCard::Clock::now()));
  show_cursor(x, y);
}

void CameraOverlayWindow::mouseMoveEvent(QMouseEvent* event) {
  const auto [x, y] = physical(event->globalPosition());
  react(card_.move(x, y));
  show_cursor(x, y);
}

void CameraOverlayWindow::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const auto [x, y] = physical(event->globalPosition());
  react(card_.release(std::pair{x, y}, recording::CameraCard::Clock::now()));
  show_cursor(x, y);
}

void CameraOverlayWindow::leaveEvent(QEvent*) {
  react(card_.leave());
}

void CameraOverlayWindow::changeEvent(QEvent* event) {
  const bool palette =
      event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange;
  if (palette && !(settings_ && settings_->dark)) {
    dark_ = desktop_is_dark();
    if (isVisible()) draw();
  }
  QWidget::changeEvent(event);
}

}  // namespace lq::shell
