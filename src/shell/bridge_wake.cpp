#include "shell/bridge_wake.h"

#include "contract/data_folder.h"
#include "os/files.h"
#include "os_error.h"
#include "platform/app_paths.h"
#include "shell/app_shell.h"
#include "shell/logging.h"

namespace lq::shell {

BridgeWake::BridgeWake(const std::filesystem::path& folder, QObject* parent)
    : QObject(parent), folder_(folder) {
  if (const int error = os::make_private_folder(folder_); error != 0) {
    give_up("could not make " + folder_.string() + ": " + os_error_text(error));
    return;
  }
  // Requests are published by a hard link or a rename: each appears once, whole.
  watch_.emplace(folder_, os::Arrival::appears);
  if (!watch_->watching()) {
    give_up("could not watch " + folder_.string() + ": " + os_error_text(watch_->error()));
    return;
  }
  notifier_ = std::make_unique<QSocketNotifier>(watch_->descriptor(), QSocketNotifier::Read);
  connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { read_arrivals(); });
}

BridgeWake::~BridgeWake() = default;

void BridgeWake::read_arrivals() {
  for (const std::string& name : watch_->arrived_names()) {
    if (is_published_request_name(name)) emit published(QString::fromStdString(name));
  }
  if (!watch_->watching()) give_up(folder_.string() + " went away");
}

void BridgeWake::give_up(std::string problem) {
  if (notifier_) notifier_->setEnabled(false);
  problem_ = std::move(problem);
  warn(app_log(), "[agent-bridge] " + problem_ + "; requests are found by the pages' polls");
}

void wake_bridge_loops(AppShell& shell) {
  std::filesystem::path folder;
  try {
    folder = app_data_dir() / kBridgeFolder;
  } catch (const std::exception& error) {
    warn(app_log(), std::string("[agent-bridge] no bridge folder to watch: ") + error.what());
    return;
  }
  // The shell owns it and ends it with itself.
  auto* wake = new BridgeWake(folder, &shell);
  QObject::connect(wake, &BridgeWake::published, &shell, [&shell](const QString& name) {
    shell.events().emit_all(kBridgeArrivalEvent, Json{{"name", name.toStdString()}});
  });
}

}  // namespace lq::shell
