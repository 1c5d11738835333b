#include "speech/local_engine.h"

namespace lq::speech {

void emit_local_engine_status(const SpeechHost& host, LocalEngine& engine,
                              const LocalEngineStatus& status) {
  {
    const std::scoped_lock lock(engine.status_mutex);
    engine.status = status;
  }
  if (const auto sent =
          host.send_event("local-engine-status", Json::parse(status.to_json().dump()));
      !sent) {
    host.warn("[local-engine] status emit failed: " + sent.error());
  }
}

WorkerState current_worker(const SpeechHost& host, const LocalEngine& engine) {
  WorkerLookup lookup = local_worker_path(host.resource_folder());
  if (auto* path = std::get_if<std::filesystem::path>(&lookup)) {
    if (engine.worker_outdated.load()) return WorkerOutdated{};
    return std::move(*path);
  }
  if (std::holds_alternative<WorkerNotShipped>(lookup)) return WorkerNotShipped{};
  return std::get<Failure>(std::move(lookup));
}

LocalEngineStatus current_local_engine_status(const SpeechHost& host, const LocalEngine& engine) {
  const auto root = host.engine_root();
  if (!root) return unavailable_status(root.error());
  return compute_local_engine_status(root.value(), pack_files(host.source),
                                     current_worker(host, engine));
}

}  // namespace lq::speech
