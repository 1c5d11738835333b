#include "shell/task_pool.h"

#include <QCoreApplication>
#include <exception>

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

void post_to_main(std::function<void()> work, QObject* context) {
  if (context == nullptr) context = QCoreApplication::instance();
  if (context == nullptr) return;
  QMetaObject::invokeMethod(context, std::move(work), Qt::QueuedConnection);
}

}  // namespace lq::shell
