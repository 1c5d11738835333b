#include "commands/update_commands.h"

#include <atomic>
#include <exception>
#include <mutex>
#include <utility>

namespace lq {
namespace {

struct DownloadingFlag {
  std::atomic<bool>& flag;
  ~DownloadingFlag() { flag = false; }
};

}  // namespace

void download_ready_update(const UpdateEnvironment& env,
                           const std::function<UpdateHandle()>& offered,
                           const UpdateProgressSink& sink) {
  if (env.cache->downloading.exchange(true)) {
    throw CommandError{"The update is already downloading"};
  }
  const DownloadingFlag clear{env.cache->downloading};
  try {
    UpdateHandle handle = offered();
    const auto folder = env.cache_dir();
    const auto key = update_public_key(env.pubkey);
    DownloadProgress progress(
        [&sink](std::uint64_t downloaded, std::optional<std::uint64_t> total) {
          try {
            sink(downloaded, total);
          } catch (const std::exception&) {
            // A page that went away misses its progress; the download goes on.
          }
        });
    download_update_installer(folder, handle.offer(), key, progress, env.download, env.warn);
    const std::lock_guard lock(env.cache->ready_mutex);
    env.cache->ready = std::move(handle);
  } catch (const UpdateError& error) {
    throw CommandError{error.what()};
  }
}

Json answer_update_download(const UpdateEnvironment& env, const Args& args) {
  const auto version = args.required<std::string>("version");
  const auto channel = args.channel("onProgress");
  const auto offered = [&env, &version] {
    std::optional<UpdateHandle> offer;
    try {
      offer = env.check();
    } catch (const UpdateError& error) {
      throw UpdateError(std::string("Couldn't check for updates: ") + error.what());
    }
    if (!offer) throw UpdateError("That update is no longer on offer. Check for updates again.");
    if (offer->version != version) {
      throw UpdateError("Version " + offer->version +
                        " is now on offer instead. Check for updates again.");
    }
    return std::move(*offer);
  };
  download_ready_update(
      env, offered, [&channel](std::uint64_t downloaded, std::optional<std::uint64_t> total) {
        if (channel) {
          channel->send(
              Json{{"downloaded", downloaded}, {"total", total ? Json(*total) : Json(nullptr)}});
        }
      });
  return nullptr;
}

void install_ready_update(const UpdateEnvironment& env, const std::string& version, bool restart) {
  // Held to the end: a download finishing meanwhile waits before it stores its update.
  const std::lock_guard lock(env.cache->ready_mutex);
  std::optional<UpdateHandle> handle = std::exchange(env.cache->ready, std::nullopt);
  if (!handle) throw CommandError{"Download the update first."};
  if (handle->version != version) {
    env.cache->ready = std::move(handle);
    throw CommandError{"Download the update first."};
  }
  std::string installer;
  try {
    const auto folder = env.cache_dir();
    const auto key = update_public_key(env.pubkey);
    installer = verify_cached_installer(folder, handle->offer(), key, env.warn);
  } catch (const UpdateError& error) {
    throw CommandError{error.what()};
  }
  env.stop_install_folder_processes();
  try {
    env.install(*handle, installer, restart);
  } catch (const UpdateError& error) {
    env.cache->ready = std::move(handle);
    throw CommandError{error.what()};
  }
}

Json answer_update_install(const UpdateEnvironment& env, const Args& args) {
  const auto version = args.required<std::string>("version");
  const auto restart = args.required<bool>("restart");
  install_ready_update(env, version, restart);
  return nullptr;
}

}  // namespace lq
