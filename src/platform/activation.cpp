#include "platform/activation.h"

#include <QWidget>
#include <QWindow>

namespace lq::platform {

void bring_to_front(QWidget& window) {
  if (window.isMinimized()) {
    window.setWindowState((window.windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
  }
  window.show();
  window.raise();
  window.activateWindow();
  if (QWindow* handle = window.windowHandle()) handle->requestActivate();
}

}  // namespace lq::platform
