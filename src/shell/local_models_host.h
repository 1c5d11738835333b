// Noise removal and background removal as the application runs them: the worker beside the
// program, ffmpeg from the sidecars, the data and cache folders, events to every window and the
// log. The background-removal model comes from the build's download server; the environment may
// name another (LUMENQUILL_CUTOUT_MODEL_SERVER, an https host, with LUMENQUILL_CUTOUT_MODEL_SHA256,
// LUMENQUILL_CUTOUT_MODEL_SIZE and LUMENQUILL_CUTOUT_MODEL_CA_FILE trusted in place of the system's
// certificates), as the update endpoint may be.
#pragma once

namespace lq::shell {

class AppShell;

void install_local_models(AppShell& shell);

}  // namespace lq::shell
