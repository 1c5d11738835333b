// "process": the pages start the sidecar programs (ffmpeg, ffprobe) with free arguments and hear
// their output line by line on a channel; they kill only their own window's children; "open" hands
// a file or URL to the desktop.
#include <QDesktopServices>
#include <QObject>
#include <QTimer>
#include <QUrl>
#include <map>

#include "shell/capabilities.h"
#include "shell/child_process.h"
#include "shell/facility.h"
#include "shell/shell_facilities.h"

namespace lq::shell {
namespace {

Json event(const char* name, Json payload) {
  return Json{{"event", name}, {"payload", std::move(payload)}};
}

class ProcessFacility final : public Facility {
 public:
  std::string name() const override { return "process"; }

  void call(FacilityCall call) override {
    answer_call(call, name(), [&](const Args& args) -> Json {
      if (call.operation == "spawn") return spawn(args, call.window_label);
      if (call.operation == "kill") return kill(args, call.window_label);
      if (call.operation == "open") return open(args, call.window_label);
      throw UnknownOperation{};
    });
  }

  void window_closed(const std::string& label) override {
    std::erase_if(children_, [&](const auto& entry) { return entry.second.owner == label; });
  }

 private:
  struct Child {
    std::string owner;
    std::unique_ptr<ChildProcess> process;
  };

  Json spawn(const Args& args, const std::string& label) {
    const auto program = args.required<std::string>("program");
    if (!CapabilityTable::app().sidecar_in_scope(label, program)) {
      throw CommandError{CapabilityTable::refusal_text("process", "spawn") + ": " + program};
    }
    const auto executable = resolve_sidecar(program);
    if (!executable) throw CommandError{"the program " + program + " was not found"};
    ChildSpec spec{
        *executable,
        args.optional<std::vector<std::string>>("args").value_or(std::vector<std::string>{}),
        std::nullopt};
    if (const auto cwd = args.optional<std::string>("cwd")) spec.cwd = *cwd;
    const auto channel = args.channel("onEvent");

    // Known once the child exists; it can only exit from the event loop, after this call.
    auto started = std::make_shared<ChildProcess*>(nullptr);
    ChildEvents events;
    events.on_stdout = [channel](const std::string& line) { channel->send(event("stdout", line)); };
    events.on_stderr = [channel](const std::string& line) { channel->send(event("stderr", line)); };
    events.on_error = [channel](const std::string& message) {
      channel->send(event("error", message));
    };
    events.on_exit = [this, channel, started](const ChildExit& exit) {
      channel->send(
          event("terminated", Json{{"code", exit.code ? Json(*exit.code) : Json()},
                                   {"signal", exit.signal ? Json(*exit.signal) : Json()}}));
      // The child is still inside its own callback here; let it go once the call has returned.
      QTimer::singleShot(0, &context_, [this, done = *started] {
        std::erase_if(children_,
                      [&](const auto& entry) { return entry.second.process.get() == done; });
      });
    };
    auto child = std::make_unique<ChildProcess>(spec, std::move(events));
    *started = child.get();
    const auto pid = child->pid();
    children_[pid] = Child{label, std::move(child)};
    return pid;
  }

  Json kill(const Args& args, const std::string& label) {
    const auto pid = args.required<std::int64_t>("pid");
    const auto it = children_.find(pid);
    if (it == children_.end() || it->second.owner != label) {
      throw CommandError{"no child process " + std::to_string(pid) + " of this window"};
    }
    it->second.process->kill();
    return nullptr;
  }

  // A local file by its absolute path, or a URL inside the opener's scope.
  Json open(const Args& args, const std::string& label) {
    const auto target = args.required<std::string>("path");
    QUrl url;
    if (target.starts_with('/')) {
      url = QUrl::fromLocalFile(QString::fromStdString(target));
    } else if (CapabilityTable::app().url_in_scope(label, target)) {
      url = QUrl(QString::fromStdString(target), QUrl::StrictMode);
    } else {
      throw CommandError{CapabilityTable::refusal_text("process", "open") + ": " + target};
    }
    if (!url.isValid() || !QDesktopServices::openUrl(url)) {
      throw CommandError{"failed to open " + target};
    }
    return nullptr;
  }

  // Destroyed after the children, so removals still queued are dropped with the facility.
  QObject context_;
  std::map<std::int64_t, Child> children_;
};

}  // namespace

std::unique_ptr<Facility> make_process_facility() {
  return std::make_unique<ProcessFacility>();
}

}  // namespace lq::shell
