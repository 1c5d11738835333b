// Waiting in a test for what another process or thread brings about in its own time.
#pragma once

#include <chrono>
#include <thread>

namespace lq::test {

// Waits, in short steps, until `done` holds; false after `limit`.
template <typename Done>
bool eventually(Done done, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

}  // namespace lq::test
