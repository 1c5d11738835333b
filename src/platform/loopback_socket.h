// Loopback TCP between the core and a recording's encoder: listeners bound to 127.0.0.1 on a port
// the system picks, and the connections they accept. The encoder always connects as the client, so
// a connection tells which process holds its other end; only that one may read or feed a take's
// streams. Descriptors are never inherited by child processes and a write never raises SIGPIPE.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "file_io.h"
#include "result.h"

namespace lq::platform {

class LoopbackConnection {
 public:
  explicit LoopbackConnection(FileDescriptor fd) : fd_(std::move(fd)) {}

  // Whether the peer's socket is one of the open descriptors of process `pid`.
  bool peer_is_process(std::int64_t pid) const;
  // A write that waits longer than this fails, so a stalled reader cannot hold the writer.
  void set_send_timeout(std::chrono::milliseconds timeout);
  // Writes everything; the system's text of the failure otherwise.
  Result<void> write_all(std::string_view bytes);
  // Up to `capacity` bytes into `buffer`: the count, 0 at the end of the stream, or the failure.
  Result<std::size_t> read_some(char* buffer, std::size_t capacity);
  // Ends both directions now, so that a thread blocked on the connection returns.
  void shut_down();

 private:
  FileDescriptor fd_;
};

class LoopbackListener {
 public:
  // Bound to 127.0.0.1:0 with a backlog of 128; the system's text when that fails.
  static Result<LoopbackListener> open();

  std::uint16_t port() const { return port_; }
  // "tcp://127.0.0.1:<port>".
  std::string url() const;
  // One connection that arrived within `wait`, in blocking mode with TCP_NODELAY; none when none
  // came or the accept failed.
  std::optional<std::shared_ptr<LoopbackConnection>> accept_within(std::chrono::milliseconds wait);

 private:
  LoopbackListener(FileDescriptor fd, std::uint16_t port) : fd_(std::move(fd)), port_(port) {}
  FileDescriptor fd_;
  std::uint16_t port_;
};

}  // namespace lq::platform
