// Files dragged onto a window from another program reach that window's page as four events:
// "window://drag-enter" {paths, position}, "window://drag-over" {position}, "window://drag-leave"
// (null) and "window://drag-drop" {paths, position}. A position is {"x", "y"} in physical pixels
// of the web view. Such a drag is the shell's, not the page's: the page's own drag and drop never
// sees it, while drags without local files (text, links, the page's own elements) pass untouched.
#pragma once

#include <QObject>
#include <QPointer>

namespace lq::shell {

class AppWindow;
class EventHub;

inline constexpr char kDragEnterEvent[] = "window://drag-enter";
inline constexpr char kDragOverEvent[] = "window://drag-over";
inline constexpr char kDragLeaveEvent[] = "window://drag-leave";
inline constexpr char kDragDropEvent[] = "window://drag-drop";

// Watches every widget of the application; install it on the application object. Main thread.
class WindowDrops final : public QObject {
 public:
  WindowDrops(EventHub& events, QObject* parent);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Tells the page of the window the drag was over that it left, unless it came back meanwhile.
  void leave_now();

  EventHub& events_;
  // The window a file drag is over, from its enter to its leave or drop.
  QPointer<AppWindow> over_;
  // Moving between the widgets of one window is a leave of one and an enter of the next, sent
  // together: the page hears of the leave only once the event loop has turned without an enter.
  bool leave_pending_ = false;
};

}  // namespace lq::shell
