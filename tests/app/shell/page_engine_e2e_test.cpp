// The page and local-file schemes in the real page engine: a built page loads its module script
// under the served policy, a video element shows and seeks a local file, and a page reads whole
// files at file URLs only where the file-URL guard lets it. Needs a display
// (run under xvfb-run) and ffmpeg for the fixtures.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "asset_fixture.h"
#include "shell/app_context.h"
#include "shell/page_server.h"

namespace fs = std::filesystem;

namespace lq::shell {
namespace {

const std::string kIndex = R"(<!doctype html><html lang="en"><head>
<script type="module" crossorigin src="/assets/app-1a2b.js"></script>
<style>#styled{color:rgb(1, 2, 3)}</style></head>
<body><div id="root" style="width:123px">root</div><div id="styled">styled</div>
<script>window.inlineRan = true;</script></body></html>)";
const std::string kApp = "window.moduleRan = true;\n";
const std::string kPlayer = R"(<!doctype html><html><head></head><body></body></html>)";

// Waits until the script's value is not undefined; returns it, or an invalid value on time-out.
QVariant wait_for(QWebEnginePage& page, const QString& script, int timeout_ms = 20000) {
  QVariant value;
  for (int waited = 0; waited < timeout_ms; waited += 100) {
    QEventLoop loop;
    bool answered = false;
    page.runJavaScript(script, [&](const QVariant& result) {
      value = result;
      answered = true;
      loop.quit();
    });
    if (!answered) loop.exec();
    if (value.isValid()) return value;
    QTimer::singleShot(100, &loop, &QEventLoop::quit);
    loop.exec();
  }
  return {};
}

bool load(QWebEnginePage& page, const QUrl& url) {
  QEventLoop loop;
  bool ok = false;
  QObject::connect(&page, &QWebEnginePage::loadFinished, &loop, [&](bool finished) {
    ok = finished;
    loop.quit();
  });
  QTimer::singleShot(20000, &loop, &QEventLoop::quit);
  page.load(url);
  loop.exec();
  return ok;
}

QString js_string(const std::string& text) {
  return QString::fromStdString("'" + text + "'");  // test paths hold no quotes or backslashes
}

class PageEngine : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ =
        new fs::path(fs::temp_directory_path() / ("lq pages é " + std::to_string(::getpid())));
    fs::create_directories(*folder_);
    // The index atom comes last (ffmpeg's default), so the engine must ask for the file's end
    // before it can play, and a seek far into the file needs a range of its own.
    const std::string command =
        "ffmpeg -loglevel error -y -f lavfi -i testsrc2=duration=20:size=640x360:rate=25 "
        "-c:v libx264 -preset ultrafast -b:v 4M -pix_fmt yuv420p '" +
        (*folder_ / "take 1.mp4").string() +
        "' && ffmpeg -loglevel error -y -f lavfi -i testsrc=size=64x48 -frames:v 1 '" +
        (*folder_ / "still.png").string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
  }
  static void TearDownTestSuite() {
    fs::remove_all(*folder_);
    delete folder_;
  }

  void SetUp() override {
    AppContext context = build_app_context();
    context.assets = table_.assets();
    hashes_.push_back(testing::policy_hash(kApp));
    script_hashes_ = {hashes_[0]};
    context.script_hashes = script_hashes_;
    policy_ = context.page_security_policy();
    install_scheme_handlers(profile_, context);
    view_.setPage(&page_);
    view_.resize(800, 600);
    view_.show();
  }

  static fs::path* folder_;
  testing::AssetTable table_{
      {{"/index.html", kIndex}, {"/assets/app-1a2b.js", kApp}, {"/player.html", kPlayer}}};
  std::vector<std::string> hashes_;
  std::vector<std::string_view> script_hashes_;
  std::string policy_;
  QWebEngineProfile profile_;  // off the record: nothing is written outside the test
  QWebEnginePage page_{&profile_};
  QWebEngineView view_;
};

fs::path* PageEngine::folder_ = nullptr;

TEST_F(PageEngine, ABuiltPageRunsItsModuleScriptUnderThePolicy) {
  ASSERT_TRUE(load(page_, page_url("index.html")));
  EXPECT_EQ(wait_for(page_, "window.moduleRan").toBool(), true);
  // The policy is the served one, and it governs the page: an inline script without a listed
  // hash is refused, while inline styles and style attributes still apply.
  EXPECT_EQ(wait_for(page_,
                     "document.querySelector('meta[http-equiv=\"Content-Security-Policy\"]')"
                     ".content")
                .toString()
                .toStdString(),
            policy_);
  EXPECT_EQ(wait_for(page_, "typeof window.inlineRan").toString(), "undefined");
  EXPECT_EQ(wait_for(page_, "getComputedStyle(document.getElementById('styled')).color").toString(),
            "rgb(1, 2, 3)");
  EXPECT_EQ(wait_for(page_, "document.getElementById('root').offsetWidth").toInt(), 123);
}

TEST_F(PageEngine, AnUnknownPageFails) {
  EXPECT_FALSE(load(page_, page_url("missing.html")));
}

TEST_F(PageEngine, AVideoOfALocalFilePlaysFromASeekedPosition) {
  ASSERT_TRUE(load(page_, page_url("player.html")));
  const std::string src =
      local_file_base() +
      QUrl::toPercentEncoding(QString::fromStdString((*folder_ / "take 1.mp4").string()))
          .toStdString();
  page_.runJavaScript(QStringLiteral(R"((() => {
    window.report = undefined;
    const v = document.createElement('video');
    v.muted = true;
    v.crossOrigin = 'anonymous';
    v.onerror = () => { window.report = 'error ' + (v.error && v.error.message); };
    v.onloadedmetadata = () => {
      v.onseeked = () => {
        const canvas = document.createElement('canvas');
        canvas.width = 16; canvas.height = 16;
        const g = canvas.getContext('2d');
        g.drawImage(v, 0, 0, 16, 16);
        let readable = true;
        try { g.getImageData(0, 0, 1, 1); } catch (e) { readable = false; }
        window.report = JSON.stringify({
          duration: v.duration, time: v.currentTime, readyState: v.readyState,
          seekableEnd: v.seekable.length ? v.seekable.end(v.seekable.length - 1) : -1, readable });
      };
      v.currentTime = 13.5;
    };
    document.body.appendChild(v);
    v.src = %1;
  })())")
                          .arg(js_string(src)));
  const std::string report = wait_for(page_, "window.report").toString().toStdString();
  ASSERT_FALSE(report.empty());
  const QJsonObject facts = QJsonDocument::fromJson(QByteArray::fromStdString(report)).object();
  ASSERT_FALSE(facts.isEmpty()) << report;
  EXPECT_NEAR(facts["duration"].toDouble(), 20.0, 0.1) << report;
  EXPECT_NEAR(facts["time"].toDouble(), 13.5, 0.01) << report;
  EXPECT_GE(facts["readyState"].toInt(), 2) << report;  // a frame at the new position
  // Seekable to the end means the engine read byte ranges of the file, not one stream from the
  // start.
  EXPECT_NEAR(facts["seekableEnd"].toDouble(), 20.0, 0.1) << report;
  EXPECT_TRUE(facts["readable"].toBool()) << "a canvas that drew the frame is readable: " << report;
}

TEST_F(PageEngine, PicturesOfLocalFilesShowAndMissingOnesFail) {
  ASSERT_TRUE(load(page_, page_url("player.html")));
  const auto url_of = [](const std::string& path) {
    return local_file_base() + QUrl::toPercentEncoding(QString::fromStdString(path)).toStdString();
  };
  const std::pair<std::string, std::string> cases[] = {
      {url_of((*folder_ / "still.png").string()), "64x48"},
      {url_of((*folder_ / "missing.png").string()), "error"},
      {url_of("still.png"), "error"},  // not an absolute path
  };
  for (const auto& [url, want] : cases) {
    page_.runJavaScript(QStringLiteral(R"((() => {
      window.picture = undefined;
      const img = new Image();
      img.onload = () => { window.picture = img.naturalWidth + 'x' + img.naturalHeight; };
      img.onerror = () => { window.picture = 'error'; };
      img.src = %1;
    })())")
                            .arg(js_string(url)));
    EXPECT_EQ(wait_for(page_, "window.picture").toString().toStdString(), want) << url;
  }
}

// What the page gets for each way of loading a URL: "read <bytes>" or "refused".
QString load_outcomes(QWebEnginePage& page, const std::vector<std::string>& script_reads,
                      const std::string& picture, const std::string& worker_read) {
  QString reads;
  for (const auto& url : script_reads) reads += js_string(url) + QStringLiteral(",");
  page.runJavaScript(QStringLiteral(R"((async () => {
    window.outcomes = undefined;
    const read = (url) => new Promise((resolve) => {
      const request = new XMLHttpRequest();
      request.open('GET', url);
      request.responseType = 'arraybuffer';
      request.onload = () => resolve('read ' + request.response.byteLength);
      request.onerror = () => resolve('refused');
      request.send();
    });
    const outcomes = [];
    for (const url of [%1]) outcomes.push(await read(url));
    outcomes.push(await new Promise((resolve) => {
      const img = new Image();
      img.onload = () => resolve('shown');
      img.onerror = () => resolve('refused');
      img.src = %2;
    }));
    const source = "onmessage = async (e) => { try { const r = await fetch(e.data); " +
      "postMessage('read ' + (await r.arrayBuffer()).byteLength); } catch (_) { postMessage('refused'); } };";
    const worker = new Worker(URL.createObjectURL(new Blob([source])));
    outcomes.push(await new Promise((resolve) => {
      worker.onmessage = (message) => resolve(message.data);
      worker.onerror = () => resolve('refused');
      worker.postMessage(%3);
    }));
    window.outcomes = outcomes.join(', ');
  })())")
                         .arg(reads, js_string(picture), js_string(worker_read)));
  return wait_for(page, "window.outcomes").toString();
}

std::string file_url(const fs::path& path) {
  return QUrl::fromLocalFile(QString::fromStdString(path.string()))
      .toString(QUrl::FullyEncoded)
      .toStdString();
}

TEST_F(PageEngine, AWholeFileIsReadAtItsFileUrlAndNothingElseLoadsOne) {
  ASSERT_TRUE(load(page_, page_url("player.html")));
  const fs::path video = *folder_ / "take 1.mp4";
  const std::string size = std::to_string(fs::file_size(video));
  EXPECT_EQ(load_outcomes(page_, {file_url(video), file_url(*folder_), file_url(*folder_ / "gone")},
                          file_url(*folder_ / "still.png"), file_url(*folder_ / "still.png"))
                .toStdString(),
            "read " + size + ", refused, refused, refused, read " +
                std::to_string(fs::file_size(*folder_ / "still.png")))
      << "the folder is not listed, a picture loads no file URL, a worker reads one";
}

TEST_F(PageEngine, AFileUrlOutsideTheScopeIsRefused) {
  // A narrower scope than the application's, which takes every folder: only the fixture's.
  const std::string granted = folder_->string() + "/";
  profile_.setUrlRequestInterceptor(new FileUrlGuard(
      [granted](std::string_view path) { return path.starts_with(granted); }, &profile_));
  const fs::path outside = fs::temp_directory_path() / ("lq outside " + std::to_string(::getpid()));
  { std::ofstream(outside) << "not granted"; }
  ASSERT_TRUE(load(page_, page_url("player.html")));
  const fs::path still = *folder_ / "still.png";
  const std::string escape = "file://" + folder_->string() + "/../" + outside.filename().string();
  EXPECT_EQ(
      load_outcomes(page_, {file_url(still), file_url(outside), escape}, file_url(still),
                    file_url(outside))
          .toStdString(),
      "read " + std::to_string(fs::file_size(still)) + ", refused, refused, refused, refused");
  fs::remove(outside);
}

}  // namespace
}  // namespace lq::shell
