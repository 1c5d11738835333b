#include "shell/recorder_host.h"

#include <QPointer>
#include <exception>

#include "commands/camera_commands.h"
#include "commands/recorder_input_commands.h"
#include "commands/recording_commands.h"
#include "platform/global_keys.h"
#include "platform/trash.h"
#include "shell/app_shell.h"
#include "shell/child_process.h"
#include "shell/logging.h"
#include "shell/system_tray.h"
#include "shell/task_pool.h"

namespace lq::shell {
namespace {

constexpr const char* kLoopGone = "the application is closing";

// The recorder's shortcuts live as long as the application; a press reaches the recorder bar only
// while it is there and visible.
std::shared_ptr<recording::RecorderShortcuts> install_recorder_shortcuts(AppShell& shell) {
  const auto target = std::make_shared<std::weak_ptr<recording::RecorderShortcuts>>();
  recording::ShortcutHost host;
  auto keys =
      platform::GlobalKeys::connect([target](const platform::KeyCombo& combo, bool pressed) {
        if (const auto shortcuts = target->lock()) shortcuts->handle(combo, pressed);
      });
  if (keys) {
    host.keys = std::move(keys).value();
  } else {
    warn_whole_lines("[recorder] recorder shortcuts are unavailable: " + keys.error());
  }
  host.recorder_window_visible = [&shell] {
    bool visible = false;
    try {
      run_on_main(
          [&] {
            const AppWindow* recorder = shell.window(recording::kRecorderWindowLabel);
            visible = recorder != nullptr && recorder->isVisible();
          },
          kLoopGone);
    } catch (const CommandError&) {
      return false;
    }
    return visible;
  };
  host.send_to_recorder = [&shell](std::string_view event) {
    shell.emit_to(std::string(recording::kRecorderWindowLabel), std::string(event), nullptr);
  };
  host.warn = warn_whole_lines;
  auto shortcuts = std::make_shared<recording::RecorderShortcuts>(std::move(host));
  *target = shortcuts;
  register_recorder_shortcut_commands(shell.router(), shortcuts);
  return shortcuts;
}

}  // namespace

InstalledRecorder install_recorder(AppShell& shell, SystemTray& tray) {
  // Filled once the windows exist; read on the main thread only.
  const auto windows = std::make_shared<QPointer<RecorderWindows>>();
  auto host = std::make_shared<recording::RecorderHost>();
  host->size_recorder_bar = [&shell, windows](bool with_camera_picture) {
    post_to_main(
        [windows, with_camera_picture] {
          if (RecorderWindows* bar = windows->data())
            bar->size_recorder_bar_for_take(with_camera_picture);
        },
        &shell);
  };
  host->send_event = [&shell](std::string_view event, const Json& payload) {
    shell.emit_all(std::string(event), payload);
  };
  host->ffmpeg = [] { return resolve_sidecar("binaries/ffmpeg"); };
  host->window_exists = [&shell](std::string_view label) {
    bool exists = false;
    try {
      run_on_main([&] { exists = shell.window(label) != nullptr; }, kLoopGone);
    } catch (const CommandError&) {
      return false;
    }
    return exists;
  };
  host->focus_main_window = [&shell]() -> Result<void> {
    try {
      run_on_main(
          [&shell] {
            AppWindow* main = shell.window(kMainWindowLabel);
            if (main == nullptr) throw CommandError{"the editor window is closed"};
            if (main->isMinimized()) main->showNormal();
            main->show();
            main->raise();
            main->activateWindow();
          },
          kLoopGone);
    } catch (const CommandError& error) {
      return Failure{error.message};
    }
    return {};
  };
  host->move_to_trash = [](const std::filesystem::path& path) {
    return platform::move_to_trash(path);
  };
  host->warn = warn_whole_lines;
  host->camera = std::make_shared<camera::CameraCapture>([&shell](const Json& status) {
    shell.emit_all(std::string(camera::kCameraCaptureStatusEvent), status);
  });
  auto camera = host->camera;
  auto recorder = recording::Recorder::create(std::move(host));
  register_recording_commands(shell.router(), recorder);
  register_recorder_input_commands(shell.router(), recorder);
  register_camera_commands(shell.router(), camera, recorder);
  auto shortcuts = install_recorder_shortcuts(shell);
  auto recorder_windows =
      std::make_unique<RecorderWindows>(shell, tray, recorder, shortcuts, std::move(camera));
  recorder_windows->register_commands(shell.router());
  *windows = recorder_windows.get();
  return {.recorder = std::move(recorder), .windows = std::move(recorder_windows)};
}

}  // namespace lq::shell
