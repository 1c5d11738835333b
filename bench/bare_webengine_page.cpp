// The cold-start baseline: the least a Qt WebEngine application does before it shows a page, one
// window with one web view that loads a small page in the application's start colour and shows
// itself once the page has loaded. It runs until it is told to end. Given an address, it loads
// that page instead, so page benchmarks run in the application's engine; with
// LUMENQUILL_DEVTOOLS_PORT it opens the DevTools port on loopback, as the application does. Its
// window composes as the application's do: in software where the only OpenGL is a software
// rasteriser (the benches' virtual X server), where a frame passed through that OpenGL costs as
// much as the page's drawing and the baseline would carry that cost.
//   bare_webengine_page [address]
#include <unistd.h>

#include <QApplication>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineView>

#include "shell/compositing.h"

int main(int argc, char** argv) {
  // Chromium's sandbox cannot start as root (containers, CI), as for the application.
  if (::geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  if (const QByteArray port = qgetenv("LUMENQUILL_DEVTOOLS_PORT"); !port.isEmpty()) {
    qputenv("QTWEBENGINE_REMOTE_DEBUGGING", QByteArray("127.0.0.1:") + port);
  }
  QApplication app(argc, argv);
  lq::shell::choose_window_compositing();
  QWebEngineView view;
  view.setWindowTitle(QStringLiteral("bare page"));
  // Page benchmarks lay out a 1,400 px pane; the cold start keeps the application's window size.
  view.resize(argc > 1 ? 1440 : 1280, 820);
  view.page()->setBackgroundColor(QColor(0x0f, 0x11, 0x15));
  QObject::connect(
      view.page(), &QWebEnginePage::loadFinished, &view, [&view] { view.show(); },
      Qt::SingleShotConnection);
  if (argc > 1) {
    view.load(QUrl(QString::fromLocal8Bit(argv[1])));
  } else {
    view.setHtml(
        QStringLiteral("<!doctype html><html><body style=\"background:#0f1115;color:#eee\">"
                       "<p>bare page</p></body></html>"));
  }
  return QApplication::exec();
}
