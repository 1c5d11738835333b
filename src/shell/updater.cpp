#include "shell/updater.h"

#include <QCoreApplication>
#include <thread>

#include "commands/command_table.h"
#include "commands/update_commands.h"
#include "os/process.h"
#include "platform/installer.h"
#include "platform/processes.h"
#include "shell/app_context.h"
#include "shell/app_shell.h"
#include "shell/logging.h"
#include "shell/shell_facilities.h"
#include "shell/task_pool.h"
#include "updates/update_check.h"
#include "updates/update_install.h"
#include "updates/update_prep.h"

namespace lq::shell {
namespace {

constexpr long kDefaultCheckTimeoutMs = 15'000;

void warn_updates(const std::string& text) {
  warn(app_log(), text);
}

UpdateCheckSettings check_settings(const AppContext& context, long timeout_ms) {
  return {.endpoint = context.updater.endpoints.front(),
          .running_version = context.version,
          .ca_file = context.updater.ca_file,
          .timeout_seconds = std::max(1L, (timeout_ms + 999) / 1000)};
}

// "check" {timeout (ms), optional}: the offer as {rid, version, currentVersion, date, body}, or
// null when nothing newer is offered. The rid names the handle until "resources:close".
// "download" {rid, onEvent}: the handle's installer into the update cache, verified, reporting
// {event: "Started", data: {contentLength}}, then "Progress" {chunkLength} and "Finished".
// "install" {rid, restartAfterInstall (default true)}: runs the downloaded installer of that
// handle. "download_and_install" {rid, onEvent}: both, with a restart.
class UpdaterFacility final : public Facility {
 public:
  UpdaterFacility(const AppContext& context, std::shared_ptr<const UpdateEnvironment> env,
                  std::shared_ptr<TaskRunner> pool, std::shared_ptr<Resources> resources)
      : context_(context),
        env_(std::move(env)),
        pool_(std::move(pool)),
        resources_(std::move(resources)) {}

  std::string name() const override { return "updater"; }

  void call(FacilityCall call) override {
    if (call.operation == "check") {
      check(std::move(call));
    } else if (call.operation == "install") {
      answer_call(call, name(), [this, &call](const Args& args) -> Json {
        install_ready_update(*env_, handle_in(*resources_, args, call)->version,
                             args.optional<bool>("restartAfterInstall").value_or(true));
        return nullptr;
      });
    } else if (call.operation == "download" || call.operation == "download_and_install") {
      pool_->post([env = env_, resources = resources_, call = std::move(call)] {
        answer_call(call, "updater", [&](const Args& args) -> Json {
          const auto offered = handle_in(*resources, args, call);
          download_with_events(*env, *offered, args.channel("onEvent"));
          if (call.operation == "download_and_install") {
            install_ready_update(*env, offered->version, true);
          }
          return nullptr;
        });
      });
    } else {
      answer_call(call, name(), [](const Args&) -> Json { throw UnknownOperation{}; });
    }
  }

 private:
  static std::shared_ptr<UpdateHandle> handle_in(const Resources& resources, const Args& args,
                                                 const FacilityCall& call) {
    auto found =
        resources.get<UpdateHandle>(args.required<std::uint32_t>("rid"), call.window_label);
    if (!found) throw CommandError{"Check for updates again first."};
    return found;
  }

  static void download_with_events(const UpdateEnvironment& env, const UpdateHandle& offered,
                                   const std::shared_ptr<Channel>& channel) {
    const auto send = [&channel](Json event) {
      if (channel) channel->send(event);
    };
    bool started = false;
    std::uint64_t reported = 0;
    download_ready_update(
        env, [&offered] { return offered; },
        [&](std::uint64_t downloaded, std::optional<std::uint64_t> total) {
          if (!started) {
            started = true;
            send({{"event", "Started"},
                  {"data", {{"contentLength", total ? Json(*total) : Json(nullptr)}}}});
          }
          if (downloaded > reported) {
            send({{"event", "Progress"}, {"data", {{"chunkLength", downloaded - reported}}}});
            reported = downloaded;
          }
        });
    send({{"event", "Finished"}});
  }

  void check(FacilityCall call) {
    // The context outlives the pool; the facility may not, so the task holds what it needs.
    pool_->post([&context = context_, resources = resources_, call = std::move(call)] {
      answer_call(call, "updater", [&](const Args& args) -> Json {
        const auto timeout =
            args.optional<std::uint32_t>("timeout").value_or(kDefaultCheckTimeoutMs);
        std::optional<UpdateHandle> handle;
        try {
          handle = check_for_update(check_settings(context, timeout));
        } catch (const UpdateError& error) {
          throw CommandError{error.what()};
        }
        if (!handle) return nullptr;
        Json answer = {{"version", handle->version},
                       {"currentVersion", context.version},
                       {"date", handle->date ? Json(*handle->date) : Json(nullptr)},
                       {"body", handle->notes}};
        answer["rid"] =
            resources->add(std::make_shared<UpdateHandle>(std::move(*handle)), call.window_label);
        return answer;
      });
    });
  }

  const AppContext& context_;
  std::shared_ptr<const UpdateEnvironment> env_;
  std::shared_ptr<TaskRunner> pool_;
  std::shared_ptr<Resources> resources_;
};

}  // namespace

void install_updater(AppShell& shell, const AppContext& context,
                     std::shared_ptr<UpdateCache> cache,
                     std::vector<std::function<bool()>> background_work) {
  auto env = std::make_shared<UpdateEnvironment>();
  env->background_work = std::move(background_work);
  env->cache = std::move(cache);
  env->pubkey = context.updater.pubkey;
  env->check = [&context] {
    return check_for_update(check_settings(context, kDefaultCheckTimeoutMs));
  };
  env->download.ca_file = context.updater.ca_file;
  env->stop_install_folder_processes = [] {
    std::error_code error;
    const auto executable = os::own_executable(error);
    if (error || executable.empty()) return std::size_t{0};
    return stop_install_folder_processes(executable, os::own_process_id(),
                                         platform::SystemProcesses(), warn_updates);
  };
  env->install = [](const UpdateHandle&, const std::string& installer, bool restart) {
    try {
      platform::run_installer(update_cache_dir(), installer, restart);
    } catch (const std::system_error& error) {
      throw UpdateError(error.what());
    }
    // The installer replaces the application's files: the application steps aside.
    post_to_main([] { QCoreApplication::quit(); });
  };
  env->warn = warn_updates;
  shell.add_facility(
      std::make_unique<UpdaterFacility>(context, env, shell.pool(), shell.resources()));
  register_update_commands(shell.router(), std::move(env));
}

void start_update_cache_check(const AppContext& context, std::shared_ptr<UpdateCache> cache) {
  std::thread([version = context.version, cache = std::move(cache)] {
    check_update_cache(update_cache_dir, version, *cache, warn_updates);
  }).detach();
}

}  // namespace lq::shell
