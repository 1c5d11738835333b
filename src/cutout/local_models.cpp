#include "cutout/local_models.h"

#include <charconv>
#include <cmath>
#include <system_error>
#include <utility>

#include "net/download_helpers.h"
#include "os_error.h"
#include "speech/engine_status.h"
#include "speech/model_pack.h"
#include "speech/verified_download.h"

namespace lq::cutout {
namespace {

namespace fs = std::filesystem;

// What follows the last "." of the last component; none for ".name", "." and "..".
std::optional<std::string> extension_of(const fs::path& path) {
  const std::string name = path.filename().string();
  const auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0 || name == "..") return std::nullopt;
  return name.substr(dot + 1);
}

// Whether `path` is `folder` or lies below it, component by component.
bool lies_inside(const fs::path& path, const fs::path& folder) {
  auto it = path.begin();
  for (const auto& part : folder) {
    if (part.empty()) continue;
    if (it == path.end() || *it != part) return false;
    ++it;
  }
  return true;
}

Result<fs::path> canonical_folder(const fs::path& folder) {
  std::error_code error;
  auto canonical = fs::canonical(folder, error);
  if (error) return Failure{io_error_text(error)};
  return canonical;
}

void log_job_warning(const LocalModelsHost& host, const std::string& line) {
  if (host.jobs.warn) host.jobs.warn(line);
}

}  // namespace

const JobKind& denoise_kind() {
  static const JobKind kind{.canceled = "Noise removal was canceled",
                            .start_failed = "noise removal could not start: ",
                            .unfinished = "Noise removal stopped before it finished",
                            .progress_event = "speech-denoise-progress",
                            .log_prefix = "[speech-denoise]",
                            // Our worker cleans the sound with ffmpeg, which it starts in its own
                            // group: ending the worker alone would leave ffmpeg writing on.
                            .stop_group = true};
  return kind;
}

const JobKind& cutout_kind() {
  static const JobKind kind{.canceled = "Background removal was canceled",
                            .start_failed = "background removal could not start: ",
                            .unfinished = "Background removal stopped before it finished",
                            .progress_event = "background-removal-progress",
                            .log_prefix = "[background-removal]",
                            .stop_group = true};
  return kind;
}

Result<fs::path> local_job_worker(const LocalModelsHost& host) {
  const auto found = speech::local_worker_path(host.resource_folder());
  if (const auto* path = std::get_if<fs::path>(&found)) return *path;
  if (std::holds_alternative<speech::WorkerNotShipped>(found)) {
    return Failure{speech::worker_not_bundled_detail()};
  }
  return Failure{std::get<Failure>(found).message};
}

// --- noise removal ---

std::optional<fs::path> denoise_model_path(const fs::path& worker) {
  auto model = worker.parent_path() / "denoise" / "dpdfnet2_48khz_hr.onnx";
  if (!speech::is_file_at(model)) return std::nullopt;
  return model;
}

bool speech_denoise_available(const LocalModelsHost& host) {
  const auto worker = local_job_worker(host);
  return worker && denoise_model_path(worker.value()).has_value();
}

Result<fs::path> resolve_cache_audio_path(const std::string& text, const fs::path& cache,
                                          bool must_exist) {
  constexpr const char* kOutsideCache = "Noise removal expects raw audio in the application cache";
  const fs::path path(text);
  if (extension_of(path) != "f32") return Failure{kOutsideCache};
  std::error_code error;
  fs::path resolved;
  if (must_exist) {
    resolved = fs::canonical(path, error);
    if (error) return Failure{io_error_text(error)};
  } else {
    if (!path.has_filename() || !path.has_parent_path()) return Failure{"Invalid output path"};
    auto parent = canonical_folder(path.parent_path());
    if (!parent) return Failure{parent.error()};
    resolved = parent.value() / path.filename();
  }
  if (!lies_inside(resolved, cache)) return Failure{kOutsideCache};
  return resolved;
}

Result<void> denoise_speech(const LocalModelsHost& host, SpeechDenoise& state,
                            const DenoiseJob& job) {
  if (!is_valid_job_id(job.job_id)) return Failure{"Invalid job id"};
  auto cache_folder = host.cache_folder();
  if (!cache_folder) return Failure{cache_folder.error()};
  auto cache = canonical_folder(cache_folder.value());
  if (!cache) return Failure{cache.error()};
  auto input = resolve_cache_audio_path(job.input_path, cache.value(), true);
  if (!input) return Failure{input.error()};
  auto output = resolve_cache_audio_path(job.output_path, cache.value(), false);
  if (!output) return Failure{output.error()};
  auto worker = local_job_worker(host);
  if (!worker) return Failure{worker.error()};
  const auto model = denoise_model_path(worker.value());
  if (!model) {
    return Failure{
        "Noise removal is not included in this build. Developers: build the offline-speech-host "
        "target, which also places its denoise model, then rebuild the application."};
  }
  return run_local_job(state.registry, denoise_kind(), host.jobs, job.job_id, worker.value(),
                       {"denoise", "--model", model->string(), "--input", input.value().string(),
                        "--output", output.value().string()});
}

// --- background removal ---

std::optional<std::string> validate_cutout_job(const CutoutJob& job) {
  if (!is_valid_job_id(job.job_id)) return "Invalid job id";
  const auto bad_side = [](std::uint32_t side) { return side < 4 || side > 4096 || side % 4 != 0; };
  if (bad_side(job.width) || bad_side(job.height)) {
    return "Background removal needs a frame size between 4 and 4096 pixels, in multiples of 4";
  }
  if (job.fps_num == 0 || job.fps_den == 0) return "Background removal needs a frame rate";
  if (!std::isfinite(job.duration) || !(job.duration > 0))
    return "Background removal needs a duration";
  return std::nullopt;
}

fs::path cutouts_folder(const fs::path& data) {
  return data / "projects" / "cutouts";
}

Result<fs::path> resolve_cutout_output(const std::string& text, const fs::path& cutouts) {
  const fs::path path(text);
  if (!path.has_filename() || extension_of(path) != "webm") {
    return Failure{"Background removal writes WebM files"};
  }
  if (!path.has_parent_path()) return Failure{"Invalid output path"};
  auto parent = canonical_folder(path.parent_path());
  if (!parent) return Failure{parent.error()};
  auto resolved = parent.value() / path.filename();
  if (!lies_inside(resolved, cutouts)) {
    return Failure{"Background removal writes into the project cutouts folder"};
  }
  return resolved;
}

void remove_partial_cutouts(const LocalModelsHost& host, const fs::path& folder) {
  std::error_code error;
  fs::directory_iterator entries(folder, error);
  if (error) return;
  constexpr std::string_view kPartial = ".part.webm";
  for (const auto& entry : entries) {
    const std::string name = entry.path().filename().string();
    if (name.size() < 10 || !name.ends_with(kPartial)) continue;
    std::error_code entry_error;
    if (entry.is_directory(entry_error)) continue;
    fs::remove(entry.path(), entry_error);
    if (entry_error) {
      log_job_warning(host, "[background-removal] could not remove a leftover partial cutout: " +
                                io_error_text(entry_error));
    }
  }
}

std::string duration_text(double seconds) {
  char buffer[400];
  const auto written =
      std::to_chars(buffer, buffer + sizeof buffer, seconds, std::chars_format::fixed);
  return std::string(buffer, written.ptr);
}

std::vector<std::string> cutout_arguments(const fs::path& model, const fs::path& ffmpeg,
                                          const fs::path& input, const fs::path& output,
                                          const CutoutJob& job) {
  return {"cutout",
          "--model",
          model.string(),
          "--ffmpeg",
          ffmpeg.string(),
          "--input",
          input.string(),
          "--output",
          output.string(),
          "--width",
          std::to_string(job.width),
          "--height",
          std::to_string(job.height),
          "--fps",
          std::to_string(job.fps_num) + "/" + std::to_string(job.fps_den),
          "--duration",
          duration_text(job.duration)};
}

bool background_removal_available(const LocalModelsHost& host) {
  return local_job_worker(host) && host.ffmpeg();
}

Result<void> remove_background(const LocalModelsHost& host, BackgroundRemoval& state,
                               const CutoutJob& job) {
  if (auto refused = validate_cutout_job(job)) return Failure{*refused};
  auto data = host.data_folder();
  if (!data) return Failure{data.error()};
  const auto folder = cutouts_folder(data.value());
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) return Failure{io_error_text(error)};
  auto cutouts = canonical_folder(folder);
  if (!cutouts) return Failure{cutouts.error()};
  const auto input = fs::canonical(job.input_path, error);
  if (error) return Failure{io_error_text(error)};
  if (!fs::is_regular_file(input, error))
    return Failure{"Background removal needs a video or image file"};
  auto output = resolve_cutout_output(job.output_path, cutouts.value());
  if (!output) return Failure{output.error()};
  // A partial cutout that no job writes is the leftover of a page that went away mid-job.
  if (!has_running_jobs(state.registry)) remove_partial_cutouts(host, cutouts.value());

  auto worker = local_job_worker(host);
  if (!worker) return Failure{worker.error()};
  const auto model = find_cutout_model(host);
  if (!model) return Failure{"Download the background removal model first"};
  auto ffmpeg = host.ffmpeg();
  if (!ffmpeg) return Failure{ffmpeg.error()};
  return run_local_job(state.registry, cutout_kind(), host.jobs, job.job_id, worker.value(),
                       cutout_arguments(*model, ffmpeg.value(), input, output.value(), job));
}

// --- the background-removal model ---

fs::path cutout_model_path(const fs::path& local_data, const ModelSource& model) {
  return local_data / "background-removal" / model.sha256 / kCutoutModelName;
}

std::optional<fs::path> find_cutout_model(const LocalModelsHost& host) {
  if (const auto local = host.local_data_folder()) {
    const auto downloaded = cutout_model_path(local.value(), host.model);
    std::error_code error;
    if (fs::is_regular_file(downloaded, error) &&
        fs::file_size(downloaded, error) == host.model.size && !error) {
      // The length alone would take any file of the right size for the model.
      const std::atomic<bool> never{false};
      const auto digest = speech::sha256_file_hex(downloaded, never);
      if (digest && digest.value() == host.model.sha256) return downloaded;
    }
  }
  if (const auto worker = local_job_worker(host)) {
    auto shipped = worker.value().parent_path() / "cutout" / kCutoutModelName;
    if (speech::is_file_at(shipped)) return shipped;
  }
  return std::nullopt;
}

Json background_removal_model_status(const LocalModelsHost& host) {
  Json status = Json::object();
  status["ready"] = find_cutout_model(host).has_value();
  status["bytes"] = host.model.size;
  return status;
}

Result<void> download_background_removal_model(const LocalModelsHost& host,
                                               BackgroundRemoval& state) {
  if (state.downloading.exchange(true)) {
    return Failure{"The background removal model is already downloading"};
  }
  state.cancel_download.store(false);
  struct Clear {
    std::atomic<bool>& flag;
    ~Clear() { flag.store(false); }
  } clear{state.downloading};
  // A build that names no published model has nothing to fetch; asking some server for an empty
  // digest would only fail later and less plainly.
  if (host.model.sha256.size() != 64 || host.model.size == 0) {
    return Failure{"The background removal model is not published for this build"};
  }
  auto local = host.local_data_folder();
  if (!local) return Failure{local.error()};
  const auto target = cutout_model_path(local.value(), host.model);
  std::error_code error;
  fs::create_directories(target.parent_path(), error);
  if (error) return Failure{io_error_text(error)};
  if (auto go = speech::check_install_cancelled(state.cancel_download); !go) return go;
  speech::VerifiedFile file;
  file.url = "https://" + host.model.server + "/models/cutout/" + host.model.sha256 + "/" +
             kCutoutModelName;
  file.target = target;
  file.size = host.model.size;
  file.sha256 = host.model.sha256;
  file.ca_file = host.model.ca_file;
  bool warned = false;
  return speech::download_verified_file(file, state.cancel_download, [&](std::uint64_t present) {
    const Json payload{{"downloaded", present}, {"total", host.model.size}};
    if (const auto sent = host.jobs.send_event("background-removal-model-progress", payload);
        !sent && !std::exchange(warned, true)) {
      log_job_warning(host, "[background-removal] progress emit failed: " + sent.error());
    }
  });
}

}  // namespace lq::cutout
