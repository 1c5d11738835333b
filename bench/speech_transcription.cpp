// Local transcription through the core's worker session and our worker, beside the recogniser's
// own command-line tool (pocketsphinx_continuous) on the same file: about a minute of sentences
// spoken by espeak-ng, sent in 30-second spans as the pages send them. Prints both times, their
// ratio (goal: at most 1.1) and the word error rate of each against the spoken text.
//   speech_transcription <worker> [sentence rounds]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "os/process.h"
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
    "the quick brown fox jumps over the lazy dog",
    "we will meet at the station at seven in the morning",
    "she sells sea shells by the sea shore",
    "turn the music down and call me when you get home",
    "the weather today is cold and windy with some rain",
};

std::vector<std::string> words_of(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  for (std::string word; in >> word;) words.push_back(word);
  return words;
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

void run(const std::string& command) {
  if (std::system(command.c_str()) != 0) {
    std::cerr << "failed: " << command << "\n";
    std::exit(1);
  }
}

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: speech_transcription <worker> [sentence rounds]\n";
    return 2;
  }
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
  lq::test::TempDir dir("lq-bench-speech-");
  const auto cache = dir.path() / "cache";
  std::filesystem::create_directories(cache);
  const auto wav = cache / "speech.wav";

  std::string spoken;
  for (int round = 0; round < rounds; ++round) {
    for (const auto& sentence : kSentences) spoken += sentence + ". ";
  }
  const auto raw = dir.path() / "raw.wav";
  run("espeak-ng -v en-us+klatt2 -s 130 -w '" + raw.string() + "' '" + spoken + "'");
  run("ffmpeg -loglevel error -y -i '" + raw.string() + "' -ar 16000 -ac 1 '" + wav.string() + "'");
  const auto probe = lq::os::run_program(
      "/usr/bin/ffprobe",
      {"-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", wav.string()},
      std::chrono::seconds(30));
  const double duration = std::stod(probe.out);

  auto started = Clock::now();
  const auto tool =
      lq::os::run_program("/usr/bin/pocketsphinx_continuous",
                          {"-infile", wav.string(), "-hmm", (kModel / "en-us").string(), "-lm",
                           (kModel / "en-us.lm.bin").string(), "-dict",
                           (kModel / "cmudict-en-us.dict").string(), "-logfn", "/dev/null"},
                          std::chrono::minutes(10));
  const double tool_seconds = seconds_since(started);

  lq::speech::SpeechHost host;
  host.send_event = [](const std::string&, const Json&) -> lq::Result<void> { return {}; };
  const auto engine_folder = dir.path() / "engine";
  host.engine_root = [&]() -> lq::Result<std::filesystem::path> { return engine_folder; };
  const auto resources = dir.path() / "app";
  std::filesystem::create_directories(resources / "resources" / "offline-speech-host");
  std::filesystem::create_symlink(
      std::filesystem::absolute(argv[1]),
      resources / "resources" / "offline-speech-host" / "offline-speech-host");
  host.resource_folder = [&]() -> lq::Result<std::filesystem::path> { return resources; };
  host.cache_folder = [&]() -> lq::Result<std::filesystem::path> { return cache; };
  host.native_text = [](std::string_view key) { return std::string(key); };
  host.warn = [](std::string_view line) { std::cerr << line << "\n"; };
  host.source.system_folder = kModel;
  lq::speech::LocalEngine engine;
  const auto files = lq::speech::pack_files(host.source);
  if (auto installed = lq::speech::install_local_engine(host, engine, engine_folder, files);
      !installed) {
    std::cerr << installed.error() << "\n";
    return 1;
  }
  if (auto opened = lq::speech::open_worker_session(host, engine, engine_folder, "bench");
      !opened || !lq::speech::load_worker_model(host, engine, "bench")) {
    std::cerr << "the worker session did not start\n";
    return 1;
  }
  std::vector<std::string> ours;
  started = Clock::now();
  for (double start = 0; start < duration; start += 30) {
    const auto words = lq::speech::transcribe_local_chunk(
        host, engine, {"bench", wav.string(), start, std::min(duration, start + 30)});
    if (!words) {
      std::cerr << words.error() << "\n";
      return 1;
    }
    for (const auto& word : words.value()) ours.push_back(word["text"].get<std::string>());
  }
  const double our_seconds = seconds_since(started);
  lq::speech::close_worker_session(host, engine, "bench");

  std::string reference_text = spoken;
  std::erase(reference_text, '.');
  const auto reference = words_of(reference_text);
  std::printf("audio %.1f s\n", duration);
  std::printf("pocketsphinx_continuous %.3f s  WER %.2f\n", tool_seconds,
              word_error_rate(reference, words_of(tool.out)));
  std::printf("core session + worker   %.3f s  WER %.2f\n", our_seconds,
              word_error_rate(reference, ours));
  std::printf("ratio %.2f (goal at most 1.10)\n", our_seconds / tool_seconds);
  return 0;
}
