#include "recording/loopback_inputs.h"

#include <algorithm>

namespace lq::recording {
namespace {

constexpr auto kWaitSlice = std::chrono::milliseconds(50);

}  // namespace

std::shared_ptr<platform::LoopbackConnection> accept_loopback_client(
    platform::LoopbackListener& listener, const std::atomic<bool>& stop, std::int64_t encoder_pid,
    const std::function<void(std::string_view)>& warn, std::chrono::milliseconds deadline) {
  const auto until = std::chrono::steady_clock::now() + deadline;
  while (!stop.load() && std::chrono::steady_clock::now() < until) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        until - std::chrono::steady_clock::now());
    auto accepted =
        listener.accept_within(std::clamp(left, std::chrono::milliseconds(1), kWaitSlice));
    if (!accepted) continue;
    if ((*accepted)->peer_is_process(encoder_pid)) return std::move(*accepted);
    // Dropping it closes it; the encoder may still come.
    warn("[recorder] refused a connection to " + listener.url() +
         " from a process other than the encoder");
  }
  return nullptr;
}

void FeederSockets::add(std::shared_ptr<platform::LoopbackConnection> connection) {
  const std::lock_guard guard(lock_);
  if (closing_) connection->shut_down();
  open_.push_back(std::move(connection));
}

void FeederSockets::shut_down_all() {
  const std::lock_guard guard(lock_);
  closing_ = true;
  for (const auto& entry : open_) {
    if (const auto connection = entry.lock()) connection->shut_down();
  }
}

}  // namespace lq::recording
