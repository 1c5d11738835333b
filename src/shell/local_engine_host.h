// The local speech engine's view of the application: events to every window, the engine, resource
// and cache folders, native texts, the log, and where the model pack comes from. The pack source
// is a setting: LUMENQUILL_SPEECH_MODEL_URL (an HTTPS folder holding the pack's files, with
// LUMENQUILL_SPEECH_MODEL_CA_FILE trusted in place of the system's certificates) or, when unset,
// the system's recogniser model folder LUMENQUILL_SPEECH_MODEL_DIR (default
// /usr/share/pocketsphinx/model/en-us), so a fresh machine installs without a network.
#pragma once

namespace lq::shell {

class AppShell;

// Registers the local engine's commands on `shell` with one engine for the application's life.
void install_speech_engine(AppShell& shell);

}  // namespace lq::shell
