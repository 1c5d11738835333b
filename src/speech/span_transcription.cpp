#include "speech/span_transcription.h"

#include <cmath>
#include <system_error>

#include "os_error.h"
#include "speech/worker_sessions.h"
#include "text/unicode_text.h"

namespace lq::speech {
namespace {

constexpr std::string_view kNotPrepared =
    "Local transcription expects a prepared WAV in the application cache";

Result<std::filesystem::path> resolve_final_path(const std::filesystem::path& path) {
  std::error_code error;
  auto resolved = std::filesystem::canonical(path, error);
  if (error) return Failure{os_error_text(error.value())};
  return resolved;
}

bool lies_inside(const std::filesystem::path& file, const std::filesystem::path& folder) {
  auto f = file.begin();
  for (auto part = folder.begin(); part != folder.end(); ++part, ++f) {
    if (part->empty()) continue;  // a trailing separator
    if (f == file.end() || *f != *part) return false;
  }
  return f != file.end();
}

// The extension is "wav" exactly; a name whose only dot is its first character has none.
bool has_wav_extension(const std::string& name) {
  const auto dot = name.rfind('.');
  return dot != std::string::npos && dot > 0 && name.substr(dot + 1) == "wav";
}

WorkerResult<Json> invalid_words(const std::string& message) {
  return LocalWorkerError::protocol("invalid words: " + message);
}

}  // namespace

WorkerResult<Json> read_span_words(const Json& answer, double duration) {
  const auto words = answer.find("words");
  if (words == answer.end()) return invalid_words("missing field `words`");
  if (!words->is_array()) return invalid_words("invalid type: expected a sequence");
  Json out = Json::array();
  double previous_end = 0;
  bool valid = true;
  for (const auto& word : *words) {
    if (!word.is_object()) return invalid_words("invalid type: expected struct LocalWord");
    for (const char* key : {"text", "start", "end"}) {
      if (!word.contains(key)) return invalid_words(std::string("missing field `") + key + "`");
    }
    if (!word["text"].is_string() || !word["start"].is_number() || !word["end"].is_number()) {
      return invalid_words("invalid type in a word");
    }
    const std::string text = word["text"].get<std::string>();
    const double start = word["start"].get<double>();
    const double end = word["end"].get<double>();
    valid = valid && !is_blank(text) && std::isfinite(start) && start >= 0 &&
            start >= previous_end && std::isfinite(end) && end > start && end <= duration;
    previous_end = end;
    out.push_back({{"text", text}, {"start", start}, {"end", end}});
  }
  if (!valid) return LocalWorkerError::protocol("worker returned invalid word timestamps");
  return out;
}

Result<Json> transcribe_local_chunk(const SpeechHost& host, LocalEngine& engine,
                                    const Chunk& chunk) {
  const auto audio = resolve_final_path(chunk.audio_path);
  if (!audio) return Failure{audio.error()};
  const auto cache_folder = host.cache_folder();
  if (!cache_folder) return Failure{cache_folder.error()};
  const auto cache = resolve_final_path(cache_folder.value());
  if (!cache) return Failure{cache.error()};
  if (!lies_inside(audio.value(), cache.value()) ||
      !has_wav_extension(audio.value().filename().string())) {
    return Failure{std::string(kNotPrepared)};
  }
  // The request is JSON text: a path that is not Unicode text cannot be sent.
  if (!is_valid_utf8(audio.value().string())) {
    return Failure{"The prepared audio path is not valid Unicode text"};
  }
  if (!std::isfinite(chunk.start) || !std::isfinite(chunk.end) || chunk.start < 0 ||
      chunk.end <= chunk.start) {
    return Failure{LocalWorkerError::protocol(
                       "audio range must be finite, start at or after 0 and end after it")
                       .text()};
  }
  const double duration = chunk.end - chunk.start;
  auto found = find_worker_session(engine.sessions, chunk.session_id);
  if (auto* error = std::get_if<LocalWorkerError>(&found)) return Failure{error->text()};
  bool warned = false;
  WorkerExchange exchange{
      .request = {{"method", "transcribe"},
                  {"audioPath", audio.value().string()},
                  {"start", chunk.start},
                  {"end", chunk.end},
                  {"duration", duration}},
      .deadline = kTranscribeDeadline,
      .waiting_for = "transcription response",
      .final_type = "result",
      .read_final = [duration](const Json& answer) { return read_span_words(answer, duration); },
      .on_progress =
          [&](const WorkerProgress& progress) {
            emit_worker_progress(host, chunk.session_id, progress, warned);
          }};
  auto words = run_worker_request(*std::get<std::shared_ptr<WorkerSession>>(found), exchange);
  if (auto* error = std::get_if<LocalWorkerError>(&words)) return Failure{error->text()};
  return std::get<Json>(std::move(words));
}

}  // namespace lq::speech
