// The screen recorder's view of the application: events to every window, the ffmpeg sidecar, the
// window lookup, bringing the editor forward, the trash and the log. The recorder lives as long as
// the application; an exit waits for its running take to finish its file.
#pragma once

#include <memory>

#include "recording/recorder.h"

namespace lq::shell {

class AppShell;

// Registers the recording and camera commands on `shell` with one recorder and one camera, and
// returns the recorder.
std::shared_ptr<recording::Recorder> install_recorder(AppShell& shell);

}  // namespace lq::shell
