// Transcribing one span of a prepared WAV on an open worker session: the command's checks of what
// the pages send (a WAV inside the application's cache folder, a sane range) and of what the worker
// answers (ordered, finite words inside the span), so no bad time reaches a transcript.
#pragma once

#include <string>

#include "speech/local_engine.h"

namespace lq::speech {

inline constexpr auto kTranscribeDeadline = std::chrono::seconds(900);

struct Chunk {
  std::string session_id;
  std::string audio_path;
  double start = 0;
  double end = 0;
};

// The words [{"text", "start", "end"}] with times from the span's start, or the sentence.
Result<Json> transcribe_local_chunk(const SpeechHost& host, LocalEngine& engine,
                                    const Chunk& chunk);

// The worker's "result" answer read and checked against a span of `duration` seconds.
WorkerResult<Json> read_span_words(const Json& answer, double duration);

}  // namespace lq::speech
