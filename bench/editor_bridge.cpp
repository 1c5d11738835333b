// The editor bridge's costs beside their baselines: a presence check against reading and parsing
// the same small file, a forwarded command (the fake application wakes when the request arrives
// and answers at once) against the same request answered at once by the same file steps done in
// line with no waiting, the two taking turns round by round, and building the whole tool list.
//   editor_bridge [rounds]
#include "bridge/editor_bridge.h"

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/helpers.h"
#include "fake_application.h"
#include "median.h"
#include "rounds.h"
#include "temp_dir.h"
#include "tools/catalog.h"

namespace {

using lq::bench::median;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void row(const std::string& measure, double value, double baseline) {
  std::printf("%-36s %10.3fms %10.3fms %8.2f\n", measure.c_str(), value * 1e3, baseline * 1e3,
              value / baseline);
}

void write_then_rename(const fs::path& path, const std::string& text) {
  const fs::path part = path.string() + ".part";
  std::ofstream(part, std::ios::binary) << text;
  fs::rename(part, path);
}

std::string read_whole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// One command's file steps with nobody waiting: publish the request, claim it, answer it, read
// the answer, under a key that the fake application does not serve.
void answer_in_line(const fs::path& folder, int round) {
  using lq::agent::Json;
  const std::string id = "direct-" + std::to_string(round);
  const fs::path request = folder / "direct.agent-request.json";
  const fs::path claimed = folder / "direct.claimed.json";
  const fs::path result = folder / ("direct." + id + ".agent-result.json");
  write_then_rename(request,
                    Json{{"command", "get_timeline"}, {"requestId", id}, {"version", 1}}.dump());
  fs::rename(request, claimed);
  const Json asked = Json::parse(read_whole(claimed));
  write_then_rename(result, Json{{"ok", true}, {"requestId", asked["requestId"]}}.dump());
  if (!lq::agent::result_matches_request(id, Json::parse(read_whole(result)))) {
    throw std::runtime_error("the answer lost its request id");
  }
  fs::remove(claimed);
  fs::remove(result);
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

    // The checks and the plain reads take turns in batches of `rounds`; each figure is the median
    // batch.
    std::vector<double> checks;
    std::vector<double> reads;
    lq::bench::alternate(
        lq::bench::rounds_of(lq::bench::kMinRounds),
        [&](int) {
          const auto started = Clock::now();
          for (int i = 0; i < rounds; ++i) {
            if (!lq::agent::editor_project_id()) throw std::runtime_error("presence not seen");
          }
          checks.push_back(seconds_since(started));
        },
        [&](int) {
          const auto started = Clock::now();
          for (int i = 0; i < rounds; ++i) {
            const auto bytes = lq::agent::read_file_bytes(presence, std::size_t{64} << 10);
            if (!bytes || !lq::agent::read_json(bytes.value())) {
              throw std::runtime_error("unreadable");
            }
          }
          reads.push_back(seconds_since(started));
        });

    const int commands = std::max(1, rounds / 100);
    std::vector<double> forwarded;
    std::vector<double> at_once;
    for (int i = 0; i < commands; ++i) {
      auto started = Clock::now();
      const auto answer =
          lq::agent::send_editor_command("bench", lq::agent::Json{{"command", "get_timeline"}}, 10);
      if (!answer) throw std::runtime_error(answer.error());
      forwarded.push_back(seconds_since(started));
      started = Clock::now();
      answer_in_line(data.path() / "visual-agent", i);
      at_once.push_back(seconds_since(started));
    }

    auto started = Clock::now();
    std::size_t bytes = 0;
    for (int i = 0; i < rounds / 10 + 1; ++i)
      bytes = lq::agent::write_json(lq::agent::tools_list()).size();
    const double catalog = seconds_since(started) / (rounds / 10 + 1);

    std::printf("%-36s %12s %12s %8s\n", "measure", "bridge", "baseline", "ratio");
    row(std::to_string(rounds) + " presence checks (median batch)", median(checks), median(reads));
    row("forwarded command (median of " + std::to_string(commands) + ")", median(forwarded),
        median(at_once));
    std::printf("%-36s %10.3fms %12s (%zu bytes)\n", "one tool list, built and written",
                catalog * 1e3, "", bytes);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "editor_bridge: %s\n", e.what());
    return 1;
  }
  return 0;
}
