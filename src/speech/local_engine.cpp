#include "speech/local_engine.h"

#include "speech/verified_download.h"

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

LocalEngineStatus current_local_engine_status(const SpeechHost& host, LocalEngine& engine) {
  const auto root = host.engine_root();
  if (!root) return unavailable_status(root.error());
  const auto files = pack_files(host.source);
  auto status = compute_local_engine_status(root.value(), files, current_worker(host, engine));
  if (status.state != "ready") return status;
  const auto receipt = read_receipt(root.value() / kReceiptFile);
  if (receipt && is_damaged_pack(engine, receipt.value())) {
    return damaged_pack_status(root.value(), files);
  }
  return status;
}

bool is_damaged_pack(LocalEngine& engine, const Receipt& receipt) {
  const std::scoped_lock lock(engine.status_mutex);
  return engine.damaged_pack == receipt.directory;
}

bool check_pack_digests(const SpeechHost& host, LocalEngine& engine) {
  const auto root = host.engine_root();
  if (!root) return false;
  const auto files = pack_files(host.source);
  const PackCheck check = verify_installed_pack(root.value(), kSpeechPackVersion, files);
  const auto* receipt = std::get_if<Receipt>(&check);
  if (receipt == nullptr) return false;
  const std::atomic<bool> never{false};
  std::string damaged;
  for (const auto& file : files) {
    const auto digest =
        sha256_file_hex(root.value() / "packs" / receipt->directory / file.receipt_key(), never);
    if (digest && digest.value() == file.sha256) continue;
    damaged += (damaged.empty() ? "" : ", ") + file.file_name();
  }
  if (damaged.empty()) return false;
  host.warn("[local-engine] the model failed to load and these pack files are damaged: " + damaged);
  {
    const std::scoped_lock lock(engine.status_mutex);
    engine.damaged_pack = receipt->directory;
  }
  emit_local_engine_status(host, engine, damaged_pack_status(root.value(), files));
  return true;
}

}  // namespace lq::speech
