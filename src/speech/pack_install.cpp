#include "speech/pack_install.h"

#include <system_error>

#include "file_io.h"
#include "net/download_helpers.h"
#include "os/files.h"
#include "os_error.h"
#include "random_bytes.h"
#include "speech/verified_download.h"
#include "speech/worker_sessions.h"

namespace lq::speech {
namespace {

std::filesystem::path download_path(const std::filesystem::path& engine, const PackFile& file) {
  return engine / "downloads" / file.sha256;
}

Result<std::string> fresh_uuid() {
  std::string id;
  if (const int error = random_uuid_v4(id); error != 0) return Failure{os_error_text(error)};
  return id;
}

Result<void> rename_path(const std::filesystem::path& from, const std::filesystem::path& to) {
  std::error_code error;
  std::filesystem::rename(from, to, error);
  if (error) return Failure{io_error_text(error)};
  return {};
}

LocalEngineStatus install_status(std::string state, std::uint64_t total) {
  LocalEngineStatus status;
  status.state = std::move(state);
  status.version = std::string(kSpeechPackVersion);
  status.download_bytes = total;
  return status;
}

struct Staged {
  std::vector<MovePair> moved;  // (in the staging folder, in downloads)
  std::map<std::string, std::uint64_t> receipt_files;
};

Result<void> stage_pack_files(const std::filesystem::path& engine,
                              const std::filesystem::path& staging,
                              const std::vector<PackFile>& files, const std::atomic<bool>& cancel,
                              Staged& staged) {
  for (const auto& file : files) {
    if (auto go = check_install_cancelled(cancel); !go) return go;
    const auto destination = staging / file.receipt_key();
    const auto source = download_path(engine, file);
    if (!destination.has_parent_path()) return Failure{"Invalid model path"};
    std::error_code error;
    std::filesystem::create_directories(destination.parent_path(), error);
    if (error) return Failure{io_error_text(error)};
    if (auto moved = rename_path(source, destination); !moved) return moved;
    staged.moved.emplace_back(destination, source);
    staged.receipt_files[file.receipt_key()] = file.size;
  }
  return {};
}

Result<void> write_next_receipt(const std::filesystem::path& path, const Receipt& receipt) {
  const auto text = write_receipt(receipt);
  auto opened = os::open_file(
      path, {.read = false, .write = true, .truncate = true, .create = true, .permissions = 0644});
  if (opened.error != 0) return Failure{os_error_text(opened.error)};
  if (const int error = write_all(opened.fd.get(), text); error != 0) {
    return Failure{os_error_text(error)};
  }
  if (const int error = os::sync_file(opened.fd.get()); error != 0) {
    return Failure{os_error_text(error)};
  }
  return {};
}

Result<void> commit_pack(const SpeechHost& host, LocalEngine& engine,
                         const std::filesystem::path& folder, const std::filesystem::path& staging,
                         const std::string& pack_name, const Staged& staged, std::uint64_t total) {
  auto finishing = install_status("installing", total);
  finishing.fraction = 1.0;
  finishing.detail = "Finishing setup";
  emit_local_engine_status(host, engine, finishing);
  const auto next = folder / kNextReceiptFile;
  const Receipt receipt{std::string(kSpeechPackVersion), pack_name, staged.receipt_files};
  if (auto written = write_next_receipt(next, receipt); !written) return written;
  if (auto go = check_install_cancelled(engine.cancel_requested); !go) return go;
  if (auto moved = rename_path(staging, folder / "packs" / pack_name); !moved) return moved;
  std::optional<Receipt> replaced;
  if (const FileRead read = read_whole_file(folder / kReceiptFile); read.ok()) {
    if (auto parsed = parse_receipt(read.bytes)) {
      replaced = std::move(parsed).value();
    } else {
      host.warn("[local-engine] could not parse the replaced model receipt: " + parsed.error());
    }
  }
  if (auto activated = rename_path(next, folder / kReceiptFile); !activated) return activated;
  if (replaced && is_safe_pack_name(replaced->directory) && replaced->directory != pack_name) {
    std::error_code error;
    std::filesystem::remove_all(folder / "packs" / replaced->directory, error);
    if (error) {
      host.warn("[local-engine] could not remove the replaced model pack: " + io_error_text(error));
    }
  }
  return {};
}

Result<void> run_install(const SpeechHost& host, LocalEngine& engine,
                         const std::filesystem::path& folder, const std::vector<PackFile>& files,
                         std::uint64_t total) {
  std::error_code error;
  std::filesystem::create_directories(folder / "downloads", error);
  if (!error) std::filesystem::create_directories(folder / "packs", error);
  if (error) return Failure{io_error_text(error)};
  recover_stale_staging(host, folder, files);
  reuse_installed_files(host, folder, files);
  auto staging_id = fresh_uuid();
  if (!staging_id) return Failure{staging_id.error()};
  const auto staging = folder / "packs" / (std::string(kStagingPrefix) + staging_id.value());
  if (!std::filesystem::create_directory(staging, error) || error) {
    return Failure{error ? io_error_text(error) : os_error_text(EEXIST)};
  }
  Result<void> outcome;
  std::uint64_t earlier = 0;
  for (std::size_t i = 0; i < files.size() && outcome; ++i) {
    const auto& file = files[i];
    const std::string label = "Downloading speech model (file " + std::to_string(i + 1) + " of " +
                              std::to_string(files.size()) + ")";
    const VerifiedFile verified{.url = file.url,
                                .local_source = file.system_path,
                                .target = download_path(folder, file),
                                .size = file.size,
                                .sha256 = file.sha256,
                                .ca_file = host.source.ca_file};
    outcome = download_verified_file(verified, engine.cancel_requested, [&](std::uint64_t n) {
      auto status = install_status("downloading", total);
      status.downloaded_bytes = earlier + n;
      status.fraction = total == 0 ? 0.0 : static_cast<double>(earlier + n) / total;
      status.detail = label;
      emit_local_engine_status(host, engine, status);
    });
    earlier += file.size;
  }
  if (outcome) outcome = check_install_cancelled(engine.cancel_requested);
  if (outcome) {
    Staged staged;
    std::string pack_name;
    outcome = stage_pack_files(folder, staging, files, engine.cancel_requested, staged);
    if (outcome) {
      auto pack_id = fresh_uuid();
      if (!pack_id) {
        outcome = Failure{pack_id.error()};
      } else {
        pack_name = std::string(kSpeechPackVersion) + "-" + pack_id.value();
        outcome = commit_pack(host, engine, folder, staging, pack_name, staged, total);
      }
    }
    if (!outcome) {
      const auto pack = folder / "packs" / pack_name;
      return_staged_files(host, staging, pack, staged.moved);
      if (!pack_name.empty()) std::filesystem::remove_all(pack, error);
    }
  }
  if (std::filesystem::exists(staging, error)) {
    std::filesystem::remove_all(staging, error);
    if (error)
      host.warn("[local-engine] could not remove the staging dir: " + io_error_text(error));
  }
  if (outcome) remove_retired_pack(host, folder);
  return outcome;
}

}  // namespace

void return_staged_files(const SpeechHost& host, const std::filesystem::path& staging,
                         const std::filesystem::path& pack, std::vector<MovePair> moved) {
  std::error_code error;
  const bool staging_gone = !std::filesystem::exists(staging, error);
  for (auto& [current, download] : moved) {
    if (staging_gone) {
      const auto inside = current.lexically_relative(staging);
      if (inside.empty() || *inside.begin() == "..") continue;
      current = pack / inside;
    }
    if (auto back = rename_path(current, download); !back) {
      host.warn("[local-engine] could not return " + current.string() +
                " to downloads/ for resume: " + back.error());
    }
  }
}

void recover_stale_staging(const SpeechHost& host, const std::filesystem::path& engine_folder,
                           const std::vector<PackFile>& files) {
  const auto packs = engine_folder / "packs";
  std::error_code error;
  std::filesystem::directory_iterator entries(packs, error);
  if (error) {
    host.warn("[local-engine] could not scan " + packs.string() +
              " for stale staging dirs: " + io_error_text(error));
    return;
  }
  std::vector<std::filesystem::path> stale;
  for (const auto& entry : entries) {
    if (entry.path().filename().string().starts_with(kStagingPrefix)) stale.push_back(entry.path());
  }
  for (const auto& staging : stale) {
    std::vector<MovePair> moved;
    for (const auto& file : files) {
      const auto staged = staging / file.receipt_key();
      const auto download = download_path(engine_folder, file);
      if (is_file_at(staged) && !is_file_at(download)) moved.emplace_back(staged, download);
    }
    return_staged_files(host, staging, staging, std::move(moved));
    std::filesystem::remove_all(staging, error);
    if (error) {
      host.warn("[local-engine] could not remove a stale staging dir: " + io_error_text(error));
    }
  }
}

void reuse_installed_files(const SpeechHost& host, const std::filesystem::path& engine_folder,
                           const std::vector<PackFile>& files) {
  const std::pair<std::filesystem::path, std::filesystem::path> candidates[] = {
      {engine_folder / kReceiptFile, engine_folder / "packs"},
      {engine_folder / kRetiredFolder / kReceiptFile, engine_folder / kRetiredFolder / "packs"}};
  for (const auto& [receipt_file, packs] : candidates) {
    const auto receipt = read_receipt(receipt_file);
    if (!receipt || !is_safe_pack_name(receipt.value().directory)) continue;
    const bool same_version = receipt.value().version == kSpeechPackVersion;
    for (const auto& file : files) {
      const auto installed = packs / receipt.value().directory / file.receipt_key();
      const auto download = download_path(engine_folder, file);
      std::error_code error;
      if (!is_file_at(installed) || std::filesystem::file_size(installed, error) != file.size ||
          is_file_at(download)) {
        continue;
      }
      // A pack of this version keeps its files until the new receipt is active.
      if (same_version) {
        std::filesystem::create_hard_link(installed, download, error);
      } else {
        std::filesystem::rename(installed, download, error);
      }
      if (error) {
        host.warn("[local-engine] could not reuse " + installed.string() +
                  " for this install: " + io_error_text(error));
      }
    }
  }
}

void remove_retired_pack(const SpeechHost& host, const std::filesystem::path& engine_folder) {
  std::error_code error;
  const auto retired = engine_folder / kRetiredFolder;
  if (!std::filesystem::exists(retired, error)) return;
  std::filesystem::remove_all(retired, error);
  if (error) {
    host.warn("[local-engine] could not remove the retired High accuracy pack: " +
              io_error_text(error));
  }
}

Result<void> install_local_engine(const SpeechHost& host, LocalEngine& engine,
                                  const std::filesystem::path& engine_folder,
                                  const std::vector<PackFile>& files) {
  const std::uint64_t total = pack_total_bytes(files);
  {
    const std::scoped_lock operation(engine.operation_lock);
    if (any_worker_session(engine.sessions)) {
      return Failure{"Wait for transcription to finish before changing the local model"};
    }
    const WorkerState worker = current_worker(host, engine);
    if (std::holds_alternative<WorkerNotShipped>(worker)) {
      return Failure{worker_not_bundled_detail()};
    }
    if (const auto* failure = std::get_if<Failure>(&worker)) return *failure;
    if (std::holds_alternative<WorkerOutdated>(worker)) {
      return Failure{std::string(kWorkerOutdatedDetail)};
    }
    if (engine.install_running.exchange(true)) {
      return Failure{"A local model download is already running"};
    }
    engine.cancel_requested.store(false);
    auto preparing = install_status("downloading", total);
    preparing.downloaded_bytes = 0;
    preparing.fraction = 0.0;
    preparing.detail = "Preparing download…";
    emit_local_engine_status(host, engine, preparing);
  }
  const Result<void> outcome = run_install(host, engine, engine_folder, files, total);
  auto final_status =
      compute_local_engine_status(engine_folder, files, current_worker(host, engine));
  if (!outcome && !engine.cancel_requested.load()) {
    final_status.state = "failed";
    final_status.detail = outcome.error();
  }
  emit_local_engine_status(host, engine, final_status);
  engine.install_running.store(false);
  return outcome;
}

Result<void> remove_local_engine(const SpeechHost& host, LocalEngine& engine,
                                 const std::filesystem::path& engine_folder) {
  const std::scoped_lock operation(engine.operation_lock);
  if (engine.install_running.load() || any_worker_session(engine.sessions)) {
    return Failure{"Wait for local transcription or installation to finish first"};
  }
  std::error_code error;
  if (std::filesystem::exists(engine_folder, error)) {
    std::filesystem::remove_all(engine_folder, error);
    if (error) return Failure{io_error_text(error)};
  }
  emit_local_engine_status(host, engine, current_local_engine_status(host, engine));
  return {};
}

}  // namespace lq::speech
