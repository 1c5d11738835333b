// A drag source for end-to-end runs, as a file manager is one: a small window that, pressed with
// the left mouse button, drags the files named on its command line as a list of file URLs over
// the X drag-and-drop protocol. It prints "ready" once its window is shown, "dragging" as a drag
// starts and, when it ends, "dropped" if a target took the files or "ignored" if none did.
#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <cstdio>

namespace {

class DragSource final : public QWidget {
 public:
  explicit DragSource(QList<QUrl> urls) : urls_(std::move(urls)) {
    setWindowTitle(QStringLiteral("lq-drag-source"));
    resize(160, 160);
  }

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton) return;
    auto* drag = new QDrag(this);
    auto* files = new QMimeData;
    files->setUrls(urls_);
    drag->setMimeData(files);
    std::puts("dragging");
    std::fflush(stdout);
    const Qt::DropAction action = drag->exec(Qt::CopyAction);
    std::puts(action == Qt::IgnoreAction ? "ignored" : "dropped");
    std::fflush(stdout);
  }

 private:
  QList<QUrl> urls_;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QList<QUrl> urls;
  for (const QString& path : QApplication::arguments().mid(1))
    urls.append(QUrl::fromLocalFile(path));
  DragSource source(std::move(urls));
  source.show();
  QTimer::singleShot(0, &source, [] {
    std::puts("ready");
    std::fflush(stdout);
  });
  return QApplication::exec();
}
