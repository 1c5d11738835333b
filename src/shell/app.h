// Start-up of the desktop application: the single-instance guard, the page engine's settings, the
// generated application context (built on a thread with an 8 MiB stack), the browser profile with
// the page server and the scripts of every page, the shell with its facilities and commands, and
// the setup hook once the event loop runs. Returns the event loop's exit code.
#pragma once

namespace lq::shell {

int run(int argc, char** argv);

}  // namespace lq::shell
