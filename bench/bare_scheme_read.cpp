// The page engine's own cost of a whole-file read, each way a page can read local bytes: a bare Qt
// WebEngine page, on a scheme registered as the application's pages are (secure, CORS-enabled,
// allowed local access), in a profile that keeps its storage in a folder as the application's does
// (such a profile keeps large blobs on disk), reads one file
//   - "custom scheme": with XMLHttpRequest as an array buffer, through a scheme handler that
//     replies with the open file, the way the local-file protocol answers (the reply moves through
//     a 64 KiB pipe, one round trip to the page per piece);
//   - "custom scheme, as a blob": the same read as a blob, whose body the engine gathers in its own
//     process, then the blob's array buffer;
//   - "file URL": with XMLHttpRequest as an array buffer, through the engine's own file loader, as
//     the pages read;
//   - "file URL, fetched as a blob": fetched, as a blob, then its array buffer.
// Rounds alternate between the ways. Prints each way's median milliseconds, so the application's
// figure can be told apart from what any handler of this engine costs.
//   bare_scheme_read <file> [rounds]
#include <unistd.h>

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>
#include <cstdio>
#include <map>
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

// The page hands each round's milliseconds over as console lines, "round <way>: <ms>".
class ReadingPage : public QWebEnginePage {
 public:
  ReadingPage(QWebEngineProfile* profile, QObject* parent) : QWebEnginePage(profile, parent) {}
  std::map<QString, std::vector<double>> rounds;

 protected:
  void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString& message, int,
                                const QString&) override {
    if (message.startsWith(QStringLiteral("round "))) {
      const auto colon = message.lastIndexOf(QLatin1Char(':'));
      rounds[message.mid(6, colon - 6)].push_back(message.mid(colon + 1).toDouble());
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
  scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled |
                  QWebEngineUrlScheme::LocalAccessAllowed);
  QWebEngineUrlScheme::registerScheme(scheme);
  QApplication app(argc, argv);
  const QString file = QString::fromLocal8Bit(argv[1]);
  const int rounds = std::max(1, argc > 2 ? std::atoi(argv[2]) : 5);
  const qint64 size = QFile(file).size();

  QTemporaryDir storage;
  if (!storage.isValid()) {
    std::fprintf(stderr, "bare_scheme_read: no temporary folder for the profile\n");
    return 1;
  }
  QWebEngineProfile profile(QStringLiteral("bare"));
  profile.setPersistentStoragePath(storage.filePath(QStringLiteral("storage")));
  profile.setCachePath(storage.filePath(QStringLiteral("cache")));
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
        [page, rounds, size, file] {
          page->runJavaScript(QStringLiteral(R"((async () => {
            const size = %2;
            const read = (url, type) => new Promise((resolve, reject) => {
              const request = new XMLHttpRequest();
              request.open('GET', url);
              request.responseType = type;
              request.onload = () => resolve(request.response);
              request.onerror = () => reject(new Error('read failed: ' + url));
              request.send();
            });
            const bytesOf = async (blob) => new Uint8Array(await blob.arrayBuffer());
            const ways = {
              'custom scheme': async () => new Uint8Array(await read('bare://localhost/file', 'arraybuffer')),
              'custom scheme, as a blob': async () => bytesOf(await read('bare://localhost/file', 'blob')),
              'file URL': async () => new Uint8Array(await read(%3, 'arraybuffer')),
              'file URL, fetched as a blob': async () => bytesOf(await (await fetch(%3)).blob()),
            };
            try {
              for (let round = 0; round < %1; round += 1) {
                for (const [way, readWhole] of Object.entries(ways)) {
                  const started = performance.now();
                  const bytes = await readWhole();
                  const took = performance.now() - started;
                  if (bytes.length !== size) throw new Error(way + ': short read: ' + bytes.length);
                  console.log('round ' + way + ':' + took);
                }
              }
              console.log('done');
            } catch (error) {
              console.log('failed ' + error);
            }
          })())")
                                  .arg(rounds)
                                  .arg(size)
                                  .arg(QStringLiteral("'") +
                                       QUrl::fromLocalFile(file)
                                           .toString(QUrl::FullyEncoded)
                                           .replace(QLatin1Char('\''), QStringLiteral("%27")) +
                                       QStringLiteral("'")));
        },
        Qt::SingleShotConnection);
    view.setUrl(QUrl(QStringLiteral("bare://localhost/")));
    code = QApplication::exec();
    if (code == 0) {
      for (const auto& [way, times] : page->rounds) {
        std::printf("bare engine page read (%s): median %.1f ms of %zu rounds\n",
                    way.toUtf8().constData(), lq::bench::median(times), times.size());
      }
    }
  }
  return code;
}
