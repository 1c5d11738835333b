// The editor bridge's costs beside their baselines: a presence check against reading and parsing
// the same small file, a forwarded command against the result poll's own 150 ms floor (the fake
// application answers as soon as it has claimed the request), and building the whole tool list.
//   editor_bridge [rounds]
#include "bridge/editor_bridge.h"

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>

#include "common/helpers.h"
#include "fake_application.h"
#include "temp_dir.h"
#include "tools/catalog.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void row(const std::string& measure, double value, double baseline) {
  std::printf("%-36s %10.3fms %10.3fms %8.2f\n", measure.c_str(), value * 1e3, baseline * 1e3,
              value / baseline);
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 1000;
  try {
    lq::test::TempDir data;
    ::setenv("LUMENQUILL_APP_DATA_DIR", data.path().c_str(), 1);
    lq::test::FakeApplication app(data.path());
    app.set_running(true);
    app.set_open_project("bench");
    const auto presence = data.path() / "visual-agent" / "editor-presence.json";

    auto started = Clock::now();
    for (int i = 0; i < rounds; ++i) {
      if (!lq::agent::editor_project_id()) throw std::runtime_error("presence not seen");
    }
    const double checks = seconds_since(started);
    started = Clock::now();
    for (int i = 0; i < rounds; ++i) {
      const auto bytes = lq::agent::read_file_bytes(presence, std::size_t{64} << 10);
      if (!bytes || !lq::agent::read_json(bytes.value())) throw std::runtime_error("unreadable");
    }
    const double reads = seconds_since(started);

    const int commands = std::max(1, rounds / 100);
    started = Clock::now();
    for (int i = 0; i < commands; ++i) {
      const auto answer =
          lq::agent::send_editor_command("bench", lq::agent::Json{{"command", "get_timeline"}}, 10);
      if (!answer) throw std::runtime_error(answer.error());
    }
    const double forwarded = seconds_since(started);
    started = Clock::now();
    for (int i = 0; i < commands; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(150));
    const double floor = seconds_since(started);

    started = Clock::now();
    std::size_t bytes = 0;
    for (int i = 0; i < rounds / 10 + 1; ++i)
      bytes = lq::agent::write_json(lq::agent::tools_list()).size();
    const double catalog = seconds_since(started) / (rounds / 10 + 1);

    std::printf("%-36s %12s %12s %8s\n", "measure", "bridge", "baseline", "ratio");
    row(std::to_string(rounds) + " presence checks", checks, reads);
    row(std::to_string(commands) + " forwarded commands", forwarded, floor);
    std::printf("%-36s %10.3fms %12s (%zu bytes)\n", "one tool list, built and written",
                catalog * 1e3, "", bytes);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "editor_bridge: %s\n", e.what());
    return 1;
  }
  return 0;
}
