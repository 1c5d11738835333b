// Bringing a window of this process to the front: restored when minimised, shown when hidden,
// raised and given the input focus. On X11 the window manager decides in the end; the request
// goes through the usual activation message.
#pragma once

class QWidget;

namespace lq::platform {

void bring_to_front(QWidget& window);

}  // namespace lq::platform
