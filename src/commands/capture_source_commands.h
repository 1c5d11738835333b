// The recorder pages' questions before a take: "list_displays", "recording_access" and
// "screen_border_access". The display list asks the X server, so it runs on the blocking pool.
#pragma once

#include "commands/command_dispatch.h"

namespace lq {

void register_capture_source_commands(CommandRouter& router);

}  // namespace lq
