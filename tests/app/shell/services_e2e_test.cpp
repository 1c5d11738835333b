// The shell's services with real windows and a real tray icon on a display (run under xvfb-run):
// the main window's close exchange seen from the commands, and the minimise-to-tray setting's
// store writes. Each test has its own application data folder.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QSystemTrayIcon>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "commands/command_dispatch.h"
#include "localization/native_localization.h"
#include "settings/kv_store.h"
#include "shell/app_shell.h"
#include "shell/app_window.h"
#include "shell/bridge.h"
#include "shell/page_server.h"
#include "shell/system_tray.h"
#include "shell/webview_permissions.h"
#include "shell/window_events.h"
#include "temp_dir.h"

namespace fs = std::filesystem;

namespace lq::shell {
namespace {

using Answer = std::variant<Json, std::string>;

class RecordingResponder : public Responder {
 public:
  void resolve(Json result) override { answer = Answer(std::in_place_index<0>, std::move(result)); }
  void reject(std::string error) override {
    answer = Answer(std::in_place_index<1>, std::move(error));
  }
  std::optional<Answer> answer;  // written on the main thread: the bridge posts answers there
};

// Answers reach the main thread through its event loop, so the loop runs while we wait.
class ThreadSafeResponder : public Responder {
 public:
  explicit ThreadSafeResponder(std::shared_ptr<RecordingResponder> target)
      : target_(std::move(target)) {}
  void resolve(Json result) override {
    post_to_main([target = target_, result = std::move(result)] { target->resolve(result); });
  }
  void reject(std::string error) override {
    post_to_main([target = target_, error = std::move(error)] { target->reject(error); });
  }

 private:
  std::shared_ptr<RecordingResponder> target_;
};

const Answer kNull(std::in_place_index<0>, Json(nullptr));

class ShellServices : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("XDG_DATA_HOME", data_.path().c_str(), 1);
    shell_ = std::make_unique<AppShell>(profile_, "http://localhost/");
    tray_ = std::make_unique<SystemTray>(*shell_, [this] { return tray_host_; });
    register_window_commands(shell_->router(), *shell_, *tray_, mac_quit_);
  }
  void TearDown() override {
    tray_.reset();
    shell_.reset();
  }

  AppWindow& open_hidden(const std::string& label) {
    return shell_->open_window(WindowSpec{.label = label,
                                          .title = QString::fromStdString(label),
                                          .url = QUrl("about:blank"),
                                          .size = QSize(320, 240),
                                          .minimum_size = QSize(100, 100),
                                          .background = Qt::black});
  }
  AppWindow& open(const std::string& label) {
    AppWindow& window = open_hidden(label);
    window.show();
    return window;
  }

  // Runs the event loop until `done` holds, for at most five seconds; whether it came to hold.
  static bool wait_until(const std::function<bool()>& done) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 5'000) {
      QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return done();
  }

  // Runs the event loop until the window's page has finished loading once more.
  static bool wait_for_load(AppWindow& window) {
    bool loaded = false;
    const auto connection = QObject::connect(window.view().page(), &QWebEnginePage::loadFinished,
                                             [&loaded] { loaded = true; });
    QElapsedTimer timer;
    timer.start();
    while (!loaded && timer.elapsed() < 10'000) {
      QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    QObject::disconnect(connection);
    return loaded;
  }

  // Runs `command` as `label` and lets the event loop run until it has answered.
  Answer call(const std::string& command, Json args, const std::string& label = "main") {
    auto recorded = std::make_shared<RecordingResponder>();
    const bool served = shell_->router().handle_invoke(
        Invocation{.command = command,
                   .args = std::move(args),
                   .window_label = label,
                   .responder = std::make_shared<ThreadSafeResponder>(recorded)});
    EXPECT_TRUE(served) << command;
    QElapsedTimer timer;
    timer.start();
    while (!recorded->answer && timer.elapsed() < 10'000) {
      QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return recorded->answer.value_or(Answer(std::in_place_index<1>, "no answer"));
  }

  // Lets queued deletions and events run.
  static void settle() {
    for (int i = 0; i < 5; ++i) {
      QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
  }

  fs::path settings_path() const {
    return data_.path() / "com.harrowmint.lumenquill" / "window-settings.json";
  }
  QSystemTrayIcon* tray_icon() const {
    return tray_->findChild<QSystemTrayIcon*>(QString::fromUtf8(kTrayId.data(), kTrayId.size()));
  }

  test::TempDir data_;
  QWebEngineProfile profile_;  // off the record
  std::unique_ptr<AppShell> shell_;
  std::unique_ptr<SystemTray> tray_;
  MacQuitApproval mac_quit_;
  // Whether the desktop has a tray host; this display has none, so the tests say.
  bool tray_host_ = true;
};

TEST_F(ShellServices, TheMainWindowShowsItselfOnceItsPageHasLoadedAndOnlyThen) {
  AppWindow& main = open_hidden("main");
  show_once_loaded(main);
  EXPECT_FALSE(main.isVisible()) << "shown before its page loaded";
  ASSERT_TRUE(wait_for_load(main));
  EXPECT_TRUE(wait_until([&main] { return main.isVisible(); }));
  // Only the first load shows it: a window hidden later stays hidden through a reload.
  main.hide();
  main.view().reload();
  ASSERT_TRUE(wait_for_load(main));
  QElapsedTimer settle;
  settle.start();
  while (settle.elapsed() < 1'500) QApplication::processEvents(QEventLoop::AllEvents, 20);
  EXPECT_FALSE(main.isVisible());
}

TEST_F(ShellServices, TheMainWindowShowsInItsPagesOwnColourNotTheSavedOne) {
  // The window starts in the saved colour (black); a page that has applied its theme gives it its
  // colour, a transparent page or one whose script has not run leaves the saved one.
  const struct {
    const char* page;
    QColor shown;
  } cases[] = {
      {"data:text/html,<html data-theme=dark><style>html{background:rgb(51, 102, 153)}</style>",
       QColor(51, 102, 153)},
      {"data:text/html,<html data-theme=dark><style>html{background:rgba(51, 102, 153, "
       "0.5)}</style>",
       QColor(Qt::black)},
      // No theme applied: the page's script has not run, and its style sheets' colour is not its
      // own.
      {"data:text/html,<style>html{background:rgb(51, 102, 153)}</style>", QColor(Qt::black)},
      {"about:blank", QColor(Qt::black)},
  };
  int opened = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.page);
    const std::string label = "main-" + std::to_string(++opened);
    AppWindow& main = shell_->open_window(WindowSpec{.label = label,
                                                     .title = QString::fromStdString(label),
                                                     .url = QUrl(QString::fromUtf8(c.page)),
                                                     .size = QSize(320, 240),
                                                     .minimum_size = QSize(100, 100),
                                                     .background = Qt::black});
    show_once_loaded(main);
    ASSERT_TRUE(wait_for_load(main));
    ASSERT_TRUE(wait_until([&main] { return main.isVisible(); }));
    EXPECT_EQ(main.view().page()->backgroundColor().name().toStdString(),
              c.shown.name().toStdString());
    EXPECT_EQ(main.palette().color(QPalette::Window).name().toStdString(),
              c.shown.name().toStdString());
  }
}

TEST_F(ShellServices, TheMainWindowShowsAtOnceInTheColourItsPageGaveAboutItsLoad) {
  // The page gives its colour as it starts, before its load or just after it; the window then
  // shows without reading the colour from the page, which answers late while its modules run.
  // This page has applied no theme, so the colour read from it would be the saved one (black).
  const QColor given(51, 102, 153);
  for (const bool before_load : {true, false}) {
    SCOPED_TRACE(before_load ? "given before the load" : "given after the load");
    const std::string label = before_load ? "main-before" : "main-after";
    AppWindow& main = shell_->open_window(
        WindowSpec{.label = label,
                   .title = QString::fromStdString(label),
                   .url = QUrl("data:text/html,<style>html{background:rgb(10, 20, 30)}</style>"),
                   .size = QSize(320, 240),
                   .minimum_size = QSize(100, 100),
                   .background = Qt::black});
    show_once_loaded(main);
    if (before_load) main.set_page_background(given);
    std::optional<bool> visible_at_load;
    // Connected after show_once_loaded, so this runs once its handler has.
    QObject::connect(
        main.view().page(), &QWebEnginePage::loadFinished, &main,
        [&main, &visible_at_load, &given, before_load] {
          if (!before_load) main.set_page_background(given);
          visible_at_load = main.isVisible();
        },
        Qt::SingleShotConnection);
    ASSERT_TRUE(wait_until([&visible_at_load] { return visible_at_load.has_value(); }));
    EXPECT_TRUE(*visible_at_load);
    EXPECT_EQ(main.palette().color(QPalette::Window).name().toStdString(),
              given.name().toStdString());
    EXPECT_EQ(main.view().page()->backgroundColor().name().toStdString(),
              given.name().toStdString());
  }
}

TEST_F(ShellServices, AListenedCloseIsHeldAndOnlyTheMainWindowFinishesIt) {
  native_localization().write_language("de");
  AppWindow& main = open("main");
  QPointer<AppWindow> watched(&main);
  open("recorder");
  watch_main_window(*shell_, *tray_, main);
  // What reaches the main page's callbacks.
  std::vector<std::pair<int, Json>> delivered;
  QObject::connect(&main.bridge(), &Bridge::called,
                   [&delivered](int callback, const QString& json) {
                     delivered.emplace_back(callback, Json::parse(json.toStdString()));
                   });
  // Its page listens for the close request, so every close is held for the page to save first.
  const auto listener = shell_->events().listen("main", "main-close-requested", 1);
  main.close();
  main.close();
  settle();
  ASSERT_TRUE(watched);
  EXPECT_TRUE(main.isVisible());
  const Json request = {{"event", "main-close-requested"}, {"id", listener}, {"payload", nullptr}};
  EXPECT_EQ(delivered, (std::vector<std::pair<int, Json>>{{1, request}, {1, request}}));

  EXPECT_EQ(
      call("finish_main_window_close", Json::object(), "recorder"),
      Answer(std::in_place_index<1>, "Nur das Hauptfenster kann sein Schließen abschließen."));
  settle();
  ASSERT_TRUE(watched);
  EXPECT_TRUE(main.isVisible());

  EXPECT_EQ(call("finish_main_window_close", Json::object(), "main"), kNull);
  settle();
  EXPECT_FALSE(watched);
  EXPECT_EQ(shell_->window("main"), nullptr);
  EXPECT_NE(shell_->window("recorder"), nullptr);
  native_localization().write_language("en");
}

TEST_F(ShellServices, AClosedMainWindowWithoutAPageListeningGoesAtOnce) {
  AppWindow& main = open("main");
  QPointer<AppWindow> watched(&main);
  open("recorder");
  watch_main_window(*shell_, *tray_, main);
  // Its page never listens for the close request (it did not load): nothing to save.
  main.close();
  settle();
  EXPECT_FALSE(watched);
}

TEST_F(ShellServices, TheSettingAlreadyInEffectWritesNothing) {
  open("main");
  EXPECT_EQ(call("set_minimize_to_tray", {{"enabled", false}}), kNull);
  EXPECT_FALSE(fs::exists(settings_path()));
  EXPECT_EQ(tray_icon(), nullptr);

  EXPECT_EQ(call("set_minimize_to_tray", {{"enabled", true}}), kNull);
  ASSERT_NE(tray_icon(), nullptr);
  const auto written = fs::last_write_time(settings_path());
  const QSystemTrayIcon* icon = tray_icon();
  EXPECT_EQ(call("set_minimize_to_tray", {{"enabled", true}}), kNull);
  EXPECT_EQ(fs::last_write_time(settings_path()), written);
  EXPECT_EQ(tray_icon(), icon);
  EXPECT_EQ(call("get_minimize_to_tray", Json::object()), Answer(std::in_place_index<0>, true));
}

TEST_F(ShellServices, AFailedSaveLeavesSettingStoreAndIconAsTheyWere) {
  open("main");
  const auto settings = shell_->stores()->open("window-settings.json");
  // A folder in the file's place refuses the save's rename.
  fs::create_directories(settings_path() / "blocker");

  // An absent key stays absent; a stored value of the wrong type stays as it is.
  for (const std::optional<Json>& before : {std::optional<Json>(), std::optional<Json>("yes")}) {
    if (before) settings->set("minimizeToTray", *before);
    const Answer answer = call("set_minimize_to_tray", {{"enabled", true}});
    ASSERT_EQ(answer.index(), 1u);
    EXPECT_FALSE(std::get<1>(answer).empty());
    EXPECT_EQ(call("get_minimize_to_tray", Json::object()), Answer(std::in_place_index<0>, false));
    EXPECT_EQ(settings->get("minimizeToTray"), before);
    settle();
    EXPECT_EQ(tray_icon(), nullptr);
  }
}

TEST_F(ShellServices, HidingToTheTrayNeedsTheIconAndRestoringClearsTheFlag) {
  AppWindow& main = open("main");
  EXPECT_EQ(call("minimize_main_window", Json::object()), kNull);
  EXPECT_TRUE(main.isMinimized());
  EXPECT_THROW(tray_->minimize_to_tray(), CommandError);
  EXPECT_TRUE(main.isVisible());

  EXPECT_EQ(call("set_minimize_to_tray", {{"enabled", true}}), kNull);
  EXPECT_EQ(call("minimize_main_window", Json::object()), kNull);
  EXPECT_FALSE(main.isVisible());
  EXPECT_TRUE(tray_->hidden_to_tray());

  // Turning the setting off brings the hidden window back before the icon goes.
  EXPECT_EQ(call("set_minimize_to_tray", {{"enabled", false}}), kNull);
  settle();
  EXPECT_TRUE(main.isVisible());
  EXPECT_FALSE(tray_->hidden_to_tray());
  EXPECT_EQ(tray_icon(), nullptr);
}

TEST_F(ShellServices, TheRecorderHidesWindowAndIconTogether) {
  AppWindow& main = open("main");
  EXPECT_EQ(call("set_minimize_to_tray", {{"enabled", true}}), kNull);
  ASSERT_NE(tray_icon(), nullptr);

  tray_->set_main_window_hidden(true);
  EXPECT_FALSE(main.isVisible());
  EXPECT_FALSE(tray_icon()->isVisible());
  // A second launch during a recording changes nothing.
  tray_->handle_second_instance();
  EXPECT_FALSE(main.isVisible());

  tray_->focus_main_window();
  EXPECT_TRUE(main.isVisible());
  EXPECT_TRUE(tray_icon()->isVisible());
  EXPECT_FALSE(tray_->hidden_by_recorder());
}

TEST_F(ShellServices, WithoutATrayHostTheWindowIsNeverHiddenOutOfReach) {
  AppWindow& main = open("main");
  tray_host_ = false;
  const Answer unavailable(std::in_place_index<1>, "Lumenquill's tray icon is unavailable.");
  EXPECT_EQ(call("tray_available", Json::object()), Answer(std::in_place_index<0>, false));
  EXPECT_EQ(call("set_minimize_to_tray", {{"enabled", true}}), unavailable);
  EXPECT_EQ(call("get_minimize_to_tray", Json::object()), Answer(std::in_place_index<0>, false));
  EXPECT_FALSE(fs::exists(settings_path()));
  EXPECT_EQ(tray_icon(), nullptr);
  // A stored setting finds no tray at start either.
  EXPECT_THROW(tray_->start_with_tray(), CommandError);
  EXPECT_FALSE(tray_->minimize_to_tray_setting());
  EXPECT_EQ(call("minimize_main_window", Json::object()), kNull);
  EXPECT_TRUE(main.isMinimized());
  EXPECT_FALSE(tray_->hidden_to_tray());
  tray_->handle_second_instance();
  EXPECT_FALSE(main.isMinimized());
  EXPECT_TRUE(main.isVisible());

  // The tray host goes away while the setting is on: minimising goes to the taskbar.
  tray_host_ = true;
  EXPECT_EQ(call("set_minimize_to_tray", {{"enabled", true}}), kNull);
  tray_host_ = false;
  EXPECT_EQ(call("minimize_main_window", Json::object()), kNull);
  EXPECT_TRUE(main.isVisible());
  EXPECT_TRUE(main.isMinimized());
  EXPECT_FALSE(tray_->hidden_to_tray());
  EXPECT_THROW(tray_->minimize_to_tray(), CommandError);
  EXPECT_TRUE(main.isVisible());

  // It went away while the window was in the tray: a second launch brings the window back.
  tray_->restore_main_window();
  tray_host_ = true;
  EXPECT_EQ(call("minimize_main_window", Json::object()), kNull);
  EXPECT_FALSE(main.isVisible());
  tray_host_ = false;
  tray_->handle_second_instance();
  EXPECT_TRUE(main.isVisible());
  EXPECT_FALSE(main.isMinimized());
  EXPECT_FALSE(tray_->hidden_to_tray());
}

TEST_F(ShellServices, WithoutAMainWindowEveryOperationSaysTheAppIsClosed) {
  for (const char* command : {"minimize_main_window"}) {
    EXPECT_EQ(call(command, Json::object()),
              Answer(std::in_place_index<1>, "Lumenquill is closed."));
  }
  EXPECT_THROW(tray_->restore_main_window(), CommandError);
  EXPECT_THROW(tray_->set_main_window_hidden(true), CommandError);
  EXPECT_FALSE(tray_->hidden_by_recorder());
}

TEST(PagePermissions, OnlyTheApplicationsOwnOriginIsGranted) {
  const QUrl pages = page_url("index.html");
  const std::vector<std::pair<QString, bool>> cases = {
      {pages.scheme() + QStringLiteral("://") + pages.host(), true},
      {pages.scheme() + QStringLiteral("://") + pages.host() + QStringLiteral("/"), true},
      {pages.scheme() + QStringLiteral("://") + pages.host() + QStringLiteral(":8080"), false},
      {pages.scheme() + QStringLiteral("://user@") + pages.host(), false},
      {pages.scheme() + QStringLiteral("://other"), false},
      {QStringLiteral("https://") + pages.host(), false},
      {QStringLiteral("http://localhost"), false},
      {QStringLiteral("https://example.com"), false},
      {QString(), false},
  };
  for (const auto& [origin, granted] : cases) {
    EXPECT_EQ(is_own_page_origin(QUrl(origin), pages), granted) << origin.toStdString();
  }
}

}  // namespace
}  // namespace lq::shell
