// Waking when a file arrives in a folder (inotify), for callers that otherwise poll for it: a
// watch that cannot be set up waits the whole timeout, so a poll loop around it stays correct.
// A caller with an event loop of its own watches descriptor() and reads arrived_names() when it
// becomes readable.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "file_io.h"

namespace lq::os {

// What counts as an arrival: a name that appears (created, linked or moved in), or also a file
// written in place and closed.
enum class Arrival { appears, appears_or_written };

class FolderWatch {
 public:
  // Watches for names arriving in the folder from now on.
  explicit FolderWatch(const std::filesystem::path& folder,
                       Arrival arrival = Arrival::appears_or_written);
  // Whether arrivals wake wait(); when false, wait() only sleeps. A watch ends when its folder is
  // removed or moved away.
  bool watching() const { return fd_.is_open(); }
  // The errno of a watch that could not be set up, 0 otherwise.
  int error() const { return error_; }
  // Readable when arrivals wait to be read; -1 while not watching.
  int descriptor() const { return fd_.get(); }
  // Returns at the next arrival since the last wait (at once when one came meanwhile), or when
  // the timeout has passed.
  void wait(std::chrono::milliseconds timeout);
  // The names that arrived since the last read, in order, without waiting (none when nothing came).
  // When the folder went away the watch ends here and watching() turns false.
  std::vector<std::string> arrived_names();

 private:
  FileDescriptor fd_;
  int error_ = 0;
};

}  // namespace lq::os
