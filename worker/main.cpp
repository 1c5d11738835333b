// The speech worker: started by the application with "--models <folder>", it writes its ready line,
// then answers one JSON request per line of standard input with JSON lines on standard output
// ("progress" lines, then one "loaded", "result" or "error" line carrying the request's id). It
// loads the recogniser on "load", or on the first "transcribe" that finds it unloaded; the spans of
// one file, sent one after another, are decoded as one stream (span_stream.h). A line that
// is no request (not JSON, not an object, nested too deep, too long, a method that is not a text)
// is answered with an "error" line, carrying the request's id only when that is a text, and the
// worker reads on.
//
// Started as "speech --model <settings> --list <inputs.txt>", it checks instead each listed sound
// file (16 kHz mono 32-bit float) for talking and writes one "result" or "error" line per file,
// carrying the listed path as "input"; settings it cannot use give one "error" line without one.
//
// Started as "denoise --model <settings> --input <f32> --output <f32>", it cleans one clip's
// speech; as "cutout --model <onnx> --ffmpeg <program> --input <media> --output <webm> --width <w>
// --height <h> --fps <num/den> --duration <seconds>", it removes the background of one clip.
#include <cmath>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "contract/speech_pack.h"
#include "cutout.h"
#include "denoise.h"
#include "os/process.h"
#include "recogniser.h"
#include "span_stream.h"
#include "voice_activity.h"
#include "wav_span.h"

namespace {

using lq::worker::Recogniser;
using nlohmann::json;

// Texts that came from outside (a method name, a path) may hold bytes that are not UTF-8: they are
// written with U+FFFD in their place rather than ending the worker.
void write_line(const json& message) {
  std::cout << message.dump(-1, ' ', false, json::error_handler_t::replace) << '\n' << std::flush;
}

json error_line(const json& id, std::string_view message) {
  return {{"type", "error"}, {"id", id}, {"message", message}};
}

// The answer owed to a load while the recogniser's library may end the process (it does on some
// damaged model files), written on the way out so that the application hears why.
std::string pending_load_failure;
void write_pending_load_failure() {
  if (!pending_load_failure.empty()) std::cout << pending_load_failure << '\n' << std::flush;
}

struct WorkerState {
  std::filesystem::path models;
  std::unique_ptr<Recogniser> recogniser;
  lq::worker::SpanStream stream;

  Recogniser& loaded(const json& id) {
    if (!recogniser) {
      write_line({{"type", "progress"}, {"id", id}, {"stage", "loading"}, {"fraction", nullptr}});
      // A load that fails by throwing is answered by the caller; only an exit needs the line.
      struct Pending {
        explicit Pending(const json& request_id) {
          pending_load_failure = error_line(request_id, lq::worker::kModelLoadFailure).dump();
        }
        ~Pending() { pending_load_failure.clear(); }
        Pending(const Pending&) = delete;
        Pending& operator=(const Pending&) = delete;
      } pending(id);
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
    return error_line(id, "invalid transcribe request");
  }
  // The file's header is read first: a file that cannot be read costs no model load.
  const std::string audio = path->get<std::string>();
  const auto header = lq::worker::read_wav_samples(audio, 0, 0);
  if (const auto* error = std::get_if<std::string>(&header)) return error_line(id, *error);
  Recogniser& recogniser = state.loaded(id);
  write_line({{"type", "progress"}, {"id", id}, {"stage", "transcribing"}, {"fraction", 0}});
  auto heard = state.stream.transcribe(recogniser, audio, *start, *end);
  if (const auto* error = std::get_if<std::string>(&heard)) return error_line(id, *error);
  const double duration = number(request, "duration").value_or(*end - *start);
  json words = json::array();
  for (const auto& word : std::get<std::vector<lq::worker::RecognisedWord>>(heard)) {
    const double word_end = std::min(word.end, duration);
    if (word_end <= word.start) continue;
    words.push_back({{"text", word.text}, {"start", word.start}, {"end", word_end}});
  }
  return {{"type", "result"}, {"id", id}, {"words", std::move(words)}};
}

json answer(WorkerState& state, const json& request) {
  // Only a text id is the application's; any other is not echoed back.
  const auto id_field = request.find("id");
  const json id = id_field != request.end() && id_field->is_string() ? *id_field : json();
  const auto method_field = request.find("method");
  if (method_field == request.end() || !method_field->is_string()) {
    return error_line(id, "invalid request: \"method\" must be a text");
  }
  const auto& method = method_field->get_ref<const std::string&>();
  try {
    if (method == "load") {
      state.loaded(id);
      return {{"type", "loaded"}, {"id", id}, {"device", "cpu"}};
    }
    if (method == "transcribe") return transcribe(state, request, id);
    return error_line(id, "unknown method: " + method);
  } catch (const std::exception& error) {
    return error_line(id, error.what());
  }
}

// The application's requests are a few hundred bytes; a longer line is read to its end but not
// held, and answered with an error.
constexpr std::size_t kLongestRequest = 1 << 20;
// Deeper nesting than any request has: a line nested thousands deep is refused before it is
// built, since copying or writing such a value recurses once per level.
constexpr int kDeepestNesting = 32;

enum class LineRead { line, too_long, end };

LineRead read_request_line(std::streambuf& in, std::string& line) {
  line.clear();
  bool too_long = false;
  for (;;) {
    const int c = in.sbumpc();
    if (c == std::char_traits<char>::eof()) {
      if (too_long) return LineRead::too_long;
      return line.empty() ? LineRead::end : LineRead::line;
    }
    if (c == '\n') return too_long ? LineRead::too_long : LineRead::line;
    if (line.size() < kLongestRequest) {
      line.push_back(static_cast<char>(c));
    } else {
      too_long = true;
    }
  }
}

struct TooDeep {};

// The request object of one line, or why it is refused.
std::variant<json, std::string> read_request(const std::string& line) {
  json request;
  try {
    request = json::parse(
        line,
        [](int depth, json::parse_event_t, json&) {
          if (depth > kDeepestNesting) throw TooDeep{};
          return true;
        },
        false);
  } catch (const TooDeep&) {
    return std::string("invalid request: nested too deep");
  }
  if (request.is_discarded()) return std::string("invalid request: not JSON");
  if (!request.is_object()) return std::string("invalid request: not a JSON object");
  return request;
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
  std::atexit(write_pending_load_failure);
  std::string line;
  for (LineRead read; (read = read_request_line(*std::cin.rdbuf(), line)) != LineRead::end;) {
    if (read == LineRead::too_long) {
      write_line(error_line(nullptr, "invalid request: line too long"));
      continue;
    }
    const auto request = read_request(line);
    if (const auto* refusal = std::get_if<std::string>(&request)) {
      write_line(error_line(nullptr, *refusal));
    } else {
      write_line(answer(state, std::get<json>(request)));
    }
  }
  return 0;
}
