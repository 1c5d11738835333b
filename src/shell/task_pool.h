// The shell's pool for blocking work (file, process and network jobs of commands and facilities).
// Results go back to the main thread through post_to_main.
#pragma once

#include <QThreadPool>
#include <functional>
#include <string>

#include "commands/command_dispatch.h"

namespace lq::shell {

class ThreadPoolRunner final : public TaskRunner {
 public:
  ThreadPoolRunner();
  ~ThreadPoolRunner() override;  // waits for running tasks

  void post(std::function<void()> task) override;
  void wait_for_done();

 private:
  QThreadPool pool_;
};

// Runs `work` on the main thread's event loop, after what is already queued from the calling
// thread. Dropped when `context` (by default the application object) is gone by then.
void post_to_main(std::function<void()> work, QObject* context = nullptr);

// Runs `work` on the main thread and waits for it; at once when called there. An exception of the
// work is rethrown here. Throws CommandError with `gone_text` instead when the event loop ends
// before the work has run, so a pool thread never waits on a loop that is gone.
void run_on_main(const std::function<void()>& work, const std::string& gone_text);

// The event loop has ended (or is about to): run_on_main stops waiting for it.
void mark_main_loop_ended();
// Whether it has: a pool task that could still run for long gives up, so the exit need not wait.
bool main_loop_has_ended();

}  // namespace lq::shell
