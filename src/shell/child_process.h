// The shell's one runner of child processes. A child is started from a program path and a list of
// arguments (never through a shell), in a process group of its own so that killing it also ends
// whatever it started; its standard output and error arrive as text lines while it runs, then its
// exit. Destroying the runner kills the group; a child also ends when the application dies. Lives
// on the thread that started it (the main thread), whose event loop delivers the callbacks.
#pragma once

#include <QByteArray>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

class QProcess;

namespace lq::shell {

struct ChildError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct ChildSpec {
  std::filesystem::path program;
  std::vector<std::string> args;
  std::optional<std::filesystem::path> cwd;
};

// How a child ended: its exit code, or the signal that ended it.
struct ChildExit {
  std::optional<int> code;
  std::optional<int> signal;
};

struct ChildEvents {
  // One line without its end ("\n", "\r\n" or a lone "\r", as progress lines end); bytes that are
  // not UTF-8 become U+FFFD. A last line without an end arrives before on_exit.
  std::function<void(const std::string&)> on_stdout;
  std::function<void(const std::string&)> on_stderr;
  std::function<void(const ChildExit&)> on_exit;
  // A failure after the start (reading or writing its pipes); on_exit may still follow.
  std::function<void(const std::string&)> on_error;
};

class ChildProcess {
 public:
  // Starts the child and waits until it runs; throws ChildError with a sentence when it cannot
  // start. The callbacks must not destroy this object from inside themselves; defer that to the
  // event loop.
  ChildProcess(const ChildSpec& spec, ChildEvents events);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  std::int64_t pid() const { return pid_; }
  bool running() const;
  // SIGKILL to the child's whole process group; on_exit follows from the event loop.
  void kill();

 private:
  struct LineSplitter {
    std::string pending;
    bool after_cr = false;
    void feed(const QByteArray& bytes, const std::function<void(const std::string&)>& deliver);
    void flush(const std::function<void(const std::string&)>& deliver);
  };

  std::unique_ptr<QProcess> process_;
  std::int64_t pid_ = 0;
  ChildEvents events_;
  LineSplitter out_;
  LineSplitter err_;
};

// The executable of a sidecar program ("binaries/ffmpeg", "binaries/ffprobe"): the one shipped in
// the application's folder (beside the executable, or in its "binaries" folder) when present, else
// the system's program of that name on PATH. None when neither exists or the name is no sidecar.
std::optional<std::filesystem::path> resolve_sidecar(const std::string& sidecar);

}  // namespace lq::shell
