// The usage folder (the application data folder itself) and the usage lock that serialises all
// work on its files: a process-wide mutex, then an exclusive flock on "usage-outbox.lock" beside
// the outbox, which orders this process against every other one using the same folder.
#pragma once

#include <exception>
#include <filesystem>
#include <mutex>
#include <string_view>

#include "usage_stats/switches.h"
#include "usage_stats/usage_error.h"

namespace lq::usage {

inline constexpr std::string_view kOutboxFile = "usage-outbox.json";
inline constexpr std::string_view kLockFile = "usage-outbox.lock";

// "<data folder>/usage-outbox.json"; throws UsageError with the path resolver's text. Creates
// nothing.
std::filesystem::path usage_outbox_path(const UsageEnvironment& env);

// The held usage lock. Releasing closes the lock file (ending the file lock; the file stays) and
// then frees the mutex. A holder unwound by an exception leaves the mutex broken for the rest of
// the process, so that later work does not run on files a fault may have left half-changed; work
// whose own errors are UsageErrors runs through with_usage_lock, for which those are no fault.
class UsageLock {
 public:
  UsageLock(UsageLock&& other) noexcept;
  UsageLock& operator=(UsageLock&&) = delete;
  UsageLock(const UsageLock&) = delete;
  UsageLock& operator=(const UsageLock&) = delete;
  ~UsageLock();

 private:
  friend UsageLock acquire_usage_lock(const std::filesystem::path& outbox_path);

  UsageLock(int fd, std::unique_lock<std::mutex> held);

  int fd_;
  std::unique_lock<std::mutex> held_;
  int exceptions_when_taken_;
};

// Waits, without a limit, for the mutex and then the file lock. Creates the folder and the lock
// file when missing. Throws UsageError: "Usage lock unavailable", "Missing usage directory", or the
// system's text of creating the folder, opening or locking the file.
UsageLock acquire_usage_lock(const std::filesystem::path& outbox_path);

// Runs `work` while holding the usage lock. A UsageError from the work is an orderly failure: the
// lock is released as usual and the error passed on. Any other exception is a fault and leaves the
// lock broken.
template <typename Work>
auto with_usage_lock(const std::filesystem::path& outbox_path, Work&& work) {
  std::exception_ptr orderly;
  {
    const UsageLock lock = acquire_usage_lock(outbox_path);
    try {
      return work();
    } catch (const UsageError&) {
      orderly = std::current_exception();  // caught here, so the release is not an unwinding
    }
  }
  std::rethrow_exception(orderly);
}

}  // namespace lq::usage
