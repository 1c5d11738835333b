// The screen recorder's view of the application: events to every window, the ffmpeg sidecar, the
// window lookup, bringing the editor forward, the trash and the log. The recorder lives as long as
// the application; an exit waits for its running take to finish its file.
#pragma once

#include <memory>

#include "recording/recorder.h"
#include "shell/recorder_windows.h"

namespace lq::shell {

class AppShell;
class SystemTray;

struct InstalledRecorder {
  std::shared_ptr<recording::Recorder> recorder;
  std::unique_ptr<RecorderWindows> windows;
};

// Registers the recording, camera and recorder windows' commands on `shell` with one recorder and
// one camera, and returns the recorder with its windows.
InstalledRecorder install_recorder(AppShell& shell, SystemTray& tray);

}  // namespace lq::shell
