// The service keys of the online transcription services, kept in the system's credential store:
// "read_service_key", "save_service_key" and "delete_service_key" take a provider ("gemini",
// "scribe" or "mai") and touch only that provider's entry, so the pages never reach other secrets.
// A saved key is never echoed in a result, an error or a log line.
#pragma once

#include "commands/command_dispatch.h"

namespace lq {

void register_service_key_commands(CommandRouter& router);

}  // namespace lq
