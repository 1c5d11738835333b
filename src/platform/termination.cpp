#include "platform/termination.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace lq::platform {
namespace {

int write_end = -1;

extern "C" void note_request(int signal_number) {
  const int saved = errno;
  const char byte = static_cast<char>(signal_number);
  // Nothing to do when the pipe is full: requests enough are waiting already.
  [[maybe_unused]] const auto written = ::write(write_end, &byte, 1);
  errno = saved;
}

int install() {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
    throw std::system_error(errno, std::generic_category(), "termination pipe");
  }
  write_end = ends[1];
  struct sigaction action {};
  action.sa_handler = note_request;
  ::sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGTERM, &action, nullptr);
  return ends[0];
}

}  // namespace

int termination_requests() {
  static const int read_end = install();
  return read_end;
}

int take_termination_requests() {
  int count = 0;
  char bytes[64];
  for (;;) {
    const auto got = ::read(termination_requests(), bytes, sizeof bytes);
    if (got > 0) {
      count += static_cast<int>(got);
    } else if (got < 0 && errno == EINTR) {
      continue;
    } else {
      return count;
    }
  }
}

}  // namespace lq::platform
