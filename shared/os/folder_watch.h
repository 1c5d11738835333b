// Waking when a file arrives in a folder (inotify), for callers that otherwise poll for it: a
// watch that cannot be set up waits the whole timeout, so a poll loop around it stays correct.
#pragma once

#include <chrono>
#include <filesystem>

#include "file_io.h"

namespace lq::os {

class FolderWatch {
 public:
  // Watches for names created, moved in or written and closed in the folder from now on.
  explicit FolderWatch(const std::filesystem::path& folder);
  // Whether arrivals wake wait(); when false, wait() only sleeps.
  bool watching() const { return fd_.is_open(); }
  // Returns at the next arrival since the last wait (at once when one came meanwhile), or when
  // the timeout has passed.
  void wait(std::chrono::milliseconds timeout);

 private:
  FileDescriptor fd_;
};

}  // namespace lq::os
