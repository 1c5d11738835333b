#include "usage_stats/usage_lock.h"

#include <atomic>
#include <cerrno>
#include <exception>
#include <system_error>

#include "os/files.h"
#include "os_error.h"
#include "usage_stats/usage_error.h"

namespace lq::usage {
namespace {

std::mutex& usage_mutex() {
  static std::mutex mutex;
  return mutex;
}

std::atomic<bool>& usage_mutex_broken() {
  static std::atomic<bool> broken{false};
  return broken;
}

}  // namespace

std::filesystem::path usage_outbox_path(const UsageEnvironment& env) {
  try {
    return env.data_dir() / kOutboxFile;
  } catch (const std::exception& error) {
    throw UsageError(error.what());
  }
}

UsageLock::UsageLock(int fd, std::unique_lock<std::mutex> held)
    : fd_(fd), held_(std::move(held)), exceptions_when_taken_(std::uncaught_exceptions()) {}

UsageLock::UsageLock(UsageLock&& other) noexcept
    : fd_(other.fd_),
      held_(std::move(other.held_)),
      exceptions_when_taken_(other.exceptions_when_taken_) {
  other.fd_ = -1;
}

UsageLock::~UsageLock() {
  if (fd_ >= 0) os::close_descriptor(fd_);
  if (held_.owns_lock() && std::uncaught_exceptions() > exceptions_when_taken_) {
    usage_mutex_broken() = true;
  }
}

UsageLock acquire_usage_lock(const std::filesystem::path& outbox_path) {
  std::unique_lock held(usage_mutex());
  if (usage_mutex_broken()) throw UsageError("Usage lock unavailable");
  const auto folder = outbox_path.parent_path();
  if (folder.empty() || outbox_path == outbox_path.root_path()) {
    throw UsageError("Missing usage directory");
  }
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) throw UsageError(os_error_text(ec.value()));
  const auto lock_path = std::filesystem::path(outbox_path).replace_extension("lock");
  const os::OpenedDescriptor lock = os::lock_file(lock_path);
  if (lock.fd < 0) throw UsageError(os_error_text(lock.error));
  return UsageLock(lock.fd, std::move(held));
}

}  // namespace lq::usage
