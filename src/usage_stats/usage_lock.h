// The usage folder (the application data folder itself) and the usage lock that serialises all
// work on its files: a process-wide mutex, then an exclusive flock on "usage-outbox.lock" beside
// the outbox, which orders this process against every other one using the same folder.
#pragma once

#include <filesystem>
#include <mutex>
#include <string_view>

#include "usage_stats/switches.h"

namespace lq::usage {

inline constexpr std::string_view kOutboxFile = "usage-outbox.json";
inline constexpr std::string_view kLockFile = "usage-outbox.lock";
inline constexpr std::string_view kInstallationFile = "usage-installation.json";

// "<data folder>/usage-outbox.json"; throws UsageError with the path resolver's text. Creates
// nothing.
std::filesystem::path usage_outbox_path(const UsageEnvironment& env);

// The held usage lock. Releasing closes the lock file (ending the file lock; the file stays) and
// then frees the mutex. A holder unwound by an exception leaves the mutex broken for the rest of
// the process, so that later work does not run on files a fault may have left half-changed.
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

}  // namespace lq::usage
