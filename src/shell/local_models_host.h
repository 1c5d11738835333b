// Noise removal and background removal as the application runs them: the worker beside the
// program, ffmpeg from the sidecars, the data and cache folders, events to every window and the
// log. The background-removal model comes from the build's download server; the environment may
// name another (LUMENQUILL_CUTOUT_MODEL_SERVER, an https host, with LUMENQUILL_CUTOUT_MODEL_SHA256,
// LUMENQUILL_CUTOUT_MODEL_SIZE and LUMENQUILL_CUTOUT_MODEL_CA_FILE trusted in place of the system's
// certificates), as the update endpoint may be.
#pragma once

#include <functional>
#include <vector>

namespace lq::shell {

class AppShell;

// Registers the commands; returns the busy checks of noise removal and background removal (a job
// runs, or the model downloads) for the updater.
std::vector<std::function<bool()>> install_local_models(AppShell& shell);

}  // namespace lq::shell
