#include "shell/window_drops.h"

#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QTimer>
#include <QUrl>
#include <QWebEngineView>
#include <cmath>
#include <string>

#include "commands/command_dispatch.h"
#include "shell/app_window.h"
#include "shell/event_hub.h"

namespace lq::shell {
namespace {

// The local files a drag carries; anything else it may carry (web addresses) is not a file.
Json local_paths(const QMimeData* data) {
  Json paths = Json::array();
  if (data == nullptr || !data->hasUrls()) return paths;
  for (const QUrl& url : data->urls()) {
    if (url.isLocalFile()) paths.push_back(url.toLocalFile().toStdString());
  }
  return paths;
}

Json position_in_view(const AppWindow& window, const QWidget& receiver, const QDropEvent& event) {
  const QPoint global = receiver.mapToGlobal(event.position().toPoint());
  const QPoint local = window.view().mapFromGlobal(global);
  const qreal scale = window.devicePixelRatioF();
  return {{"x", std::lround(local.x() * scale)}, {"y", std::lround(local.y() * scale)}};
}

}  // namespace

WindowDrops::WindowDrops(EventHub& events, QObject* parent) : QObject(parent), events_(events) {}

void WindowDrops::leave_now() {
  if (!leave_pending_) return;
  leave_pending_ = false;
  if (over_) events_.emit_to(over_->label(), kDragLeaveEvent, nullptr);
  over_.clear();
}

bool WindowDrops::eventFilter(QObject* watched, QEvent* event) {
  const auto type = event->type();
  if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::DragLeave &&
      type != QEvent::Drop) {
    return false;
  }
  auto* receiver = qobject_cast<QWidget*>(watched);
  auto* window = receiver != nullptr ? qobject_cast<AppWindow*>(receiver->window()) : nullptr;
  if (window == nullptr) return false;

  if (type == QEvent::DragEnter) {
    auto& enter = static_cast<QDragEnterEvent&>(*event);
    Json paths = local_paths(enter.mimeData());
    if (paths.empty()) return false;
    enter.acceptProposedAction();
    if (leave_pending_ && over_ == window) {
      leave_pending_ = false;
      events_.emit_to(window->label(), kDragOverEvent,
                      {{"position", position_in_view(*window, *receiver, enter)}});
      return true;
    }
    leave_now();
    over_ = window;
    events_.emit_to(
        window->label(), kDragEnterEvent,
        {{"paths", std::move(paths)}, {"position", position_in_view(*window, *receiver, enter)}});
    return true;
  }
  if (over_ != window) return false;
  if (type == QEvent::DragLeave) {
    leave_pending_ = true;
    QTimer::singleShot(0, this, [this] { leave_now(); });
    return true;
  }
  leave_pending_ = false;
  auto& moved = static_cast<QDropEvent&>(*event);
  moved.acceptProposedAction();
  if (type == QEvent::DragMove) {
    events_.emit_to(window->label(), kDragOverEvent,
                    {{"position", position_in_view(*window, *receiver, moved)}});
    return true;
  }
  over_.clear();
  events_.emit_to(window->label(), kDragDropEvent,
                  {{"paths", local_paths(moved.mimeData())},
                   {"position", position_in_view(*window, *receiver, moved)}});
  return true;
}

}  // namespace lq::shell
