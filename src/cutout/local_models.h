// The two local-model features the worker runs besides transcription: noise removal from a clip's
// speech and background removal from a clip's picture, with the background-removal model's
// download. Each kind keeps its own job registry; both share the job mechanics of local_jobs.h.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "cutout/local_jobs.h"
#include "result.h"

namespace lq::cutout {

// Where the background-removal model comes from (fixed by the build; the environment may name
// another https server and the certificate authority that vouches for it).
struct ModelSource {
  std::string server;  // host (and port) of the https server
  std::string sha256;  // 64 lowercase hexadecimal digits
  std::uint64_t size = 0;
  std::optional<std::filesystem::path> ca_file;
};

struct LocalModelsHost {
  JobHost jobs;
  // The folder of the application's executable: the worker lives below it.
  std::function<Result<std::filesystem::path>()> resource_folder;
  std::function<Result<std::filesystem::path>()> cache_folder;
  std::function<Result<std::filesystem::path>()> data_folder;
  std::function<Result<std::filesystem::path>()> local_data_folder;
  // The ffmpeg the worker decodes and encodes with, or the sentence why there is none.
  std::function<Result<std::filesystem::path>()> ffmpeg;
  ModelSource model;
};

struct SpeechDenoise {
  JobRegistry registry;
};

struct BackgroundRemoval {
  JobRegistry registry;
  std::atomic<bool> downloading{false};
  std::atomic<bool> cancel_download{false};
};

const JobKind& denoise_kind();
const JobKind& cutout_kind();

// The worker executable, or the sentence a local-model job shows when it cannot be found.
Result<std::filesystem::path> local_job_worker(const LocalModelsHost& host);

// --- noise removal ---

struct DenoiseJob {
  std::string job_id;
  std::string input_path;
  std::string output_path;
};

// "<worker folder>/denoise/dpdfnet2_48khz_hr.onnx" when it is a regular file.
std::optional<std::filesystem::path> denoise_model_path(const std::filesystem::path& worker);
bool speech_denoise_available(const LocalModelsHost& host);
// The resolved path of a ".f32" file inside the canonical cache folder, or the refusal.
Result<std::filesystem::path> resolve_cache_audio_path(const std::string& path,
                                                       const std::filesystem::path& cache,
                                                       bool must_exist);
Result<void> denoise_speech(const LocalModelsHost& host, SpeechDenoise& state,
                            const DenoiseJob& job);

// --- background removal ---

struct CutoutJob {
  std::string job_id;
  std::string input_path;
  std::string output_path;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t fps_num = 0;
  std::uint32_t fps_den = 0;
  double duration = 0;
};

inline constexpr const char* kCutoutModelName = "cutout_768_fp16.onnx";

// The first refusal of the job id, frame size, frame rate and duration, if any.
std::optional<std::string> validate_cutout_job(const CutoutJob& job);
// "<data folder>/projects/cutouts".
std::filesystem::path cutouts_folder(const std::filesystem::path& data);
Result<std::filesystem::path> resolve_cutout_output(const std::string& path,
                                                    const std::filesystem::path& cutouts);
// Deletes "*.part.webm" files directly inside `folder`.
void remove_partial_cutouts(const LocalModelsHost& host, const std::filesystem::path& folder);
// The shortest text that reads back as `seconds`, without exponent: 10, 12.5, 0.1.
std::string duration_text(double seconds);
std::vector<std::string> cutout_arguments(const std::filesystem::path& model,
                                          const std::filesystem::path& ffmpeg,
                                          const std::filesystem::path& input,
                                          const std::filesystem::path& output,
                                          const CutoutJob& job);
bool background_removal_available(const LocalModelsHost& host);
Result<void> remove_background(const LocalModelsHost& host, BackgroundRemoval& state,
                               const CutoutJob& job);

// --- the background-removal model ---

// "<local data folder>/background-removal/<digest>/cutout_768_fp16.onnx".
std::filesystem::path cutout_model_path(const std::filesystem::path& local_data,
                                        const ModelSource& model);
// A downloaded model of the right length, else one shipped beside the worker, else none.
std::optional<std::filesystem::path> find_cutout_model(const LocalModelsHost& host);
Json background_removal_model_status(const LocalModelsHost& host);
// Brings the model into place: reused when present and verified, resumed from a partial file,
// verified by length and SHA-256 before it takes its name.
Result<void> download_background_removal_model(const LocalModelsHost& host,
                                               BackgroundRemoval& state);

}  // namespace lq::cutout
