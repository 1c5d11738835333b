// Guarded browser features (microphone, camera, screen capture, notifications, location, pointer
// lock, the clipboard) for the application's own pages: every request from the page scheme's own
// origin is granted at once without a prompt, whatever the feature; a request from any other origin
// is refused, as the engine has no prompt of its own here.
#pragma once

#include <QUrl>

class QWebEnginePage;

namespace lq::shell {

// The application's pages: the scheme and host of `pages` (the page server's address), no port and
// no user.
bool is_own_page_origin(const QUrl& origin, const QUrl& pages);

// Answers every permission request of `page` from now on, and lets its scripts use the clipboard
// and show elements full screen while it shows one of the application's pages.
void attach_webview_permissions(QWebEnginePage& page, const QUrl& pages);

}  // namespace lq::shell
