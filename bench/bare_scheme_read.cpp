// The page engine's own cost of a whole-file read through a custom scheme: a bare Qt WebEngine page
// reads one file through a scheme registered as the local-file scheme is (secure, CORS-enabled),
// whose handler replies with the open file, the way page_file_read.mjs reads it in the application.
// Prints each round's milliseconds and their median; so the application's figure can be told
// apart from what any custom-scheme handler of this engine costs.
//   bare_scheme_read <file> [rounds]
#include <unistd.h>

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>
#include <cstdio>
#include <vector>

#include "median.h"

namespace {

constexpr char kScheme[] = "bare";

class FileSchemeHandler : public QWebEngineUrlSchemeHandler {
 public:
  FileSchemeHandler(QString file, QObject* parent)
      : QWebEngineUrlSchemeHandler(parent), file_(std::move(file)) {}

  void requestStarted(QWebEngineUrlRequestJob* job) override {
    if (job->requestUrl().path() == QStringLiteral("/file")) {
      auto* file = new QFile(file_, job);
      if (!file->open(QIODevice::ReadOnly)) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
      }
      job->reply("application/octet-stream", file);
      return;
    }
    auto* page = new QBuffer(job);
    page->setData("<!doctype html><html><body>bare read</body></html>");
    page->open(QIODevice::ReadOnly);
    job->reply("text/html", page);
  }

 private:
  QString file_;
};

// The page hands each round's milliseconds over as console lines.
class ReadingPage : public QWebEnginePage {
 public:
  ReadingPage(QWebEngineProfile* profile, QObject* parent) : QWebEnginePage(profile, parent) {}
  std::vector<double> rounds;

 protected:
  void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString& message, int,
                                const QString&) override {
    if (message.startsWith(QStringLiteral("round "))) {
      rounds.push_back(message.mid(6).toDouble());
    } else if (message.startsWith(QStringLiteral("failed"))) {
      std::fprintf(stderr, "bare_scheme_read: %s\n", message.toUtf8().constData());
      QApplication::exit(1);
    } else if (message == QStringLiteral("done")) {
      QApplication::exit(0);
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <file> [rounds]\n", argv[0]);
    return 2;
  }
  // Chromium's sandbox cannot start as root (containers, CI), as for the application.
  if (::geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  QWebEngineUrlScheme scheme(kScheme);
  scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
  scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled);
  QWebEngineUrlScheme::registerScheme(scheme);
  QApplication app(argc, argv);
  const QString file = QString::fromLocal8Bit(argv[1]);
  const int rounds = std::max(1, argc > 2 ? std::atoi(argv[2]) : 5);
  const qint64 size = QFile(file).size();

  QWebEngineProfile profile;
  profile.installUrlSchemeHandler(kScheme, new FileSchemeHandler(file, &profile));
  int code = 0;
  {
    QWebEngineView view;
    auto* page = new ReadingPage(&profile, &view);
    view.setPage(page);
    view.resize(400, 300);
    view.show();
    QObject::connect(
        page, &QWebEnginePage::loadFinished, page,
        [page, rounds, size] {
          page->runJavaScript(QStringLiteral(R"((async () => {
            try {
              for (let round = 0; round < %1; round += 1) {
                const started = performance.now();
                const bytes = await new Promise((resolve, reject) => {
                  const request = new XMLHttpRequest();
                  request.open('GET', 'bare://localhost/file');
                  request.responseType = 'arraybuffer';
                  request.onload = () => resolve(new Uint8Array(request.response));
                  request.onerror = () => reject(new Error('read failed'));
                  request.send();
                });
                const took = performance.now() - started;
                if (bytes.length !== %2) throw new Error('short read: ' + bytes.length);
                console.log('round ' + took);
              }
              console.log('done');
            } catch (error) {
              console.log('failed ' + error);
            }
          })())")
                                  .arg(rounds)
                                  .arg(size));
        },
        Qt::SingleShotConnection);
    view.setUrl(QUrl(QStringLiteral("bare://localhost/")));
    code = QApplication::exec();
    if (code == 0) {
      std::printf("bare engine page read: median %.1f ms of %zu rounds\n",
                  lq::bench::median(page->rounds), page->rounds.size());
    }
  }
  return code;
}
