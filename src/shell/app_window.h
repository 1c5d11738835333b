// A window of the application: a top-level widget with one web view, one web channel and one
// command bridge. Its label is fixed at creation and is how the core knows it; a call from its
// page counts as a call of this label, and only while the page is one of the application's own.
#pragma once

#include <QColor>
#include <QMainWindow>
#include <QSize>
#include <QString>
#include <QUrl>
#include <functional>
#include <string>

#include "commands/command_dispatch.h"

class QWebEngineProfile;
class QWebEngineView;
class QWebChannel;

namespace lq::shell {

class Bridge;

struct WindowSpec {
  std::string label;
  QString title;
  QUrl url;
  QSize size;
  QSize minimum_size;
  QColor background;
};

class AppWindow : public QMainWindow {
  Q_OBJECT

 public:
  // Receives each page call on the main thread.
  using PageCall =
      std::function<void(AppWindow& from, int call_id, std::string command, Json args)>;

  // The page is loaded at once; the window is shown by the caller. `on_new_document` runs when a
  // new document of the page has connected to the bridge, and when the page's renderer ended
  // (the page is then logged and loaded again).
  AppWindow(const WindowSpec& spec, QWebEngineProfile& profile, const std::string& local_file_base,
            PageCall on_call, std::function<void(AppWindow&)> on_new_document);
  ~AppWindow() override;

  const std::string& label() const { return label_; }
  QWebEngineView& view() const { return *view_; }
  Bridge& bridge() const { return *bridge_; }

  // The background of the window and of its web view, seen wherever the page is transparent.
  void set_background(const QColor& color);
  void set_webview_background(const QColor& color);
  // The background its page gave as its own colour (window:set_background_color), set as
  // set_background does and announced with page_background_given.
  void set_page_background(const QColor& color);
  bool has_page_background() const { return has_page_background_; }

  // A guarded window does not close on a close request (its close button, the window manager's
  // close, Alt+F4, window.close from the page); it reports close_requested instead, and goes only
  // through finish_close.
  void set_close_guarded(bool guarded) { close_guarded_ = guarded; }
  // Closes (and so destroys) the window without another close request.
  void finish_close();

 signals:
  void close_requested();
  void focus_changed(bool focused);
  // Minimised, maximised or restored.
  void state_changed();
  void page_background_given();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  std::string label_;
  QString page_scheme_;
  QWebEngineView* view_;
  QWebChannel* channel_;
  Bridge* bridge_;
  bool close_guarded_ = false;
  bool close_approved_ = false;
  // Set once a close has been put to the page. It stays set when the page keeps the window open
  // (a failed save): a renderer that ends after that closes the window rather than reloading, as
  // the page that kept it open is gone and a reload would show only the last save.
  bool close_asked_ = false;
  // Whether the page loaded since the renderer was last started again: a renderer that cannot
  // start (its helper processes gone) must not be restarted in a loop.
  bool loaded_since_reload_ = true;
  bool has_page_background_ = false;
  // The window's state before a page element went full screen, restored when it leaves; a window
  // that was full screen already stays so.
  Qt::WindowStates state_before_page_fullscreen_;
  void follow_page_fullscreen(bool on);
};

}  // namespace lq::shell
