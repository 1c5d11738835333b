// The recorder's inputs as the pages reach them: the loopback inputs of a take, the level monitor,
// the sound device lists, capture access, and the recorder's shortcuts.
#pragma once

#include <memory>

#include "commands/command_dispatch.h"
#include "recording/recorder.h"
#include "recording/recorder_shortcuts.h"

namespace lq {

void register_recorder_input_commands(CommandRouter& router,
                                      std::shared_ptr<recording::Recorder> recorder);

void register_recorder_shortcut_commands(CommandRouter& router,
                                         std::shared_ptr<recording::RecorderShortcuts> shortcuts);

}  // namespace lq
