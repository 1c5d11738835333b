// The "window" and "webview" facilities: operations on the calling window and its web view, and the
// list of every window. Sizes and positions cross in physical pixels, as {"width", "height"} and
// {"x", "y"}; set_size takes logical pixels. Colours are "#rrggbb" texts or [r, g, b] and
// [r, g, b, a] arrays of bytes.
#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QWebEngineView>
#include <QWindow>
#include <cmath>
#include <map>

#include "shell/app_shell.h"
#include "shell/shell_facilities.h"

namespace lq::shell {
namespace {

using Operation = std::function<Json(AppWindow&, const Args&)>;

Json size_json(QSize size, qreal scale) {
  return {{"width", std::lround(size.width() * scale)},
          {"height", std::lround(size.height() * scale)}};
}

Json point_json(QPoint point, qreal scale) {
  return {{"x", std::lround(point.x() * scale)}, {"y", std::lround(point.y() * scale)}};
}

Json monitor_json(const QScreen* screen) {
  if (screen == nullptr) return nullptr;
  const qreal scale = screen->devicePixelRatio();
  return {{"name", screen->name().toStdString()},
          {"position", point_json(screen->geometry().topLeft(), scale)},
          {"size", size_json(screen->geometry().size(), scale)},
          {"workArea",
           {{"position", point_json(screen->availableGeometry().topLeft(), scale)},
            {"size", size_json(screen->availableGeometry().size(), scale)}}},
          {"scaleFactor", scale}};
}

QColor color_arg(const Args& args, std::string_view key) {
  const Json value = args.required<Json>(key);
  const auto invalid = [&] {
    args.invalid(key, "expected \"#rrggbb\" or [r, g, b, a], but is " + value.dump());
  };
  if (value.is_string()) {
    const QColor color(QString::fromStdString(value.get<std::string>()));
    if (!color.isValid() || !value.get<std::string>().starts_with('#')) invalid();
    return color;
  }
  if (!value.is_array() || value.size() < 3 || value.size() > 4) invalid();
  int parts[4] = {0, 0, 0, 255};
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (!value[i].is_number_integer() || value[i].get<int>() < 0 || value[i].get<int>() > 255) {
      invalid();
    }
    parts[i] = value[i].get<int>();
  }
  return QColor(parts[0], parts[1], parts[2], parts[3]);
}

QWindow& native(AppWindow& window) {
  window.winId();  // makes sure the native window exists
  return *window.windowHandle();
}

bool is_dark_palette() {
  const QColor window = QGuiApplication::palette().color(QPalette::Window);
  return window.lightness() < 128;
}

void toggle_maximize(AppWindow& window) {
  if (window.isMaximized()) {
    window.showNormal();
  } else {
    window.showMaximized();
  }
}

// An operation without arguments or result.
Operation act(void (*change)(AppWindow&)) {
  return [change](AppWindow& window, const Args&) -> Json {
    change(window);
    return nullptr;
  };
}

const std::map<std::string, Operation, std::less<>>& window_operations() {
  static const std::map<std::string, Operation, std::less<>> operations = {
      {"show", act([](AppWindow& w) { w.show(); })},
      {"close", act([](AppWindow& w) { w.close(); })},
      {"set_focus", act([](AppWindow& w) {
         w.raise();
         w.activateWindow();
         native(w).requestActivate();
       })},
      {"minimize", act([](AppWindow& w) { w.showMinimized(); })},
      {"unminimize", act([](AppWindow& w) {
         w.setWindowState(w.windowState() & ~Qt::WindowMinimized);
         w.show();
       })},
      {"maximize", act([](AppWindow& w) { w.showMaximized(); })},
      {"unmaximize", act([](AppWindow& w) {
         if (w.isMaximized()) w.showNormal();
       })},
      {"toggle_maximize", act([](AppWindow& w) { toggle_maximize(w); })},
      {"internal_toggle_maximize", act([](AppWindow& w) { toggle_maximize(w); })},
      {"set_fullscreen",
       [](AppWindow& w, const Args& args) -> Json {
         if (args.required<bool>("fullscreen")) {
           w.showFullScreen();
         } else if (w.isFullScreen()) {
           w.showNormal();
         }
         return nullptr;
       }},
      {"set_background_color",
       [](AppWindow& w, const Args& args) -> Json {
         w.set_page_background(color_arg(args, "color"));
         return nullptr;
       }},
      {"start_dragging", act([](AppWindow& w) {
         if (!native(w).startSystemMove()) {
           throw CommandError{"the window manager cannot move this window now"};
         }
       })},
      {"set_size",
       [](AppWindow& w, const Args& args) -> Json {
         const auto width = args.required<int>("width");
         const auto height = args.required<int>("height");
         if (width <= 0 || height <= 0) throw CommandError{"a window size must be positive"};
         w.resize(width, height);
         return nullptr;
       }},
      {"set_ignore_cursor_events",
       [](AppWindow& w, const Args& args) -> Json {
         native(w).setFlag(Qt::WindowTransparentForInput, args.required<bool>("ignore"));
         return nullptr;
       }},
      {"scale_factor", [](AppWindow& w, const Args&) -> Json { return w.devicePixelRatioF(); }},
      {"inner_size",
       [](AppWindow& w, const Args&) -> Json {
         return size_json(w.size(), w.devicePixelRatioF());
       }},
      {"outer_size",
       [](AppWindow& w, const Args&) -> Json {
         return size_json(w.frameGeometry().size(), w.devicePixelRatioF());
       }},
      {"inner_position",
       [](AppWindow& w, const Args&) -> Json {
         return point_json(w.mapToGlobal(QPoint(0, 0)), w.devicePixelRatioF());
       }},
      {"outer_position",
       [](AppWindow& w, const Args&) -> Json {
         return point_json(w.frameGeometry().topLeft(), w.devicePixelRatioF());
       }},
      {"is_fullscreen", [](AppWindow& w, const Args&) -> Json { return w.isFullScreen(); }},
      {"is_minimized", [](AppWindow& w, const Args&) -> Json { return w.isMinimized(); }},
      {"is_maximized", [](AppWindow& w, const Args&) -> Json { return w.isMaximized(); }},
      {"is_focused", [](AppWindow& w, const Args&) -> Json { return w.isActiveWindow(); }},
      {"is_visible", [](AppWindow& w, const Args&) -> Json { return w.isVisible(); }},
      {"is_enabled", [](AppWindow& w, const Args&) -> Json { return w.isEnabled(); }},
      {"is_decorated",
       [](AppWindow& w, const Args&) -> Json {
         return !w.windowFlags().testFlag(Qt::FramelessWindowHint);
       }},
      {"is_resizable",
       [](AppWindow& w, const Args&) -> Json { return w.minimumSize() != w.maximumSize(); }},
      {"is_always_on_top",
       [](AppWindow& w, const Args&) -> Json {
         return w.windowFlags().testFlag(Qt::WindowStaysOnTopHint);
       }},
      {"title", [](AppWindow& w, const Args&) -> Json { return w.windowTitle().toStdString(); }},
      {"theme",
       [](AppWindow&, const Args&) -> Json { return is_dark_palette() ? "dark" : "light"; }},
      {"current_monitor",
       [](AppWindow& w, const Args&) -> Json { return monitor_json(w.screen()); }},
      {"primary_monitor",
       [](AppWindow&, const Args&) -> Json {
         return monitor_json(QGuiApplication::primaryScreen());
       }},
      {"available_monitors",
       [](AppWindow&, const Args&) -> Json {
         Json monitors = Json::array();
         for (const QScreen* screen : QGuiApplication::screens())
           monitors.push_back(monitor_json(screen));
         return monitors;
       }},
      {"cursor_position",
       [](AppWindow& w, const Args&) -> Json {
         const QPoint at = QCursor::pos(w.screen());
         const QScreen* screen = QGuiApplication::screenAt(at);
         return point_json(at, screen != nullptr ? screen->devicePixelRatio() : 1.0);
       }},
  };
  return operations;
}

const std::map<std::string, Operation, std::less<>>& webview_operations() {
  static const std::map<std::string, Operation, std::less<>> operations = {
      {"set_webview_background_color",
       [](AppWindow& w, const Args& args) -> Json {
         w.set_webview_background(color_arg(args, "color"));
         return nullptr;
       }},
      {"webview_size",
       [](AppWindow& w, const Args&) -> Json {
         return size_json(w.view().size(), w.devicePixelRatioF());
       }},
      {"webview_position",
       [](AppWindow& w, const Args&) -> Json {
         return point_json(w.view().mapTo(&w, QPoint(0, 0)), w.devicePixelRatioF());
       }},
  };
  return operations;
}

// The labels of every window, for "get_all_windows" and "get_all_webviews".
Json window_list(const AppShell& shell, bool webviews) {
  Json list = Json::array();
  for (const AppWindow* window : shell.windows()) {
    if (webviews) {
      list.push_back({{"label", window->label()}, {"windowLabel", window->label()}});
    } else {
      list.push_back(window->label());
    }
  }
  return list;
}

class WindowFacility final : public Facility {
 public:
  WindowFacility(AppShell& shell, std::string name, std::string list_operation,
                 const std::map<std::string, Operation, std::less<>>& operations)
      : shell_(shell),
        name_(std::move(name)),
        list_operation_(std::move(list_operation)),
        operations_(operations) {}

  std::string name() const override { return name_; }

  void call(FacilityCall call) override {
    answer_call(call, name_, [&](const Args& args) -> Json {
      if (call.operation == list_operation_) return window_list(shell_, name_ == "webview");
      const auto it = operations_.find(call.operation);
      if (it == operations_.end()) throw UnknownOperation{};
      if (!call.window) throw CommandError{"window " + call.window_label + " not found"};
      return it->second(*call.window, args);
    });
  }

 private:
  AppShell& shell_;
  std::string name_;
  std::string list_operation_;
  const std::map<std::string, Operation, std::less<>>& operations_;
};

}  // namespace

std::unique_ptr<Facility> make_window_facility(AppShell& shell) {
  return std::make_unique<WindowFacility>(shell, "window", "get_all_windows", window_operations());
}

std::unique_ptr<Facility> make_webview_facility(AppShell& shell) {
  return std::make_unique<WindowFacility>(shell, "webview", "get_all_webviews",
                                          webview_operations());
}

}  // namespace lq::shell
