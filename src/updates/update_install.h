// The core side of the update cycle that the main window's page drives: the environment the shell
// supplies (the shared cache state, the updater's check, the key, the platform's process table and
// install step) and whether background work holds an install back. The commands that download and
// install run on it.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "updates/update_cache.h"
#include "updates/update_download.h"

namespace lq {

struct UpdateEnvironment {
  std::shared_ptr<UpdateCache> cache;
  std::function<std::filesystem::path()> cache_dir = update_cache_dir;
  // The configured public key text; empty when the build has none.
  std::string pubkey;
  // The updater's current offer (none when nothing newer is offered); throws UpdateError.
  std::function<std::optional<UpdateHandle>()> check;
  UpdateDownloadSettings download;
  // Stops the application's other programs in its install folder; returns how many.
  std::function<std::size_t()> stop_install_folder_processes;
  // Runs the verified installer and ends the application; throws UpdateError when it cannot.
  std::function<void(const UpdateHandle& update, const std::string& installer, bool restart)>
      install;
  // One busy check per kind of local AI job; asked in order, stopping at the first busy one.
  std::vector<std::function<bool()>> background_work;
  UpdateWarn warn;
};

bool update_background_work_running(const UpdateEnvironment& env);

}  // namespace lq
