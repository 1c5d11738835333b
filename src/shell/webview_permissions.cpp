#include "shell/webview_permissions.h"

#include <QWebEnginePage>
#include <QWebEngineSettings>

namespace lq::shell {

bool is_own_page_origin(const QUrl& origin, const QUrl& pages) {
  return origin.isValid() && !origin.scheme().isEmpty() && origin.scheme() == pages.scheme() &&
         origin.host() == pages.host() && origin.port() == -1 && origin.userInfo().isEmpty();
}

void attach_webview_permissions(QWebEnginePage& page, const QUrl& pages) {
  // The engine's clipboard, media and full-screen switches hold for the whole page, whatever it
  // shows: they follow the page's address, on for the application's own pages and off for any
  // other. The preview starts its media elements from its playback loop, long after the press that
  // asked.
  const auto follow = [&page, pages](const QUrl& url) {
    const bool own = is_own_page_origin(url, pages);
    page.settings()->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, own);
    page.settings()->setAttribute(QWebEngineSettings::JavascriptCanPaste, own);
    page.settings()->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, !own);
    page.settings()->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, own);
  };
  follow(pages);
  QObject::connect(&page, &QWebEnginePage::urlChanged, &page, follow);
  QObject::connect(&page, &QWebEnginePage::featurePermissionRequested, &page,
                   [&page, pages](const QUrl& origin, QWebEnginePage::Feature feature) {
                     page.setFeaturePermission(origin, feature,
                                               is_own_page_origin(origin, pages)
                                                   ? QWebEnginePage::PermissionGrantedByUser
                                                   : QWebEnginePage::PermissionDeniedByUser);
                   });
}

}  // namespace lq::shell
