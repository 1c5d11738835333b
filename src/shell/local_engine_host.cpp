#include "shell/local_engine_host.h"

#include <QCoreApplication>
#include <exception>

#include "commands/speech_commands.h"
#include "localization/native_localization.h"
#include "platform/app_paths.h"
#include "platform/environment.h"
#include "shell/app_shell.h"
#include "shell/logging.h"

namespace lq::shell {
namespace {

speech::PackSource pack_source() {
  speech::PackSource source;
  source.base_url = platform::environment_setting("LUMENQUILL_SPEECH_MODEL_URL");
  if (const auto ca = platform::environment_setting("LUMENQUILL_SPEECH_MODEL_CA_FILE"))
    source.ca_file = *ca;
  source.system_folder = platform::environment_setting("LUMENQUILL_SPEECH_MODEL_DIR")
                             .value_or("/usr/share/pocketsphinx/model/en-us");
  return source;
}

Result<std::filesystem::path> cache_folder() {
  try {
    return app_cache_dir();
  } catch (const std::exception& error) {
    return Failure{error.what()};
  }
}

}  // namespace

void install_speech_engine(AppShell& shell) {
  auto host = std::make_shared<speech::SpeechHost>();
  host->send_event = [&shell](const std::string& event, const Json& payload) -> Result<void> {
    shell.emit_all(event, payload);
    return {};
  };
  host->engine_root = speech::local_engine_root;
  host->resource_folder = []() -> Result<std::filesystem::path> {
    return std::filesystem::path(QCoreApplication::applicationDirPath().toStdString());
  };
  host->cache_folder = cache_folder;
  host->native_text = [](std::string_view key) { return native_text(key); };
  host->warn = [](std::string_view line) { warn(app_log(), line); };
  host->source = pack_source();
  register_local_engine_commands(shell.router(), std::move(host),
                                 std::make_shared<speech::LocalEngine>());
}

}  // namespace lq::shell
