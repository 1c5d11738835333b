#include "commands/local_model_commands.h"

#include <limits>

namespace lq {
namespace {

using cutout::BackgroundRemoval;
using cutout::LocalModelsHost;
using cutout::SpeechDenoise;

// The job record: an object with these keys (others ignored) or an array of the values in order.
class JobFields {
 public:
  JobFields(const Args& args, const char* type, std::vector<const char*> keys)
      : args_(args), type_(type), keys_(std::move(keys)), job_(args.required<Json>("job")) {
    if (job_.is_array()) {
      if (job_.size() != keys_.size()) {
        args_.invalid("job", "invalid length " + std::to_string(job_.size()) + ", expected " +
                                 type_ + " with " + std::to_string(keys_.size()) + " elements");
      }
    } else if (!job_.is_object()) {
      args_.invalid("job", std::string("invalid type: expected ") + type_);
    }
  }

  std::string text(const char* key) const {
    const Json& value = field(key);
    if (!value.is_string())
      args_.invalid("job", std::string("invalid type for `") + key + "`, expected a string");
    return value.get<std::string>();
  }
  std::uint32_t count(const char* key) const {
    const Json& value = field(key);
    const bool fits = (value.is_number_unsigned() &&
                       value.get<std::uint64_t>() <= std::numeric_limits<std::uint32_t>::max()) ||
                      (value.is_number_integer() && value.get<std::int64_t>() >= 0 &&
                       value.get<std::int64_t>() <= std::numeric_limits<std::uint32_t>::max());
    if (!fits) args_.invalid("job", std::string("invalid value for `") + key + "`, expected u32");
    return static_cast<std::uint32_t>(value.get<std::uint64_t>());
  }
  double number(const char* key) const {
    const Json& value = field(key);
    if (!value.is_number())
      args_.invalid("job", std::string("invalid type for `") + key + "`, expected f64");
    return value.get<double>();
  }

 private:
  const Json& field(const char* key) const {
    if (job_.is_array()) {
      for (std::size_t i = 0; i < keys_.size(); ++i) {
        if (std::string_view(keys_[i]) == key) return job_[i];
      }
    }
    const auto it = job_.find(key);
    if (it == job_.end()) args_.invalid("job", std::string("missing field `") + key + "`");
    return *it;
  }

  const Args& args_;
  std::string type_;
  std::vector<const char*> keys_;
  Json job_;
};

cutout::DenoiseJob read_denoise_job(const Args& args) {
  const JobFields job(args, "struct DenoiseJob", {"jobId", "inputPath", "outputPath"});
  return {job.text("jobId"), job.text("inputPath"), job.text("outputPath")};
}

cutout::CutoutJob read_cutout_job(const Args& args) {
  const JobFields job(
      args, "struct CutoutJob",
      {"jobId", "inputPath", "outputPath", "width", "height", "fpsNum", "fpsDen", "duration"});
  return {job.text("jobId"),   job.text("inputPath"), job.text("outputPath"),
          job.count("width"),  job.count("height"),   job.count("fpsNum"),
          job.count("fpsDen"), job.number("duration")};
}

}  // namespace

void register_local_model_commands(CommandRouter& router,
                                   std::shared_ptr<const LocalModelsHost> host,
                                   std::shared_ptr<SpeechDenoise> denoise,
                                   std::shared_ptr<BackgroundRemoval> removal) {
  router.add(
      {.name = "speech_denoise_available", .arm = Arm::kAsync, .body = [host](const Args&) -> Json {
         return cutout::speech_denoise_available(*host);
       }});
  router.add({.name = "denoise_speech",
              .arm = Arm::kAsync,
              .body = [host, denoise](const Args& args) -> Json {
                throw_if(cutout::denoise_speech(*host, *denoise, read_denoise_job(args)));
                return nullptr;
              }});
  router.add({.name = "cancel_speech_denoise",
              .arm = Arm::kSync,
              .body = [denoise](const Args& args) -> Json {
                cutout::cancel_local_job(denoise->registry, cutout::denoise_kind(),
                                         args.required<std::string>("jobId"));
                return nullptr;
              }});
  router.add({.name = "background_removal_available",
              .arm = Arm::kAsync,
              .body = [host](const Args&) -> Json {
                return cutout::background_removal_available(*host);
              }});
  router.add({.name = "background_removal_model_status",
              .arm = Arm::kAsync,
              .body = [host](const Args&) -> Json {
                return cutout::background_removal_model_status(*host);
              }});
  router.add({.name = "download_background_removal_model",
              .arm = Arm::kAsync,
              .body = [host, removal](const Args&) -> Json {
                throw_if(cutout::download_background_removal_model(*host, *removal));
                return nullptr;
              }});
  router.add({.name = "cancel_background_removal_model_download",
              .arm = Arm::kSync,
              .body = [removal](const Args&) -> Json {
                removal->cancel_download.store(true);
                return nullptr;
              }});
  router.add({.name = "remove_background",
              .arm = Arm::kAsync,
              .body = [host, removal](const Args& args) -> Json {
                throw_if(cutout::remove_background(*host, *removal, read_cutout_job(args)));
                return nullptr;
              }});
  router.add({.name = "cancel_background_removal",
              .arm = Arm::kSync,
              .body = [removal](const Args& args) -> Json {
                cutout::cancel_local_job(removal->registry, cutout::cutout_kind(),
                                         args.required<std::string>("jobId"));
                return nullptr;
              }});
}

}  // namespace lq
