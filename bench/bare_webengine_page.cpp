// The cold-start baseline: the least a Qt WebEngine application does before it shows a page, one
// window with one web view that loads a small page in the application's start colour and shows
// itself once the page has loaded. It runs until it is told to end.
//   bare_webengine_page
#include <unistd.h>

#include <QApplication>
#include <QWebEnginePage>
#include <QWebEngineView>

int main(int argc, char** argv) {
  // Chromium's sandbox cannot start as root (containers, CI), as for the application.
  if (::geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  QApplication app(argc, argv);
  QWebEngineView view;
  view.setWindowTitle(QStringLiteral("bare page"));
  view.resize(1280, 820);
  view.page()->setBackgroundColor(QColor(0x0f, 0x11, 0x15));
  QObject::connect(
      view.page(), &QWebEnginePage::loadFinished, &view, [&view] { view.show(); },
      Qt::SingleShotConnection);
  view.setHtml(
      QStringLiteral("<!doctype html><html><body style=\"background:#0f1115;color:#eee\">"
                     "<p>bare page</p></body></html>"));
  return QApplication::exec();
}
