// The speech worker: started by the application with "--models <folder>", it writes its ready line,
// then answers one JSON request per line of standard input with JSON lines on standard output
// ("progress" lines, then one "loaded", "result" or "error" line carrying the request's id). It
// loads the recogniser on "load", or on the first "transcribe" that finds it unloaded.
//
// Started as "speech --model <settings> --list <inputs.txt>", it checks instead each listed sound
// file (16 kHz mono 32-bit float) for talking and writes one "result" or "error" line per file,
// carrying the listed path as "input"; settings it cannot use give one "error" line without one.
//
// Started as "denoise --model <settings> --input <f32> --output <f32>", it cleans one clip's
// speech; as "cutout --model <onnx> --ffmpeg <program> --input <media> --output <webm> --width <w>
// --height <h> --fps <num/den> --duration <seconds>", it removes the background of one clip.
#include <cmath>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <variant>

#include "contract/speech_pack.h"
#include "cutout.h"
#include "denoise.h"
#include "os/process.h"
#include "recogniser.h"
#include "voice_activity.h"
#include "wav_span.h"

namespace {

using lq::worker::Recogniser;
using nlohmann::json;

void write_line(const json& message) {
  std::cout << message.dump() << '\n' << std::flush;
}

struct WorkerState {
  std::filesystem::path models;
  std::unique_ptr<Recogniser> recogniser;

  Recogniser& loaded(const json& id) {
    if (!recogniser) {
      write_line({{"type", "progress"}, {"id", id}, {"stage", "loading"}, {"fraction", nullptr}});
      recogniser = std::make_unique<Recogniser>(models / std::string(lq::kSpeechModelFolder));
    }
    return *recogniser;
  }
};

std::optional<double> number(const json& request, const char* key) {
  const auto it = request.find(key);
  if (it == request.end() || !it->is_number()) return std::nullopt;
  const double value = it->get<double>();
  return std::isfinite(value) ? std::optional(value) : std::nullopt;
}

json transcribe(WorkerState& state, const json& request, const json& id) {
  const auto path = request.find("audioPath");
  const auto start = number(request, "start");
  const auto end = number(request, "end");
  if (path == request.end() || !path->is_string() || !start || !end || *start < 0 ||
      *end <= *start) {
    return {{"type", "error"}, {"id", id}, {"message", "invalid transcribe request"}};
  }
  Recogniser& recogniser = state.loaded(id);
  write_line({{"type", "progress"}, {"id", id}, {"stage", "transcribing"}, {"fraction", 0}});
  auto span = lq::worker::read_wav_span(path->get<std::string>(), *start, *end);
  if (const auto* error = std::get_if<std::string>(&span)) {
    return {{"type", "error"}, {"id", id}, {"message", *error}};
  }
  const double duration = number(request, "duration").value_or(*end - *start);
  json words = json::array();
  for (const auto& word : recogniser.recognise(std::get<lq::worker::WavSpan>(span).samples)) {
    const double word_end = std::min(word.end, duration);
    if (word_end <= word.start) continue;
    words.push_back({{"text", word.text}, {"start", word.start}, {"end", word_end}});
  }
  return {{"type", "result"}, {"id", id}, {"words", std::move(words)}};
}

json answer(WorkerState& state, const json& request) {
  const json id = request.value("id", json());
  const std::string method = request.value("method", "");
  try {
    if (method == "load") {
      state.loaded(id);
      return {{"type", "loaded"}, {"id", id}, {"device", "cpu"}};
    }
    if (method == "transcribe") return transcribe(state, request, id);
    return {{"type", "error"}, {"id", id}, {"message", "unknown method: " + method}};
  } catch (const std::exception& error) {
    return {{"type", "error"}, {"id", id}, {"message", error.what()}};
  }
}

json speech_line(const std::string& input, const lq::worker::VoiceActivitySettings& settings) {
  auto samples = lq::worker::read_f32_samples(input);
  if (const auto* error = std::get_if<std::string>(&samples)) {
    return {{"type", "error"}, {"input", input}, {"message", *error}};
  }
  const auto measured =
      lq::worker::measure_voice_activity(std::get<std::vector<float>>(samples), settings);
  if (const auto* error = std::get_if<std::string>(&measured)) {
    return {{"type", "error"}, {"input", input}, {"message", *error}};
  }
  const auto& activity = std::get<lq::worker::VoiceActivity>(measured);
  return {{"type", "result"},
          {"input", input},
          {"durationSec", activity.duration_sec},
          {"speechSec", activity.speech_sec},
          {"confidentSec", activity.confident_sec},
          {"meanProbability", activity.mean_probability},
          {"longestSec", activity.longest_sec},
          {"segments", activity.segments}};
}

int check_speech(int argc, char** argv) {
  std::filesystem::path model;
  std::filesystem::path list;
  for (int i = 2; i + 1 < argc; i += 2) {
    const std::string flag = argv[i];
    if (flag == "--model") model = argv[i + 1];
    if (flag == "--list") list = argv[i + 1];
  }
  if (model.empty() || list.empty()) {
    std::cerr << "usage: offline-speech-host speech --model <settings> --list <inputs.txt>\n";
    return 2;
  }
  const auto settings = lq::worker::read_voice_activity_settings(model);
  if (const auto* error = std::get_if<std::string>(&settings)) {
    write_line({{"type", "error"}, {"message", *error}});
    return 1;
  }
  std::ifstream inputs(list, std::ios::binary);
  if (!inputs) {
    write_line({{"type", "error"}, {"message", "cannot open the list " + list.string()}});
    return 1;
  }
  for (std::string input; std::getline(inputs, input);) {
    if (input.empty()) continue;
    write_line(speech_line(input, std::get<lq::worker::VoiceActivitySettings>(settings)));
  }
  return 0;
}

// "denoise --model <settings> --input <f32> --output <f32>": "progress" lines, then "done" (exit 0)
// or one "error" line (exit 1).
int denoise(int argc, char** argv) {
  std::filesystem::path model;
  std::filesystem::path input;
  std::filesystem::path output;
  for (int i = 2; i + 1 < argc; i += 2) {
    const std::string flag = argv[i];
    if (flag == "--model") model = argv[i + 1];
    if (flag == "--input") input = argv[i + 1];
    if (flag == "--output") output = argv[i + 1];
  }
  if (model.empty() || input.empty() || output.empty()) {
    write_line({{"type", "error"}, {"message", "Noise removal was started without its files."}});
    return 2;
  }
  const auto settings = lq::worker::read_denoise_settings(model);
  if (const auto* error = std::get_if<std::string>(&settings)) {
    write_line({{"type", "error"}, {"message", *error}});
    return 1;
  }
  std::error_code error;
  const auto self = lq::os::own_executable(error);
  write_line({{"type", "progress"}, {"fraction", 0}});
  const std::string failure = lq::worker::denoise_file(
      lq::worker::find_ffmpeg(self), std::get<lq::worker::DenoiseSettings>(settings), input, output,
      [](double fraction) {
        write_line({{"type", "progress"}, {"fraction", fraction}});
      });
  if (!failure.empty()) {
    write_line({{"type", "error"}, {"message", failure}});
    return 1;
  }
  write_line({{"type", "progress"}, {"fraction", 1}});
  write_line({{"type", "done"}});
  return 0;
}

int cutout(int argc, char** argv) {
  const auto request = lq::worker::parse_cutout_arguments(argc, argv, 2);
  if (const auto* error = std::get_if<std::string>(&request)) {
    write_line({{"type", "error"}, {"message", *error}});
    return 2;
  }
  write_line({{"type", "progress"}, {"fraction", 0}});
  const std::string failure =
      lq::worker::run_cutout(std::get<lq::worker::CutoutRequest>(request), [](double fraction) {
        write_line({{"type", "progress"}, {"fraction", fraction}});
      });
  if (!failure.empty()) {
    write_line({{"type", "error"}, {"message", failure}});
    return 1;
  }
  write_line({{"type", "done"}});
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "speech") return check_speech(argc, argv);
  if (argc > 1 && std::string(argv[1]) == "denoise") return denoise(argc, argv);
  if (argc > 1 && std::string(argv[1]) == "cutout") return cutout(argc, argv);
  WorkerState state;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::string(argv[i]) == "--models") state.models = argv[i + 1];
  }
  if (state.models.empty()) {
    std::cerr << "usage: offline-speech-host --models <folder>\n";
    return 2;
  }
  write_line({{"type", "ready"},
              {"protocolVersion", lq::kSpeechWorkerProtocolVersion},
              {"modelVersion", lq::kSpeechPackVersion}});
  for (std::string line; std::getline(std::cin, line);) {
    const json request = json::parse(line, nullptr, false);
    if (!request.is_object()) {
      std::cerr << "offline-speech-host: ignoring a line that is not a JSON object\n";
      continue;
    }
    write_line(answer(state, request));
  }
  return 0;
}
