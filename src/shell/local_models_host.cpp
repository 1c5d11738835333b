#include "shell/local_models_host.h"

#include <QCoreApplication>
#include <cstdlib>
#include <exception>

#include "commands/local_model_commands.h"
#include "platform/app_paths.h"
#include "platform/environment.h"
#include "shell/app_shell.h"
#include "shell/child_process.h"
#include "shell/logging.h"

namespace lq::shell {
namespace {

template <typename Folder>
Result<std::filesystem::path> folder(Folder find) {
  try {
    return find();
  } catch (const std::exception& error) {
    return Failure{error.what()};
  }
}

cutout::ModelSource model_source() {
  cutout::ModelSource model{.server = LQ_CUTOUT_MODEL_SERVER,
                            .sha256 = LQ_CUTOUT_MODEL_SHA256,
                            .size = LQ_CUTOUT_MODEL_SIZE};
  if (const auto server = platform::environment_setting("LUMENQUILL_CUTOUT_MODEL_SERVER"))
    model.server = *server;
  if (const auto digest = platform::environment_setting("LUMENQUILL_CUTOUT_MODEL_SHA256"))
    model.sha256 = *digest;
  if (const auto size = platform::environment_setting("LUMENQUILL_CUTOUT_MODEL_SIZE")) {
    model.size = std::strtoull(size->c_str(), nullptr, 10);
  }
  if (const auto ca = platform::environment_setting("LUMENQUILL_CUTOUT_MODEL_CA_FILE"))
    model.ca_file = *ca;
  return model;
}

}  // namespace

std::vector<std::function<bool()>> install_local_models(AppShell& shell) {
  auto host = std::make_shared<cutout::LocalModelsHost>();
  host->jobs.send_event = [&shell](const std::string& event, const Json& payload) -> Result<void> {
    shell.emit_all(event, payload);
    return {};
  };
  host->jobs.warn = [](std::string_view line) { warn(app_log(), line); };
  host->resource_folder = []() -> Result<std::filesystem::path> {
    return std::filesystem::path(QCoreApplication::applicationDirPath().toStdString());
  };
  host->cache_folder = [] { return folder(app_cache_dir); };
  host->data_folder = [] { return folder(app_data_dir); };
  host->local_data_folder = [] { return folder(app_local_data_dir); };
  host->ffmpeg = []() -> Result<std::filesystem::path> {
    if (auto found = resolve_sidecar("binaries/ffmpeg")) return *found;
    return Failure{"ffmpeg is missing from this build"};
  };
  host->model = model_source();
  auto denoise = std::make_shared<cutout::SpeechDenoise>();
  auto removal = std::make_shared<cutout::BackgroundRemoval>();
  register_local_model_commands(shell.router(), std::move(host), denoise, removal);
  // A quit does not wait for the workers: their results would be thrown away with the session,
  // and a background removal runs for minutes. Their jobs then end as after a cancel.
  QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit,
                   [denoise, removal] {
                     denoise->registry.stop_all();
                     removal->cancel_download = true;
                     removal->registry.stop_all();
                   });
  return {[denoise] { return cutout::has_running_jobs(denoise->registry); },
          [removal] {
            return removal->downloading.load() || cutout::has_running_jobs(removal->registry);
          }};
}

}  // namespace lq::shell
