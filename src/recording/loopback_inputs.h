// The loopback streams of a take: the encoder reads the computer's sound and the microphone (and
// camera pictures) from listeners the core prepared, and connects to each once it runs. A feeder
// waits for that connection at most 15 seconds and watches its take's stop flag every 50 ms; a
// connection from any process but the take's encoder is closed, logged and not counted, so no
// other program can read or inject a take's streams.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "platform/loopback_socket.h"

namespace lq::recording {

inline constexpr auto kLoopbackDeadline = std::chrono::seconds(15);

// The encoder's connection on `listener`, or none after the deadline or once `stop` is set.
std::shared_ptr<platform::LoopbackConnection> accept_loopback_client(
    platform::LoopbackListener& listener, const std::atomic<bool>& stop, std::int64_t encoder_pid,
    const std::function<void(std::string_view)>& warn,
    std::chrono::milliseconds deadline = kLoopbackDeadline);

// The connections a take's feeders write to: the take's end shuts those still open down before it
// joins the feeders, so that none stays blocked on an encoder that no longer reads. A feeder that
// ends closes its own connection, which ends the encoder's input.
class FeederSockets {
 public:
  void add(std::shared_ptr<platform::LoopbackConnection> connection);
  void shut_down_all();

 private:
  std::mutex lock_;
  bool closing_ = false;
  std::vector<std::weak_ptr<platform::LoopbackConnection>> open_;
};

}  // namespace lq::recording
