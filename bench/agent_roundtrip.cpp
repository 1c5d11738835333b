// Whole-program timings of the tool server beside `cat` as the baseline pipe: many "ping" round
// trips through one process, and the time from process start to the "initialize" reply.
//   agent_roundtrip <lumenquill_agent> [rounds]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "agent_process.h"
#include "temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;
using lq::test::AgentProcess;

constexpr const char* kInitialize =
    R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-06-18","clientInfo":{"name":"bench","version":"1"}}})";
constexpr const char* kPing = R"({"jsonrpc":"2.0","id":2,"method":"ping"})";

void expect_line(AgentProcess& process) {
  if (!process.read_line()) throw std::runtime_error("no reply within the time-out");
}

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

struct Timings {
  double start_to_reply = 0;
  double round_trips = 0;
};

Timings measure(const std::filesystem::path& program, int rounds) {
  lq::test::TempDir data;
  Timings t;
  const auto started = Clock::now();
  AgentProcess process(program, data.path());
  process.send_line(kInitialize);
  expect_line(process);
  t.start_to_reply = seconds_since(started);

  const auto loop = Clock::now();
  for (int i = 0; i < rounds; ++i) {
    process.send_line(kPing);
    expect_line(process);
  }
  t.round_trips = seconds_since(loop);
  process.close_input();
  process.wait_exit();
  return t;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <lumenquill_agent> [rounds]\n", argv[0]);
    return 2;
  }
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 1000;
  try {
    const Timings agent = measure(argv[1], rounds);
    const Timings cat = measure("/bin/cat", rounds);
    std::printf("%-34s %12s %12s %8s\n", "measure", "agent", "cat", "ratio");
    std::printf("%-34s %10.3fms %10.3fms %8.1f\n", "start to initialize reply",
                agent.start_to_reply * 1e3, cat.start_to_reply * 1e3,
                agent.start_to_reply / cat.start_to_reply);
    std::printf("%-34s %10.3fms %10.3fms %8.1f\n",
                (std::to_string(rounds) + " ping round trips").c_str(), agent.round_trips * 1e3,
                cat.round_trips * 1e3, agent.round_trips / cat.round_trips);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "agent_roundtrip: %s\n", e.what());
    return 1;
  }
  return 0;
}
