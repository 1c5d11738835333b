#include "os/folder_watch.h"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <thread>

namespace lq::os {

namespace {

std::uint32_t event_mask(Arrival arrival) {
  const std::uint32_t appears = IN_CREATE | IN_MOVED_TO;
  return arrival == Arrival::appears ? appears : appears | IN_CLOSE_WRITE;
}

}  // namespace

FolderWatch::FolderWatch(const std::filesystem::path& folder, Arrival arrival)
    : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
  if (!fd_.is_open()) {
    error_ = errno;
    return;
  }
  if (inotify_add_watch(fd_.get(), folder.c_str(), event_mask(arrival)) < 0) {
    error_ = errno;
    fd_ = FileDescriptor(-1);
  }
}

void FolderWatch::wait(std::chrono::milliseconds timeout) {
  if (!fd_.is_open()) {
    std::this_thread::sleep_for(timeout);
    return;
  }
  pollfd ready{fd_.get(), POLLIN, 0};
  if (::poll(&ready, 1, static_cast<int>(timeout.count())) <= 0) return;
  // The events only say that something came; the caller looks for what it waits on itself.
  static_cast<void>(arrived_names());
}

std::vector<std::string> FolderWatch::arrived_names() {
  std::vector<std::string> names;
  alignas(inotify_event) std::array<char, 4096> events;
  bool ended = false;
  while (fd_.is_open()) {
    const ssize_t got = ::read(fd_.get(), events.data(), events.size());
    if (got <= 0) break;
    for (ssize_t at = 0; at < got;) {
      inotify_event event;
      std::memcpy(&event, events.data() + at, sizeof event);
      const char* name = events.data() + at + sizeof event;
      // The name is padded with NULs to the event's length.
      if (event.len > 0) names.emplace_back(name, ::strnlen(name, event.len));
      if ((event.mask & IN_IGNORED) != 0) ended = true;
      at += static_cast<ssize_t>(sizeof event + event.len);
    }
  }
  if (ended) fd_ = FileDescriptor(-1);
  return names;
}

}  // namespace lq::os
