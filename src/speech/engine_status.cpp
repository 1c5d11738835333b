#include "speech/engine_status.h"

#include <algorithm>
#include <cmath>

namespace lq::speech {
namespace {

std::uint64_t present_bytes(const std::filesystem::path& path) {
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  return error ? 0 : size;
}

std::uint64_t resumable_bytes(const std::filesystem::path& engine,
                              const std::vector<PackFile>& files) {
  std::uint64_t sum = 0;
  for (const auto& file : files) {
    const auto done = engine / "downloads" / file.sha256;
    const auto part = engine / "downloads" / (file.sha256 + ".part");
    sum += std::min(file.size, std::max(present_bytes(done), present_bytes(part)));
  }
  return sum;
}

}  // namespace

nlohmann::ordered_json LocalEngineStatus::to_json() const {
  nlohmann::ordered_json json;
  const auto put = [&json](const char* key, const auto& value) {
    if (value) {
      json[key] = *value;
    } else {
      json[key] = nullptr;
    }
  };
  json["state"] = state;
  put("version", version);
  put("downloadBytes", download_bytes);
  put("installedBytes", installed_bytes);
  put("downloadedBytes", downloaded_bytes);
  if (fraction && std::isfinite(*fraction)) {
    json["fraction"] = *fraction;
  } else {
    json["fraction"] = nullptr;
  }
  put("detail", detail);
  if (detail_code) json["detailCode"] = *detail_code;
  if (resumable_bytes && *resumable_bytes > 0) json["resumableBytes"] = *resumable_bytes;
  return json;
}

std::string worker_not_bundled_detail() {
  return "Local transcription is not included in this build. Developers: build the "
         "offline-speech-host target, which produces the speech worker, then rebuild the "
         "application.";
}

LocalEngineStatus unavailable_status(std::string detail) {
  LocalEngineStatus status;
  status.state = "unavailable";
  status.detail = std::move(detail);
  return status;
}

LocalEngineStatus damaged_pack_status(const std::filesystem::path& engine,
                                      const std::vector<PackFile>& files) {
  LocalEngineStatus status;
  status.state = "failed";
  status.version = std::string(kSpeechPackVersion);
  status.download_bytes = pack_total_bytes(files);
  status.installed_bytes = status.download_bytes;
  status.detail_code = "modelFilesDamaged";
  status.detail =
      "Local transcription files are missing or damaged. Repair the download in settings.";
  status.resumable_bytes = resumable_bytes(engine, files);
  return status;
}

LocalEngineStatus compute_local_engine_status(const std::filesystem::path& engine,
                                              const std::vector<PackFile>& files,
                                              const WorkerState& worker) {
  if (std::holds_alternative<WorkerNotShipped>(worker)) {
    auto status = unavailable_status(worker_not_bundled_detail());
    status.detail_code = "workerNotBundled";
    return status;
  }
  if (std::holds_alternative<WorkerOutdated>(worker)) {
    auto status = unavailable_status(std::string(kWorkerOutdatedDetail));
    status.detail_code = "workerOutdated";
    return status;
  }
  if (const auto* failure = std::get_if<Failure>(&worker)) {
    return unavailable_status(failure->message);
  }
  const std::uint64_t total = pack_total_bytes(files);
  const PackCheck check = verify_installed_pack(engine, kSpeechPackVersion, files);
  LocalEngineStatus status;
  if (const auto* receipt = std::get_if<Receipt>(&check)) {
    status.state = "ready";
    status.version = receipt->version;
    status.download_bytes = total;
    status.installed_bytes = receipt->installed_bytes();
    return status;
  }
  std::error_code error;
  const bool has_receipt = std::filesystem::exists(engine / kReceiptFile, error);
  if (has_receipt && std::holds_alternative<PackDamaged>(check)) {
    return damaged_pack_status(engine, files);
  }
  status.version = std::string(kSpeechPackVersion);
  status.download_bytes = total;
  status.installed_bytes = total;
  if (!has_receipt || std::holds_alternative<PackOtherVersion>(check)) {
    status.state = "missing";
  } else {
    status.state = "failed";
    status.detail_code = "modelRepairNeeded";
    status.detail = "Local files need repair. Download the model again.";
  }
  status.resumable_bytes = resumable_bytes(engine, files);
  return status;
}

}  // namespace lq::speech
