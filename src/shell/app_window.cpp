#include "shell/app_window.h"

#include <QCloseEvent>
#include <QTimer>
#include <QWebChannel>
#include <QWebEngineFullScreenRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>

#include "shell/bridge.h"
#include "shell/logging.h"
#include "shell/page_storage.h"
#include "shell/webview_permissions.h"

namespace lq::shell {
namespace {

std::string termination_text(QWebEnginePage::RenderProcessTerminationStatus status) {
  switch (status) {
    case QWebEnginePage::NormalTerminationStatus:
      return "ended normally";
    case QWebEnginePage::AbnormalTerminationStatus:
      return "ended abnormally";
    case QWebEnginePage::CrashedTerminationStatus:
      return "crashed";
    case QWebEnginePage::KilledTerminationStatus:
      return "was killed";
  }
  return "ended";
}

}  // namespace

AppWindow::AppWindow(const WindowSpec& spec, QWebEngineProfile& profile,
                     const std::string& local_file_base, PageCall on_call,
                     std::function<void(AppWindow&)> on_new_document)
    : label_(spec.label),
      page_scheme_(spec.url.scheme()),
      view_(new QWebEngineView(this)),
      channel_(new QWebChannel(this)),
      bridge_(nullptr) {
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(spec.title);
  setMinimumSize(spec.minimum_size);
  resize(spec.size);
  // Files from other programs may be dropped anywhere on the window (see WindowDrops).
  setAcceptDrops(true);

  bridge_ = new Bridge(
      [this, on_call = std::move(on_call)](int call_id, std::string command, Json args) {
        // Another site that the view may have been led to never speaks for this window.
        if (view_->url().scheme() != page_scheme_) {
          bridge_->answer(
              bridge_->page(), call_id, false,
              QString::fromStdString(to_page_json(CommandRouter::not_found_text(command))));
          return;
        }
        on_call(*this, call_id, std::move(command), std::move(args));
      },
      [this, on_new_document = std::move(on_new_document)] { on_new_document(*this); }, this);
  channel_->registerObject(QStringLiteral("lqBridge"), bridge_);

  auto* page = new QWebEnginePage(&profile, view_);
  QWebEngineScript bootstrap;
  bootstrap.setName(QStringLiteral("lq-bridge"));
  bootstrap.setInjectionPoint(QWebEngineScript::DocumentCreation);
  bootstrap.setWorldId(QWebEngineScript::MainWorld);
  bootstrap.setRunsOnSubFrames(false);
  bootstrap.setSourceCode(bootstrap_script(label_, local_file_base));
  page->scripts().insert(bootstrap);
  add_page_storage_script(profile, *page);
  page->setWebChannel(channel_, QWebEngineScript::MainWorld);
  attach_webview_permissions(*page, spec.url);
  // An element the page shows full screen (the preview) fills the screen, not only the view.
  QObject::connect(page, &QWebEnginePage::fullScreenRequested, this,
                   [this, pages = spec.url](QWebEngineFullScreenRequest request) {
                     if (!is_own_page_origin(request.origin(), pages)) {
                       request.reject();
                       return;
                     }
                     request.accept();
                     follow_page_fullscreen(request.toggleOn());
                   });
  // A page whose renderer ended can answer nothing: its listeners go (so a close no longer waits
  // for a save that cannot come; the project's last save is on disk) and the page loads again. A
  // close it was asked about goes on: the user asked for it and nothing is left to refuse it.
  QObject::connect(page, &QWebEnginePage::loadFinished, this, [this](bool ok) {
    if (ok) loaded_since_reload_ = true;
  });
  QObject::connect(page, &QWebEnginePage::renderProcessTerminated, this,
                   [this](QWebEnginePage::RenderProcessTerminationStatus status, int code) {
                     const std::string ended = "[window] the page of the window " + label_ +
                                               " ended (" + termination_text(status) + ", code " +
                                               std::to_string(code) + ")";
                     bridge_->document_gone();
                     if (close_asked_) {
                       warn(app_log(), ended + "; closing as asked");
                       QTimer::singleShot(0, this, [this] { finish_close(); });
                       return;
                     }
                     if (!loaded_since_reload_) {
                       warn(app_log(), ended + " again before loading; not loading it again");
                       return;
                     }
                     warn(app_log(), ended + "; loading it again");
                     loaded_since_reload_ = false;
                     QTimer::singleShot(0, view_, [view = view_] { view->reload(); });
                   });
  view_->setPage(page);
  setCentralWidget(view_);

  set_background(spec.background);
  view_->setUrl(spec.url);
}

AppWindow::~AppWindow() {
  // The page must go before the profile it was made from; the view owns it.
  delete view_;
}

void AppWindow::set_background(const QColor& color) {
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, color);
  setPalette(palette);
  setAutoFillBackground(true);
  set_webview_background(color);
}

void AppWindow::set_page_background(const QColor& color) {
  set_background(color);
  has_page_background_ = true;
  emit page_background_given();
}

void AppWindow::follow_page_fullscreen(bool on) {
  if (on) {
    state_before_page_fullscreen_ = windowState();
    if (!isFullScreen()) showFullScreen();
  } else if (!(state_before_page_fullscreen_ & Qt::WindowFullScreen)) {
    setWindowState(state_before_page_fullscreen_);
  }
}

void AppWindow::finish_close() {
  close_approved_ = true;
  close();
}

void AppWindow::closeEvent(QCloseEvent* event) {
  if (close_guarded_ && !close_approved_) {
    event->ignore();
    close_asked_ = true;
    emit close_requested();
    return;
  }
  QMainWindow::closeEvent(event);
}

void AppWindow::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  if (event->type() == QEvent::ActivationChange) emit focus_changed(isActiveWindow());
  if (event->type() == QEvent::WindowStateChange) emit state_changed();
}

void AppWindow::set_webview_background(const QColor& color) {
  view_->page()->setBackgroundColor(color);
}

}  // namespace lq::shell
