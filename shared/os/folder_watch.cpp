#include "os/folder_watch.h"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <array>
#include <thread>

namespace lq::os {

namespace {

FileDescriptor watch_descriptor(const std::filesystem::path& folder) {
  FileDescriptor fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
  if (!fd.is_open()) return fd;
  if (inotify_add_watch(fd.get(), folder.c_str(), IN_CREATE | IN_MOVED_TO | IN_CLOSE_WRITE) < 0) {
    return FileDescriptor(-1);
  }
  return fd;
}

}  // namespace

FolderWatch::FolderWatch(const std::filesystem::path& folder) : fd_(watch_descriptor(folder)) {}

void FolderWatch::wait(std::chrono::milliseconds timeout) {
  if (!fd_.is_open()) {
    std::this_thread::sleep_for(timeout);
    return;
  }
  pollfd ready{fd_.get(), POLLIN, 0};
  if (::poll(&ready, 1, static_cast<int>(timeout.count())) <= 0) return;
  // The events only say that something came; the caller looks for what it waits on itself.
  alignas(inotify_event) std::array<char, 4096> events;
  while (::read(fd_.get(), events.data(), events.size()) > 0) {
  }
}

}  // namespace lq::os
