#include "speech/worker_sessions.h"

#include <algorithm>
#include <functional>
#include <system_error>
#include <thread>

#include "os/process.h"
#include "os_error.h"

namespace lq::speech {
namespace {

constexpr std::string_view kCancelledDuringStartup = "worker session was cancelled during startup";

// Takes the id out of the cancelled list; true when it was there.
bool take_cancelled(WorkerSessions& sessions, const std::string& id) {
  const std::scoped_lock lock(sessions.cancelled_mutex);
  const auto it = std::find(sessions.cancelled.begin(), sessions.cancelled.end(), id);
  if (it == sessions.cancelled.end()) return false;
  sessions.cancelled.erase(it);
  return true;
}

bool is_registered(WorkerSessions& sessions, const std::string& id) {
  const std::scoped_lock lock(sessions.sessions_mutex);
  return sessions.sessions.contains(id);
}

// Stops the worker and waits for it on a thread of its own, which holds the session until then;
// when no thread can start, the wait runs here.
void reap_in_background(const SpeechHost& host, std::shared_ptr<WorkerSession> session) {
  session->kill_worker();
  try {
    std::thread([session, warn = host.warn] { session->wait_worker_exit(warn); }).detach();
  } catch (const std::system_error&) {
    session->wait_worker_exit(host.warn);
  }
}

LocalWorkerError fail_worker_start(const SpeechHost& host, WorkerSessions& sessions,
                                   const std::shared_ptr<WorkerSession>& session,
                                   const std::string& id, LocalWorkerError error) {
  session->kill_worker();
  session->wait_worker_exit(host.warn);
  const std::scoped_lock lock(sessions.sessions_mutex);
  if (const auto it = sessions.sessions.find(id);
      it != sessions.sessions.end() && it->second == session) {
    sessions.sessions.erase(it);
  }
  return error;
}

std::optional<LocalWorkerError> check_handshake(const std::string& line) {
  Json ready;
  try {
    ready = Json::parse(line);
  } catch (const nlohmann::json::parse_error& error) {
    return LocalWorkerError::protocol(std::string("invalid handshake: ") + error.what());
  }
  const auto field = [&ready](const char* key) -> const Json* {
    if (!ready.is_object()) return nullptr;
    const auto it = ready.find(key);
    return it == ready.end() ? nullptr : &*it;
  };
  const Json* type = field("type");
  const Json* protocol = field("protocolVersion");
  // 2.0 is not 2: the worker must write the integer.
  const bool compatible = type != nullptr && *type == "ready" && protocol != nullptr &&
                          (protocol->is_number_unsigned() || protocol->is_number_integer()) &&
                          *protocol == kSpeechWorkerProtocolVersion;
  if (!compatible) return LocalWorkerError::protocol("incompatible worker handshake");
  const Json* model = field("modelVersion");
  if (model == nullptr || !model->is_string() || *model != kSpeechPackVersion) {
    return LocalWorkerError{LocalWorkerError::Kind::kModelMismatch, ""};
  }
  return std::nullopt;
}

// What the output reader does when the worker's output ends. A worker that ended on its own (it
// crashed or was killed) while its session is still registered can answer nothing more; the pages
// hear of it, so that a session they keep warm between runs is closed rather than handed to the
// next run. A session that was closed is no longer registered, and an engine that is gone (the
// application is ending) has nobody to tell.
std::function<void()> worker_end_notice(const SpeechHost& host, LocalEngine& engine,
                                        const std::shared_ptr<WorkerSession>& session,
                                        const std::string& id) {
  return [engine_ref = engine.weak_from_this(), send = host.send_event, warn = host.warn,
          session_ref = std::weak_ptr<WorkerSession>(session), id] {
    const auto alive = engine_ref.lock();
    const auto ended = session_ref.lock();
    if (!alive || !ended) return;
    {
      const std::scoped_lock lock(alive->sessions.sessions_mutex);
      const auto it = alive->sessions.sessions.find(id);
      if (it == alive->sessions.sessions.end() || it->second != ended) return;
    }
    if (const auto sent = send(std::string(kSessionEndedEvent), {{"sessionId", id}}); !sent) {
      warn("[local-engine] session end emit failed: " + sent.error());
    }
  };
}

WorkerResult<std::string> start_session(const SpeechHost& host, LocalEngine& engine,
                                        const std::filesystem::path& worker,
                                        const std::filesystem::path& models,
                                        const std::string& id) {
  WorkerSessions& sessions = engine.sessions;
  if (take_cancelled(sessions, id)) {
    return LocalWorkerError::protocol(std::string(kCancelledDuringStartup));
  }
  os::PipedChild child = os::start_piped_program(worker, {"--models", models.string()});
  if (child.start_error != 0) {
    return LocalWorkerError{LocalWorkerError::Kind::kStart, os_error_text(child.start_error)};
  }
  auto channel = std::make_shared<LineChannel>();
  auto session = std::make_shared<WorkerSession>(child.pid, std::move(child.input), channel);
  if (!start_output_reader(std::move(child.output), channel,
                           worker_end_notice(host, engine, session, id))) {
    return fail_worker_start(host, sessions, session, id,
                             LocalWorkerError::protocol("worker output reader could not start"));
  }
  std::shared_ptr<WorkerSession> replaced;
  {
    const std::scoped_lock lock(sessions.sessions_mutex, sessions.cancelled_mutex);
    const auto it = std::find(sessions.cancelled.begin(), sessions.cancelled.end(), id);
    if (it != sessions.cancelled.end()) {
      sessions.cancelled.erase(it);
      replaced = session;  // stopped below, outside the locks
    } else {
      auto& slot = sessions.sessions[id];
      replaced = std::exchange(slot, session);
    }
  }
  if (replaced == session) {
    session->kill_worker();
    session->wait_worker_exit(host.warn);
    return LocalWorkerError::protocol(std::string(kCancelledDuringStartup));
  }
  // A session opened again under its id stops the worker it replaces, which nothing could reach
  // or close any more.
  if (replaced) reap_in_background(host, std::move(replaced));

  auto line = session->receive_line(kHandshakeDeadline, "worker handshake");
  if (auto* error = std::get_if<LocalWorkerError>(&line)) {
    return fail_worker_start(host, sessions, session, id, std::move(*error));
  }
  if (auto error = check_handshake(std::get<std::string>(line))) {
    return fail_worker_start(host, sessions, session, id, std::move(*error));
  }
  if (!is_registered(sessions, id)) {
    return fail_worker_start(host, sessions, session, id,
                             LocalWorkerError::protocol(std::string(kCancelledDuringStartup)));
  }
  return id;
}

}  // namespace

WorkerResult<std::shared_ptr<WorkerSession>> find_worker_session(WorkerSessions& sessions,
                                                                 const std::string& session_id) {
  const std::scoped_lock lock(sessions.sessions_mutex);
  const auto it = sessions.sessions.find(session_id);
  if (it == sessions.sessions.end()) return LocalWorkerError::protocol("unknown worker session");
  return it->second;
}

bool any_worker_session(WorkerSessions& sessions) {
  const std::scoped_lock lock(sessions.sessions_mutex);
  return !sessions.sessions.empty();
}

Result<std::string> open_worker_session(const SpeechHost& host, LocalEngine& engine,
                                        const std::filesystem::path& engine_folder,
                                        const std::string& session_id) {
  const std::scoped_lock operation(engine.operation_lock);
  if (engine.install_running.load()) return Failure{"The local model is still downloading"};
  const WorkerState worker = current_worker(host, engine);
  if (std::holds_alternative<WorkerNotShipped>(worker)) {
    return Failure{host.native_text("localEngine.workerNotBundled")};
  }
  if (const auto* failure = std::get_if<Failure>(&worker)) return *failure;
  if (std::holds_alternative<WorkerOutdated>(worker)) {
    return Failure{host.native_text("localEngine.workerOutdated")};
  }
  const PackCheck check =
      verify_installed_pack(engine_folder, kSpeechPackVersion, pack_files(host.source));
  if (std::holds_alternative<PackDamaged>(check)) {
    return Failure{host.native_text("localEngine.modelFilesDamaged")};
  }
  if (std::holds_alternative<PackOtherVersion>(check)) {
    return Failure{"Download the local transcription model in settings."};
  }
  if (const auto* invalid = std::get_if<PackInvalid>(&check)) return Failure{invalid->text};
  if (is_damaged_pack(engine, std::get<Receipt>(check))) {
    return Failure{host.native_text("localEngine.modelFilesDamaged")};
  }
  const auto models = engine_folder / "packs" / std::get<Receipt>(check).directory / "models";

  auto opened =
      start_session(host, engine, std::get<std::filesystem::path>(worker), models, session_id);
  if (auto* error = std::get_if<LocalWorkerError>(&opened)) {
    if (error->kind == LocalWorkerError::Kind::kModelMismatch) {
      engine.worker_outdated.store(true);
      emit_local_engine_status(host, engine, current_local_engine_status(host, engine));
      return Failure{host.native_text("localEngine.workerOutdated")};
    }
    return Failure{error->text()};
  }
  return std::get<std::string>(std::move(opened));
}

void emit_worker_progress(const SpeechHost& host, const std::string& session_id,
                          const WorkerProgress& progress, bool& warned) {
  Json payload = {{"sessionId", session_id},
                  {"stage", progress.stage},
                  {"fraction", nullptr},
                  {"detail", nullptr}};
  if (progress.fraction) payload["fraction"] = *progress.fraction;
  if (progress.detail) payload["detail"] = *progress.detail;
  if (const auto sent = host.send_event("local-engine-progress", payload); !sent && !warned) {
    warned = true;
    host.warn("[local-engine] progress emit failed: " + sent.error());
  }
}

Result<Json> load_worker_model(const SpeechHost& host, LocalEngine& engine,
                               const std::string& session_id) {
  auto found = find_worker_session(engine.sessions, session_id);
  if (auto* error = std::get_if<LocalWorkerError>(&found)) return Failure{error->text()};
  bool warned = false;
  WorkerExchange exchange{
      .request = {{"method", "load"}},
      .deadline = kLoadDeadline,
      .waiting_for = "model load",
      .final_type = "loaded",
      .read_final = [](const Json& answer) -> WorkerResult<Json> {
        Json result = {{"device", answer.value("device", Json()) == "gpu" ? "gpu" : "cpu"}};
        if (const auto reason = answer.find("fallbackReason");
            reason != answer.end() && reason->is_string()) {
          result["fallbackReason"] = *reason;
        }
        return result;
      },
      .on_progress =
          [&](const WorkerProgress& progress) {
            emit_worker_progress(host, session_id, progress, warned);
          }};
  auto loaded = run_worker_request(*std::get<std::shared_ptr<WorkerSession>>(found), exchange);
  if (auto* error = std::get_if<LocalWorkerError>(&loaded)) {
    // The size check at the open cannot see a file damaged in place; the digests can.
    if (check_pack_digests(host, engine)) {
      return Failure{host.native_text("localEngine.modelFilesDamaged")};
    }
    return Failure{error->text()};
  }
  return std::get<Json>(std::move(loaded));
}

void close_worker_session(const SpeechHost& host, LocalEngine& engine,
                          const std::string& session_id) {
  WorkerSessions& sessions = engine.sessions;
  std::shared_ptr<WorkerSession> removed;
  {
    const std::scoped_lock lock(sessions.sessions_mutex);
    if (const auto it = sessions.sessions.find(session_id); it != sessions.sessions.end()) {
      removed = std::move(it->second);
      sessions.sessions.erase(it);
    }
  }
  if (removed) {
    reap_in_background(host, std::move(removed));
    return;
  }
  const std::scoped_lock lock(sessions.cancelled_mutex);
  if (std::find(sessions.cancelled.begin(), sessions.cancelled.end(), session_id) !=
      sessions.cancelled.end()) {
    return;
  }
  if (sessions.cancelled.size() == kCancelledIds) sessions.cancelled.pop_front();
  sessions.cancelled.push_back(session_id);
}

}  // namespace lq::speech
