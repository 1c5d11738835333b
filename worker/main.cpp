// The speech worker: started by the application with "--models <folder>", it writes its ready line,
// then answers one JSON request per line of standard input with JSON lines on standard output
// ("progress" lines, then one "loaded", "result" or "error" line carrying the request's id). It
// loads the recogniser on "load", or on the first "transcribe" that finds it unloaded.
#include <cmath>
#include <exception>
#include <filesystem>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <variant>

#include "contract/speech_pack.h"
#include "recogniser.h"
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

}  // namespace

int main(int argc, char** argv) {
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
