// Local transcription through the core's worker session and our worker, beside the recogniser's
// own command-line tool (pocketsphinx_continuous) on the same file: ordinary sentences spoken by
// festival's HTS voice with pauses between them, sent in spans of about 30 seconds (the first
// about 10) cut in pauses and padded by a second, as the pages send them. Both times include the
// model's load (the tool loads it on every run; ours opens a fresh session and loads it every round
// too). The two take turns round by round; each figure is the median of the rounds. Prints both
// wall-clock times, both processor times (the recogniser's process alone for the tool, the worker's
// for ours), the ratio of each (goal: the processor times' ratio at most 1.0, which other work on
// the machine does not move as it moves the clock, at the tool's word error rate or better) and
// each word error rate against the script, for each length.
//   speech_transcription <worker> [--smoke] <seconds of speech>...
// The smoke pass (--smoke or LQ_BENCH_SMOKE, one round) only checks that both run; the full run
// fails when a goal is missed.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "median.h"
#include "os/process.h"
#include "rounds.h"
#include "speech/pack_install.h"
#include "speech/span_transcription.h"
#include "speech/worker_sessions.h"
#include "temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;
using lq::speech::Json;

const std::filesystem::path kModel = "/usr/share/pocketsphinx/model/en-us";

const std::vector<std::string> kSentences = {
    "please open the project and play the video from the start",
    "the weather was cold and windy all morning",
    "she put the letter on the kitchen table",
    "we need to record a new voice over for this part",
    "cut the long pause before the second sentence",
    "the children walked to school along the river",
    "he found his keys under the old newspaper",
    "turn the music down a little during the interview",
    "our team finished the report before lunch",
    "save a copy of the file and send it to me",
    "the train was late so we took a taxi home",
    "my brother plays the piano every evening",
    "they painted the fence white last summer",
    "can you move the camera closer to the window",
    "the meeting starts at nine tomorrow morning",
};
const std::vector<double> kPauses = {0.4, 1.2, 0.7, 2.0, 0.5, 1.5, 0.9, 3.0, 0.6, 1.0};

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Runs the shared speech fixture module (tests/e2e/speech_fixtures.mjs) and reads its JSON.
Json run_fixture(const std::string& arguments, const std::filesystem::path& output) {
  const std::string command =
      "'" LQ_NODE "' '" LQ_SPEECH_FIXTURES "' " + arguments + " > '" + output.string() + "'";
  if (std::system(command.c_str()) != 0) {
    std::cerr << "failed: " << command << "\n";
    std::exit(1);
  }
  std::ifstream in(output);
  return Json::parse(in);
}

// Processor seconds of the finished children this process has waited for.
double children_cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Processor seconds of our running worker, a child of this process (the core's session started
// it), read from the system's record of it; 0 when none is found.
double worker_cpu_seconds() {
  const std::string parent = std::to_string(::getpid());
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::ifstream in(entry.path() / "stat");
    std::string stat;
    if (!std::getline(in, stat)) continue;
    const auto name_end = stat.rfind(')');
    if (name_end == std::string::npos || stat.find("(offline-speech") == std::string::npos)
      continue;
    std::istringstream fields(stat.substr(name_end + 2));
    std::vector<std::string> field;
    for (std::string f; fields >> f;) field.push_back(f);
    // After the name: state, ppid, ... utime and stime are the 12th and 13th.
    if (field.size() < 13 || field[1] != parent) continue;
    return (std::stod(field[11]) + std::stod(field[12])) /
           static_cast<double>(sysconf(_SC_CLK_TCK));
  }
  return 0;
}

// Word-level edit distance over the reference's length.
double word_error_rate(const std::vector<std::string>& reference,
                       const std::vector<std::string>& heard) {
  std::vector<std::size_t> row(heard.size() + 1);
  for (std::size_t j = 0; j <= heard.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= reference.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= heard.size(); ++j) {
      const std::size_t above = row[j];
      row[j] = std::min(
          {row[j] + 1, row[j - 1] + 1, diagonal + (reference[i - 1] == heard[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return reference.empty() ? 0.0 : static_cast<double>(row[heard.size()]) / reference.size();
}

// The pages' spans for the local engine (planChunks in web/src/transcription/chunkPlan.ts with
// the local plan): a short first span of about 10 seconds, then about 30 each, cut at the middle
// of the pause nearest each target within its search window, or at the target when none is there.
std::vector<std::pair<double, double>> spans_of(const Json& truth) {
  struct Plan {
    double target;
    double max;
    double window;
  };
  constexpr Plan kFirst{10, 15, 3};
  constexpr Plan kRest{30, 45, 10};
  const double duration = truth["duration"];
  std::vector<double> pauses;
  const auto& phrases = truth["phrases"];
  for (std::size_t i = 0; i + 1 < phrases.size(); ++i) {
    pauses.push_back((phrases[i]["end"].get<double>() + phrases[i + 1]["onset"].get<double>()) / 2);
  }
  std::vector<std::pair<double, double>> spans;
  double at = 0;
  for (Plan plan = kFirst; duration - at > plan.max; plan = kRest) {
    const double target = at + plan.target;
    const double low = std::max(at + 1, target - plan.window);
    const double high = std::min(at + plan.max, target + plan.window);
    std::optional<double> cut;
    for (const double pause : pauses) {
      if (pause >= low && pause <= high &&
          (!cut || std::abs(pause - target) < std::abs(*cut - target))) {
        cut = pause;
      }
    }
    spans.emplace_back(at, cut.value_or(std::min(target, at + plan.max)));
    at = spans.back().second;
  }
  spans.emplace_back(at, duration);
  return spans;
}

// The core's local engine of the run, with its pack installed from the system's model.
struct Host {
  Host(const std::filesystem::path& root, const std::filesystem::path& worker)
      : engine_folder(root / "engine"), resources(root / "app"), cache(root / "cache") {
    host.send_event = [](const std::string&, const Json&) -> lq::Result<void> { return {}; };
    host.engine_root = [this]() -> lq::Result<std::filesystem::path> { return engine_folder; };
    std::filesystem::create_directories(resources / "resources" / "offline-speech-host");
    std::filesystem::create_symlink(
        std::filesystem::absolute(worker),
        resources / "resources" / "offline-speech-host" / "offline-speech-host");
    host.resource_folder = [this]() -> lq::Result<std::filesystem::path> { return resources; };
    host.cache_folder = [this]() -> lq::Result<std::filesystem::path> { return cache; };
    host.native_text = [](std::string_view key) { return std::string(key); };
    host.warn = [](std::string_view line) { std::cerr << line << "\n"; };
    host.source.system_folder = kModel;
    std::filesystem::create_directories(cache);
  }
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  std::filesystem::path engine_folder;
  std::filesystem::path resources;
  std::filesystem::path cache;
  lq::speech::SpeechHost host;
  lq::speech::LocalEngine engine;
};

// One length of speech through both; false when the run failed or (outside the smoke pass) the
// ratio missed its goal.
bool measure(Host& app, const lq::test::TempDir& dir, double seconds, bool smoke) {
  Json phrases = Json::array();
  Json silences = Json::array({0.5});
  double spoken = 0.5;
  for (std::size_t i = 0; spoken < seconds; ++i) {
    phrases.push_back(kSentences[i % kSentences.size()]);
    silences.push_back(kPauses[i % kPauses.size()]);
    spoken += 2.6 + kPauses[i % kPauses.size()];
  }
  const auto wav = app.cache / "speech.wav";
  const auto spec = dir.path() / "spec.json";
  std::ofstream(spec) << Json{{"phrases", phrases}, {"silences", silences}}.dump();
  const Json truth = run_fixture("render '" + wav.string() + "' '" + spec.string() + "'",
                                 dir.path() / "truth.json");
  std::vector<std::string> reference;
  for (const auto& word : truth["words"]) reference.push_back(word["text"].get<std::string>());

  // One transcription's wall and processor seconds and the words it heard.
  struct Run {
    double wall = 0;
    double processor = 0;
    std::vector<std::string> words;
  };
  const auto tool_run = [&]() -> std::optional<Run> {
    const double cpu_before = children_cpu_seconds();
    const auto started = Clock::now();
    const auto tool =
        lq::os::run_program("/usr/bin/pocketsphinx_continuous",
                            {"-infile", wav.string(), "-hmm", (kModel / "en-us").string(), "-lm",
                             (kModel / "en-us.lm.bin").string(), "-dict",
                             (kModel / "cmudict-en-us.dict").string(), "-logfn", "/dev/null"},
                            std::chrono::hours(1));
    Run run{seconds_since(started), children_cpu_seconds() - cpu_before, {}};
    if (!tool.succeeded()) {
      std::cerr << "pocketsphinx_continuous failed\n";
      return std::nullopt;
    }
    // Its output is one line of words per voiced stretch.
    std::istringstream printed(tool.out);
    for (std::string word; printed >> word;) run.words.push_back(word);
    return run;
  };
  const double duration = truth["duration"];
  const auto our_run = [&]() -> std::optional<Run> {
    Run run;
    const auto started = Clock::now();
    if (!lq::speech::open_worker_session(app.host, app.engine, app.engine_folder, "bench") ||
        !lq::speech::load_worker_model(app.host, app.engine, "bench")) {
      std::cerr << "the worker session did not start\n";
      return std::nullopt;
    }
    for (const auto& [from, to] : spans_of(truth)) {
      const double start = std::max(0.0, from - 1);
      const double end = std::min(duration, to + 1);
      const auto words = lq::speech::transcribe_local_chunk(app.host, app.engine,
                                                            {"bench", wav.string(), start, end});
      if (!words) {
        std::cerr << words.error() << "\n";
        lq::speech::close_worker_session(app.host, app.engine, "bench");
        return std::nullopt;
      }
      for (const auto& word : words.value()) {
        const double middle = start + (word["start"].get<double>() + word["end"].get<double>()) / 2;
        if (middle >= from && (middle < to || to == duration)) run.words.push_back(word["text"]);
      }
    }
    run.wall = seconds_since(started);
    run.processor = worker_cpu_seconds();
    lq::speech::close_worker_session(app.host, app.engine, "bench");
    return run;
  };

  std::vector<Run> tool_runs;
  std::vector<Run> our_runs;
  bool ran = true;
  lq::bench::alternate(
      smoke ? 1 : lq::bench::kMinRounds,
      [&](int) {
        if (auto run = ran ? our_run() : std::nullopt)
          our_runs.push_back(std::move(*run));
        else
          ran = false;
      },
      [&](int) {
        if (auto run = ran ? tool_run() : std::nullopt)
          tool_runs.push_back(std::move(*run));
        else
          ran = false;
      });
  if (!ran) return false;
  // Each figure the median over the rounds; the words are the same every round.
  const auto of = [](const std::vector<Run>& runs, double Run::*field) {
    std::vector<double> values;
    for (const Run& run : runs) values.push_back(run.*field);
    return lq::bench::median(std::move(values));
  };
  const double tool_wer = word_error_rate(reference, tool_runs.front().words);
  const double our_wer = word_error_rate(reference, our_runs.front().words);
  const double our_cpu = of(our_runs, &Run::processor);
  const double ratio = our_cpu / of(tool_runs, &Run::processor);
  std::printf("audio %.1f s of speech (medians of %zu alternating rounds)\n", duration,
              our_runs.size());
  std::printf("  pocketsphinx_continuous %8.3f s wall %8.3f s processor  WER %.3f\n",
              of(tool_runs, &Run::wall), of(tool_runs, &Run::processor), tool_wer);
  std::printf("  core session + worker   %8.3f s wall %8.3f s processor  WER %.3f\n",
              of(our_runs, &Run::wall), our_cpu, our_wer);
  std::printf("  ratio %.2f wall, %.2f processor\n",
              of(our_runs, &Run::wall) / of(tool_runs, &Run::wall), ratio);
  const int status = lq::bench::judge(our_cpu > 0 && ratio <= 1.0 && our_wer <= tool_wer,
                                      "processor at most 1.00x at the tool's word error or better");
  return smoke || status == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: speech_transcription <worker> [--smoke] <seconds of speech>...\n";
    return 2;
  }
  lq::test::TempDir dir("lq-bench-speech-");
  Host app(dir.path(), argv[1]);
  bool smoke = lq::bench::smoke();
  std::vector<double> lengths;
  for (int i = 2; i < argc; ++i) {
    if (std::string(argv[i]) == "--smoke") {
      smoke = true;
    } else {
      lengths.push_back(std::atof(argv[i]));
    }
  }
  const auto files = lq::speech::pack_files(app.host.source);
  if (auto installed =
          lq::speech::install_local_engine(app.host, app.engine, app.engine_folder, files);
      !installed) {
    std::cerr << installed.error() << "\n";
    return 1;
  }
  bool met = true;
  for (const double seconds : lengths) met = measure(app, dir, seconds, smoke) && met;
  return met ? 0 : 1;
}
