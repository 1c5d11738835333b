// Speech worker sessions: the pages name each session, open it (the worker starts and answers its
// handshake), load the model into it, transcribe spans on it and close it. A close that arrives
// before its session is registered is remembered, so the open that is still starting gives up.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "speech/local_engine.h"

namespace lq::speech {

inline constexpr auto kHandshakeDeadline = std::chrono::seconds(10);
inline constexpr auto kLoadDeadline = std::chrono::seconds(300);
// Sent with {"sessionId"} when a registered session's worker ends without being closed.
inline constexpr std::string_view kSessionEndedEvent = "local-engine-session-ended";

// The session id, or the sentence of the failure.
Result<std::string> open_worker_session(const SpeechHost& host, LocalEngine& engine,
                                        const std::filesystem::path& engine_folder,
                                        const std::string& session_id);

// {"device": "gpu"|"cpu", "fallbackReason"?}, or the sentence.
Result<Json> load_worker_model(const SpeechHost& host, LocalEngine& engine,
                               const std::string& session_id);

// Returns at once; the wait for the worker's end runs on a thread of its own.
void close_worker_session(const SpeechHost& host, LocalEngine& engine,
                          const std::string& session_id);

WorkerResult<std::shared_ptr<WorkerSession>> find_worker_session(WorkerSessions& sessions,
                                                                 const std::string& session_id);

bool any_worker_session(WorkerSessions& sessions);

// "local-engine-progress" for one progress answer of the session's worker; an emit failure is
// warned about once per call through `warned`.
void emit_worker_progress(const SpeechHost& host, const std::string& session_id,
                          const WorkerProgress& progress, bool& warned);

}  // namespace lq::speech
