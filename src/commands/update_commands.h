// The answers of the update commands, on the environment the shell supplies: the download of the
// offered installer into the update cache, and the install of a verified one. The updater
// facility's own download and install run the same two steps on the handle a page holds.
#pragma once

#include <functional>
#include <string>

#include "commands/command_dispatch.h"
#include "updates/update_install.h"

namespace lq {

// One download at a time: the installer of `offered()` (which throws UpdateError when nothing
// suitable is offered) downloaded and verified into the cache, its handle then kept ready for the
// install. Progress goes to `sink`; a sink that throws loses that message only. CommandError with
// the sentence on failure.
void download_ready_update(const UpdateEnvironment& env,
                           const std::function<UpdateHandle()>& offered,
                           const UpdateProgressSink& sink);

// Verifies the ready installer of `version` once more and runs it; CommandError with the sentence.
void install_ready_update(const UpdateEnvironment& env, const std::string& version, bool restart);

// "update_download" {version, onProgress}: null, or CommandError with the sentence.
Json answer_update_download(const UpdateEnvironment& env, const Args& args);
// "update_install" {version, restart}.
Json answer_update_install(const UpdateEnvironment& env, const Args& args);

}  // namespace lq
