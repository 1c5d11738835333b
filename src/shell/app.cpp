#include "shell/app.h"

#include <QApplication>
#include <QIcon>
#include <QTimer>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "commands/assistant_commands.h"
#include "commands/command_table.h"
#include "platform/app_paths.h"
#include "platform/processes.h"
#include "shell/app_context.h"
#include "shell/app_shell.h"
#include "shell/bridge.h"
#include "shell/compositing.h"
#include "shell/export_mini.h"
#include "shell/local_engine_host.h"
#include "shell/local_file_protocol.h"
#include "shell/local_models_host.h"
#include "shell/logging.h"
#include "shell/page_server.h"
#include "shell/page_storage.h"
#include "shell/recorder_host.h"
#include "shell/setup.h"
#include "shell/shell_facilities.h"
#include "shell/single_instance.h"
#include "shell/system_tray.h"
#include "shell/task_pool.h"
#include "shell/updater.h"
#include "shell/window_drops.h"
#include "shell/window_events.h"

// Resources of a static library are registered by hand; the macro cannot sit in a namespace.
static void register_shell_resources() {
  Q_INIT_RESOURCE(shell_scripts);
}

namespace lq::shell {
namespace {

constexpr std::size_t kContextStackBytes = 8 * 1024 * 1024;

[[noreturn]] void fatal(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(stderr);
  std::_Exit(kFatalExitCode);
}

// Page engine settings are read once, when the application object is created.
void configure_page_engine() {
  // Chromium's sandbox cannot start as root (containers, CI); it then needs --no-sandbox, which
  // this variable passes.
  if (platform::running_as_superuser()) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  // The DevTools port is for tests only: without our variable no start opens it, even when the
  // engine's own variable is set in the environment.
  qunsetenv("QTWEBENGINE_REMOTE_DEBUGGING");
  const QByteArray requested = qgetenv("LUMENQUILL_DEVTOOLS_PORT");
  if (requested.isEmpty()) return;
  bool ok = false;
  const int port = requested.toInt(&ok);
  if (!ok || port < 1 || port > 65535) {
    std::fprintf(stderr, "LUMENQUILL_DEVTOOLS_PORT is not a port number: %s\n",
                 requested.constData());
    return;
  }
  qputenv("QTWEBENGINE_REMOTE_DEBUGGING", QByteArray("127.0.0.1:") + QByteArray::number(port));
}

struct ContextJob {
  std::optional<AppContext> context;
  std::string failure;
};

void build_context(ContextJob& job) {
  try {
    job.context.emplace(build_app_context());
  } catch (const std::exception& error) {
    job.failure = error.what();
  } catch (...) {
    job.failure = "unknown error";
  }
}

// The generated context is one very large constructor; the default thread stack is too small.
AppContext build_context_on_large_stack() {
  ContextJob job;
  const int rc = platform::run_on_stack(kContextStackBytes, [&job] { build_context(job); });
  if (rc != 0) fatal(std::string("unable to create thread with 8MiB stack: ") + std::strerror(rc));
  if (!job.context) fatal("building the generated application context panicked: " + job.failure);
  return std::move(*job.context);
}

QString folder(const std::filesystem::path& path) {
  return QString::fromStdString(path.string());
}

void configure_profile(QWebEngineProfile& profile, const AppContext& context) {
  // Browser storage (local storage, IndexedDB) survives restarts in the application data folder.
  profile.setPersistentStoragePath(folder(app_data_dir() / "webview"));
  profile.setCachePath(folder(app_cache_dir() / "webview"));
  QWebEngineScript guard;
  guard.setName(QStringLiteral("lq-context-menu-guard"));
  guard.setInjectionPoint(QWebEngineScript::DocumentCreation);
  guard.setWorldId(QWebEngineScript::MainWorld);
  guard.setRunsOnSubFrames(true);
  guard.setSourceCode(context_menu_guard_script());
  profile.scripts()->insert(guard);
  install_scheme_handlers(profile, context);
}

void add_facilities(AppShell& shell, const AppContext& context) {
  shell.add_facility(make_process_facility());
  shell.add_facility(make_opener_facility());
  shell.add_facility(make_dialog_facility());
  shell.add_facility(make_fs_facility(shell.pool(), shell.resources()));
  shell.add_facility(make_store_facility(shell.stores(), shell.resources()));
  shell.add_facility(make_event_facility(shell.events()));
  shell.add_facility(make_window_facility(shell));
  shell.add_facility(make_webview_facility(shell));
  shell.add_facility(make_path_facility());
  shell.add_facility(make_app_facility(context));
  shell.add_facility(make_resources_facility(shell.resources()));
}

}  // namespace

int run(int argc, char** argv) {
  // Taken before Qt removes the arguments it understands.
  const std::vector<std::string> arguments(argv + std::min(argc, 1), argv + argc);
  configure_page_engine();
  register_schemes();
  QApplication app(argc, argv);
  register_shell_resources();
  const CompositingChoice compositing = choose_window_compositing();
  if (compositing.software) {
    warn(app_log(),
         "[window] composing windows in software: the OpenGL here is " +
             (compositing.renderer.empty() ? std::string("none") : compositing.renderer));
  }

  std::unique_ptr<AppShell> shell;
  std::unique_ptr<SystemTray> tray;
  SingleInstance instance([&tray] {
    if (tray) tray->handle_second_instance();
  });
  if (!instance.claim(SingleInstance::default_socket_path())) return 0;

  const AppContext context = build_context_on_large_stack();
  QApplication::setApplicationName(QString::fromStdString(context.product_name));
  QApplication::setApplicationVersion(QString::fromStdString(context.version));
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/lq/icons/lumenquill.png")));
  QWebEngineProfile profile(QStringLiteral("lumenquill"));
  configure_profile(profile, context);

  shell = std::make_unique<AppShell>(profile, local_file_base());
  install_page_storage(profile, shell->router(), app_data_dir());
  tray = std::make_unique<SystemTray>(*shell);
  MacQuitApproval mac_quit;
  add_facilities(*shell, context);
  // Files dragged in from other programs reach the page of the window they are over.
  app.installEventFilter(new WindowDrops(shell->events(), shell.get()));
  register_shell_commands(shell->router());
  const usage::UsageEnvironment usage_env{.stores = shell->stores(),
                                          .data_dir = [] { return app_data_dir(); },
                                          .arguments = arguments,
                                          .version = context.version};
  register_usage_commands(shell->router(), usage_env);
  // An upload still being sent as the application ends waits for the next start, not the exit.
  register_usage_session_commands(shell->router(), usage_env,
                                  usage_session_work(main_loop_has_ended));
  register_window_commands(shell->router(), *shell, *tray, mac_quit);
  ExportMini export_mini(*shell, *tray);
  install_export_mini(shell->router(), *shell, *tray, export_mini);
  register_project_commands(
      shell->router(), [] { return app_data_dir(); }, warn_whole_lines);
  register_assistant_commands(
      shell->router(), [] { return app_data_dir(); }, warn_whole_lines);
  const auto update_cache = std::make_shared<UpdateCache>();
  install_updater(*shell, context, update_cache, install_local_models(*shell));
  install_speech_engine(*shell);
  // The recorder's `recording_active`: set while a take runs, read before an update installs.
  InstalledRecorder installed_recorder = install_recorder(*shell, *tray);
  const auto recorder = installed_recorder.recorder;
  register_recording_status_command(shell->router(), recorder->recording_active());
  QObject::connect(&app, &QCoreApplication::aboutToQuit, [] { mark_main_loop_ended(); });
  // An exit waits for a running take's file to be finished rather than cutting it off.
  QObject::connect(&app, &QCoreApplication::aboutToQuit,
                   [recorder] { recorder->finish_for_exit(); });
  close_on_termination_request(*shell);

  QTimer::singleShot(0, &app, [&shell, &tray, &context, update_cache] {
    try {
      setup_app(*shell, *tray, context);
      start_update_cache_check(context, update_cache);
    } catch (const std::exception& error) {
      fatal(std::string("the application could not start: ") + error.what());
    }
  });
  const int code = QApplication::exec();
  mark_main_loop_ended();
  installed_recorder.windows.reset();
  tray.reset();
  shell.reset();  // its pages go before the profile
  return code;
}

}  // namespace lq::shell
