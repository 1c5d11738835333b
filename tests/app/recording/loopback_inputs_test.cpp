// The loopback listeners a take's encoder connects to: only the encoder's own connection is served,
// a stranger's is closed and logged while the wait goes on, and the wait ends at its deadline or
// when the take stops.
#include "recording/loopback_inputs.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "file_io.h"
#include "loopback_client.h"
#include "os/process.h"

namespace lq::recording {
namespace {

using namespace std::chrono_literals;

platform::LoopbackListener listener() {
  auto opened = platform::LoopbackListener::open();
  EXPECT_TRUE(opened) << opened.error();
  return std::move(opened).value();
}

struct Log {
  std::mutex lock;
  std::vector<std::string> lines;
  std::function<void(std::string_view)> sink() {
    return [this](std::string_view line) {
      const std::lock_guard guard(lock);
      lines.emplace_back(line);
    };
  }
};

TEST(LoopbackInputs, AListenerHasItsOwnLoopbackUrl) {
  auto first = listener();
  auto second = listener();
  EXPECT_NE(first.port(), second.port());
  EXPECT_EQ(first.url(), "tcp://127.0.0.1:" + std::to_string(first.port()));
}

TEST(LoopbackInputs, AStrangerConnectingFirstIsRefusedAndTheEncoderStillServed) {
  auto input = listener();
  // Another program on this machine reaches the port before the encoder does.
  auto stranger = os::start_supervised_program(
      "/bin/bash", {"-c", "exec 3<>/dev/tcp/127.0.0.1/" + std::to_string(input.port()) +
                              " && echo in && sleep 10"});
  ASSERT_EQ(stranger.start_error, 0);
  char c = 0;
  ASSERT_EQ(::read(stranger.output.get(), &c, 1), 1) << "the stranger did not connect";

  std::atomic<bool> stop{false};
  Log log;
  auto accepted = std::async(std::launch::async, [&] {
    return accept_loopback_client(input, stop, getpid(), log.sink(), 5s);
  });
  std::this_thread::sleep_for(200ms);
  // The encoder: this process.
  const FileDescriptor encoder = connect_to(input.port());
  const auto connection = accepted.get();
  ASSERT_TRUE(connection);
  ASSERT_TRUE(connection->write_all("sound"));
  char got[5] = {};
  ASSERT_EQ(::read(encoder.get(), got, sizeof got), 5);
  EXPECT_EQ(std::string(got, 5), "sound");
  const std::lock_guard guard(log.lock);
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_EQ(log.lines[0], "[recorder] refused a connection to " + input.url() +
                              " from a process other than the encoder");
  os::kill_process_group(stranger.pid);
  os::reap_child(stranger.pid);
}

TEST(LoopbackInputs, AnEncoderLaterThanTheDeadlineIsNotServed) {
  std::optional<platform::LoopbackListener> input = listener();
  std::atomic<bool> stop{false};
  Log log;
  const auto began = std::chrono::steady_clock::now();
  auto accepted = std::async(std::launch::async, [&] {
    return accept_loopback_client(*input, stop, getpid(), log.sink(), 300ms);
  });
  std::this_thread::sleep_for(400ms);
  const FileDescriptor late = connect_to(input->port());
  EXPECT_EQ(accepted.get(), nullptr);
  EXPECT_GE(std::chrono::steady_clock::now() - began, 300ms);
  // The feeder that gave up closes its listener: the late encoder's connection is cut.
  input.reset();
  char byte = 0;
  EXPECT_LE(::recv(late.get(), &byte, 1, 0), 0);
}

TEST(LoopbackInputs, TheTakesStopEndsTheWait) {
  auto input = listener();
  std::atomic<bool> stop{true};
  Log log;
  const auto began = std::chrono::steady_clock::now();
  EXPECT_EQ(accept_loopback_client(input, stop, getpid(), log.sink()), nullptr);
  EXPECT_LT(std::chrono::steady_clock::now() - began, 50ms);

  stop = false;
  auto waiting = std::async(std::launch::async, [&] {
    return accept_loopback_client(input, stop, getpid(), log.sink());
  });
  std::this_thread::sleep_for(100ms);
  const auto stopped_at = std::chrono::steady_clock::now();
  stop = true;
  EXPECT_EQ(waiting.get(), nullptr);
  EXPECT_LT(std::chrono::steady_clock::now() - stopped_at, 500ms);
}

}  // namespace
}  // namespace lq::recording
