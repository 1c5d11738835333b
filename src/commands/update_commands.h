// The answers of the update commands, on the environment the shell supplies: the download of the
// offered installer into the update cache, and the install of a verified one.
#pragma once

#include "commands/command_dispatch.h"
#include "updates/update_install.h"

namespace lq {

// "update_download" {version, onProgress}: null, or CommandError with the sentence.
Json answer_update_download(const UpdateEnvironment& env, const Args& args);
// "update_install" {version, restart}.
Json answer_update_install(const UpdateEnvironment& env, const Args& args);

}  // namespace lq
