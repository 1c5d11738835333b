// The eight commands of the local speech engine: worker sessions (open, load, transcribe one span,
// close) and the model pack (install, cancel the install, status, removal). Session ids are checked
// before any other work; everything else runs on the blocking pool.
#pragma once

#include <memory>

#include "commands/command_dispatch.h"
#include "speech/local_engine.h"

namespace lq {

void register_local_engine_commands(CommandRouter& router,
                                    std::shared_ptr<const speech::SpeechHost> host,
                                    std::shared_ptr<speech::LocalEngine> engine);

}  // namespace lq
