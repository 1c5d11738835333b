// Whole-program timings of the footage look tools beside plain ffmpeg as the baseline: a contact
// sheet of 12 clips, and every filmstrip page of each of those clips, against the same frames
// taken by one plain ffmpeg command per clip run one after another. The tool server (a fresh
// process each round, so nothing is cached, initialized as a client does before its calls) and
// the baseline take turns round by round, and each figure is the median of the rounds. Beside the
// wall times, the processor time of each whole round (every process it started), which other work
// on a shared machine moves far less.
//   footage_sheets <lumenquill_agent> [clip seconds] [rounds]
// The clips are made here by ffmpeg (one minute each unless told otherwise). With CI=true it is a
// smoke pass over three two-second clips that only checks the tools answer.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "agent_process.h"
#include "median.h"
#include "rounds.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Json = nlohmann::json;
using lq::test::AgentProcess;

int clip_count = 12;

void run(const std::string& command) {
  if (std::system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);
}

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string clip_name(int i) {
  return "clip" + std::to_string(i + 10) + ".mp4";
}

void make_clips(const fs::path& folder, int seconds) {
  for (int i = 0; i < clip_count; ++i) {
    // Phone-like footage: one keyframe every two seconds at 30 frames a second.
    run("ffmpeg -hide_banner -loglevel error -y -f lavfi -i "
        "testsrc2=size=640x360:rate=30:duration=" +
        std::to_string(seconds) + " -c:v libx264 -preset ultrafast -g 60 -pix_fmt yuv420p '" +
        (folder / clip_name(i)).string() + "'");
  }
}

class Client {
 public:
  Client(const fs::path& program, const fs::path& data) : process_(program, data) {}
  // What an assistant's client does before its first tool call, and waits for.
  void initialize() {
    process_.send_line(Json{{"id", ++id_},
                            {"jsonrpc", "2.0"},
                            {"method", "initialize"},
                            {"params",
                             {{"capabilities", Json::object()},
                              {"clientInfo", {{"name", "footage-sheets-bench"}, {"version", "1"}}},
                              {"protocolVersion", "2025-06-18"}}}}
                           .dump());
    if (!process_.read_line(std::chrono::minutes(1))) throw std::runtime_error("no initialize");
  }
  Json call(const std::string& tool, const Json& arguments) {
    process_.send_line(Json{{"id", ++id_},
                            {"jsonrpc", "2.0"},
                            {"method", "tools/call"},
                            {"params", {{"arguments", arguments}, {"name", tool}}}}
                           .dump());
    const auto line = process_.read_line(std::chrono::minutes(10));
    if (!line) throw std::runtime_error("no reply to " + tool);
    Json result = Json::parse(*line)["result"];
    if (result.value("isError", false)) {
      throw std::runtime_error(tool + ": " + result["content"][0]["text"].get<std::string>());
    }
    return result;
  }

 private:
  AgentProcess process_;
  int id_ = 0;
};

struct Timings {
  double start = 0;  // the tool server's, to its initialize reply
  double contact_sheet = 0;
  double filmstrips = 0;
  double processor = 0;
};

// User and system seconds of every child process ended and waited for so far.
double children_processor_seconds() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void measure_agent_calls(Client& client, const fs::path& folder, Timings& t) {
  auto started = Clock::now();
  client.call("contact_sheet", {{"folder", folder.string()}});
  t.contact_sheet = seconds_since(started);
  started = Clock::now();
  for (int i = 0; i < clip_count; ++i) {
    Json next = 0;
    while (!next.is_null()) {
      const Json page =
          client.call("clip_filmstrip",
                      {{"folder", folder.string()}, {"file", clip_name(i)}, {"startIndex", next}});
      next = Json::parse(page["content"][0]["text"].get<std::string>())["nextStartIndex"];
    }
  }
  t.filmstrips = seconds_since(started);
}

Timings measure_agent(const fs::path& program, const fs::path& folder) {
  lq::test::TempDir data;
  Timings t;
  const double processor_before = children_processor_seconds();
  {
    const auto started = Clock::now();
    Client client(program, data.path());
    client.initialize();
    t.start = seconds_since(started);
    measure_agent_calls(client, folder, t);
  }
  t.processor = children_processor_seconds() - processor_before;
  return t;
}

Timings measure_plain_ffmpeg(const fs::path& folder, int seconds) {
  lq::test::TempDir out;
  Timings t;
  const double processor_before = children_processor_seconds();
  const std::string box =
      "scale=320:180:force_original_aspect_ratio=decrease,pad=320:180:(ow-iw)/2:(oh-ih)/2";
  auto started = Clock::now();
  for (int i = 0; i < clip_count; ++i) {
    run("ffmpeg -hide_banner -loglevel error -y -ss " + std::to_string(seconds / 2.0) + " -i '" +
        (folder / clip_name(i)).string() + "' -frames:v 1 -vf '" + box + "' -q:v 4 '" +
        (out.path() / ("thumb" + std::to_string(i) + ".jpg")).string() + "'");
  }
  t.contact_sheet = seconds_since(started);
  started = Clock::now();
  for (int i = 0; i < clip_count; ++i) {
    run("ffmpeg -hide_banner -loglevel error -y -i '" + (folder / clip_name(i)).string() +
        "' -vf 'fps=1," + box + "' -q:v 4 '" +
        (out.path() / ("strip" + std::to_string(i) + "-%03d.jpg")).string() + "'");
  }
  t.filmstrips = seconds_since(started);
  t.processor = children_processor_seconds() - processor_before;
  return t;
}

double median(const std::vector<Timings>& rounds, double Timings::*field) {
  std::vector<double> values;
  for (const Timings& t : rounds) values.push_back(t.*field);
  return lq::bench::median(std::move(values));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <lumenquill_agent> [clip seconds] [rounds]\n", argv[0]);
    return 2;
  }
  int seconds = argc > 2 ? std::atoi(argv[2]) : 60;
  int rounds = lq::bench::rounds_of(argc > 3 ? std::atoi(argv[3]) : lq::bench::kMinRounds);
  if (const char* ci = std::getenv("CI"); ci && std::string(ci) == "true") {
    clip_count = 3;
    seconds = 2;
    rounds = 1;
  }
  try {
    lq::test::TempDir footage;
    make_clips(footage.path(), seconds);
    std::vector<Timings> agent;
    std::vector<Timings> plain;
    lq::bench::alternate(
        rounds, [&](int) { agent.push_back(measure_agent(argv[1], footage.path())); },
        [&](int) { plain.push_back(measure_plain_ffmpeg(footage.path(), seconds)); });
    std::printf("%-44s %10s %10s %8s   (medians of %d alternating rounds, %u cores)\n", "measure",
                "agent", "ffmpeg", "ratio", rounds, std::thread::hardware_concurrency());
    const auto row = [&](const std::string& measure, double Timings::*field) {
      const double ours = median(agent, field);
      const double baseline = median(plain, field);
      std::printf("%-44s %9.2fs %9.2fs %8.2f\n", measure.c_str(), ours, baseline, ours / baseline);
      return ours / baseline;
    };
    const double sheet =
        row("contact sheet of " + std::to_string(clip_count) + " clips", &Timings::contact_sheet);
    const double strips = row("filmstrips of " + std::to_string(clip_count) + " clips of " +
                                  std::to_string(seconds) + " s",
                              &Timings::filmstrips);
    row("processor time of a whole round", &Timings::processor);
    // A client starts the tool server once and initializes it before its first tool call, so the
    // start stands apart from the calls' rows (the processor row holds it).
    std::printf("%-44s %9.3fs\n", "tool server start to its initialize reply",
                median(agent, &Timings::start));
    return lq::bench::judge(sheet <= 0.2 && strips <= 0.35,
                            "contact sheet at most 0.2x, filmstrips at most 0.35x");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "footage_sheets: %s\n", e.what());
    return 1;
  }
  return 0;
}
