#include "shell/task_pool.h"

#include <QCoreApplication>
#include <QThread>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>

#include "shell/logging.h"

namespace lq::shell {

ThreadPoolRunner::ThreadPoolRunner() {
  pool_.setObjectName(QStringLiteral("blocking-pool"));
}

ThreadPoolRunner::~ThreadPoolRunner() {
  pool_.waitForDone();
}

void ThreadPoolRunner::wait_for_done() {
  pool_.waitForDone();
}

void ThreadPoolRunner::post(std::function<void()> task) {
  pool_.start([task = std::move(task)] {
    // An exception escaping a pool thread would end the process; tasks answer their own errors, so
    // one that gets here is a fault to log.
    try {
      task();
    } catch (const std::exception& error) {
      warn(app_log(), std::string("[tasks] a background task failed: ") + error.what());
    } catch (...) {
      warn(app_log(), "[tasks] a background task failed");
    }
  });
}

namespace {

std::atomic<bool> main_loop_ended{false};

struct MainJob {
  std::mutex mutex;
  std::condition_variable done_changed;
  bool done = false;
  std::exception_ptr failure;
};

}  // namespace

void mark_main_loop_ended() {
  main_loop_ended = true;
}

bool main_loop_has_ended() {
  return main_loop_ended;
}

void run_on_main(const std::function<void()>& work, const std::string& gone_text) {
  QCoreApplication* app = QCoreApplication::instance();
  if (app != nullptr && QThread::currentThread() == app->thread()) {
    work();
    return;
  }
  if (app == nullptr || main_loop_ended) throw CommandError{gone_text};
  auto job = std::make_shared<MainJob>();
  post_to_main([job, work] {
    std::exception_ptr failure;
    try {
      work();
    } catch (...) {
      failure = std::current_exception();
    }
    const std::lock_guard lock(job->mutex);
    job->failure = failure;
    job->done = true;
    job->done_changed.notify_all();
  });
  std::unique_lock lock(job->mutex);
  // The loop may end with the work still queued: look again now and then rather than wait forever.
  while (
      !job->done_changed.wait_for(lock, std::chrono::milliseconds(50), [&] { return job->done; })) {
    if (main_loop_ended) throw CommandError{gone_text};
  }
  if (job->failure) std::rethrow_exception(job->failure);
}

void post_to_main(std::function<void()> work, QObject* context) {
  if (context == nullptr) context = QCoreApplication::instance();
  if (context == nullptr) return;
  QMetaObject::invokeMethod(context, std::move(work), Qt::QueuedConnection);
}

}  // namespace lq::shell
