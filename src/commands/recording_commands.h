// The screen recorder's commands: "start_recording" and "stop_recording", around one recorder for
// the application's life. Both run on the blocking pool: a start waits for ffmpeg to run, a stop
// for the take to finish. ("recording_status" reads the recorder's flag; see command_table.h.)
#pragma once

#include <memory>

#include "commands/command_dispatch.h"
#include "recording/recorder.h"

namespace lq {

void register_recording_commands(CommandRouter& router,
                                 std::shared_ptr<recording::Recorder> recorder);

// The argument "request" of start_recording (or one take of start_dual_recording's) as a request
// record; throws the shell's invalid arguments error for the key "request" when it is not one.
recording::StartRequest read_start_request(const Args& args, const Json& request);

}  // namespace lq
