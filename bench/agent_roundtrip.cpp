// Whole-program timings of the tool server beside the smallest server on the official MCP SDK
// (bench/mcp_baseline/server.mjs, installed by scripts/setup): the time from process start to the
// "initialize" reply, many "ping" round trips through one process, the peak memory of the process
// after them, and, given the written tool list, "tools/list" replies of the whole catalog beside
// the same server listing those same entries. The two take turns round by round, and each figure
// is the median of the rounds, so load from the rest of the machine falls on both alike.
//   agent_roundtrip <lumenquill_agent> <baseline server> [pings] [rounds] [tool list]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "agent_process.h"
#include "median.h"
#include "temp_dir.h"

namespace {

using lq::bench::median;

using Clock = std::chrono::steady_clock;
using lq::test::AgentProcess;

constexpr const char* kInitialize =
    R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-06-18","capabilities":{},"clientInfo":{"name":"bench","version":"1"}}})";
constexpr const char* kPing = R"({"jsonrpc":"2.0","id":2,"method":"ping"})";
constexpr const char* kToolsList = R"({"jsonrpc":"2.0","id":3,"method":"tools/list"})";

// Generous: the figures are medians of what the rounds took, and a start on a loaded machine (the
// baseline is a Node.js program) may take far longer than a reply's usual time.
constexpr std::chrono::seconds kReplyTimeout{60};

void expect_line(AgentProcess& process) {
  if (!process.read_line(kReplyTimeout)) throw std::runtime_error("no reply within the time-out");
}

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The process's peak resident memory in KiB ("VmHWM" of its status), or 0 when unreadable.
double peak_memory_kib(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmHWM:")) return std::strtod(line.c_str() + 6, nullptr);
  }
  return 0;
}

struct Timings {
  std::vector<double> start_to_reply;
  std::vector<double> round_trips;
  std::vector<double> memory_kib;
  std::vector<double> tool_lists;
};

// Time of `count` "tools/list" requests, each answered before the next; none when the reply is
// not a tool list.
double time_tool_lists(AgentProcess& process, int count) {
  const auto loop = Clock::now();
  for (int i = 0; i < count; ++i) {
    process.send_line(kToolsList);
    const auto line = process.read_line(kReplyTimeout);
    if (!line || line->find(R"("tools":[)") == std::string::npos) {
      throw std::runtime_error("no tool list in the reply");
    }
  }
  return seconds_since(loop);
}

void measure(const std::filesystem::path& program, std::vector<std::string> arguments, int pings,
             int lists, Timings& t) {
  lq::test::TempDir data;
  const auto started = Clock::now();
  AgentProcess process(program, data.path(), std::move(arguments));
  process.send_line(kInitialize);
  expect_line(process);
  t.start_to_reply.push_back(seconds_since(started));

  const auto loop = Clock::now();
  for (int i = 0; i < pings; ++i) {
    process.send_line(kPing);
    expect_line(process);
  }
  t.round_trips.push_back(seconds_since(loop));
  t.memory_kib.push_back(peak_memory_kib(process.pid()));
  if (lists > 0) t.tool_lists.push_back(time_tool_lists(process, lists));
  process.close_input();
  process.wait_exit();
}

void row(const std::string& measure, double agent, double baseline, const char* unit,
         double scale) {
  std::printf("%-34s %10.3f%s %10.3f%s %8.2f\n", measure.c_str(), agent * scale, unit,
              baseline * scale, unit, agent / baseline);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr,
                 "usage: %s <lumenquill_agent> <baseline server> [pings] [rounds] [tool list]\n",
                 argv[0]);
    return 2;
  }
  const int pings = argc > 3 ? std::atoi(argv[3]) : 1000;
  const int rounds = std::max(1, argc > 4 ? std::atoi(argv[4]) : 7);
  // The baseline lists the written catalog; each server answers as many lists as a tenth of the
  // pings.
  const std::vector<std::string> listed =
      argc > 5 ? std::vector<std::string>{argv[5]} : std::vector<std::string>{};
  const int lists = listed.empty() ? 0 : std::max(1, pings / 10);
  try {
    Timings agent;
    Timings sdk;
    for (int round = 0; round < rounds; ++round) {
      measure(argv[1], {}, pings, lists, agent);
      measure(argv[2], listed, pings, lists, sdk);
    }
    std::printf("%-34s %12s %12s %8s   (medians of %d alternating rounds)\n", "measure", "agent",
                "MCP SDK", "ratio", rounds);
    row("start to initialize reply", median(agent.start_to_reply), median(sdk.start_to_reply), "ms",
        1e3);
    row(std::to_string(pings) + " ping round trips", median(agent.round_trips),
        median(sdk.round_trips), "ms", 1e3);
    row("peak memory", median(agent.memory_kib), median(sdk.memory_kib), "MB", 1.0 / 1024);
    if (lists > 0) {
      row(std::to_string(lists) + " tools/list replies", median(agent.tool_lists),
          median(sdk.tool_lists), "ms", 1e3);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "agent_roundtrip: %s\n", e.what());
    return 1;
  }
  return 0;
}
