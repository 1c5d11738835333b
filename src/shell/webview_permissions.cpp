#include "shell/webview_permissions.h"

#include <QWebEnginePage>

namespace lq::shell {

bool is_own_page_origin(const QUrl& origin, const QUrl& pages) {
  return origin.isValid() && !origin.scheme().isEmpty() && origin.scheme() == pages.scheme() &&
         origin.host() == pages.host() && origin.port() == -1 && origin.userInfo().isEmpty();
}

void attach_webview_permissions(QWebEnginePage& page, const QUrl& pages) {
  QObject::connect(&page, &QWebEnginePage::featurePermissionRequested, &page,
                   [&page, pages](const QUrl& origin, QWebEnginePage::Feature feature) {
                     page.setFeaturePermission(origin, feature,
                                               is_own_page_origin(origin, pages)
                                                   ? QWebEnginePage::PermissionGrantedByUser
                                                   : QWebEnginePage::PermissionDeniedByUser);
                   });
}

}  // namespace lq::shell
