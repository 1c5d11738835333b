#include "lib/command_table.h"

#include <sched.h>

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "lib/child_priority.h"
#include "usage_stats/settings.h"

namespace lq {
namespace {

struct CpuSetFree {
  void operator()(cpu_set_t* set) const { CPU_FREE(set); }
};

constexpr std::string_view kMacFilePanelOnly =
    "The macOS file panel is available only in the macOS app.";

// Preview, rendering and export.
void register_render_commands(CommandRouter& router) {
  router.add({.name = "render_logical_cores", .arm = Arm::kSync, .body = [](const Args&) -> Json {
                return available_logical_cores();
              }});
  router.add({.name = "lower_render_priority", .arm = Arm::kSync, .body = [](const Args& args) {
                if (auto error = lower_child_priority(args.required<std::uint32_t>("pid"))) {
                  throw CommandError{*error};
                }
                return Json(nullptr);
              }});
}

// The file access of a sandboxed macOS build. Here the commands take their arguments (so a
// malformed call is refused as for any command) and do nothing, or refuse the panels.
void register_macos_file_access_commands(CommandRouter& router) {
  for (const char* name : {"macos_file_access_remember_drop", "macos_file_access_activate"}) {
    router.add({.name = name, .arm = Arm::kSync, .body = [](const Args& args) {
                  args.required<std::vector<std::string>>("paths");
                  return Json(nullptr);
                }});
  }
  router.add({.name = "macos_file_access_pick_save",
              .arm = Arm::kSync,
              .body = [](const Args& args) -> Json {
                args.optional<std::string>("defaultPath");
                args.optional<std::vector<std::string>>("extensions");
                throw CommandError{std::string(kMacFilePanelOnly)};
              }});
  router.add({.name = "macos_file_access_pick_open",
              .arm = Arm::kSync,
              .body = [](const Args& args) -> Json {
                args.required<bool>("multiple");
                args.required<bool>("directories");
                args.optional<std::string>("defaultPath");
                args.optional<std::vector<std::string>>("extensions");
                throw CommandError{std::string(kMacFilePanelOnly)};
              }});
}

}  // namespace

// Usage statistics. Switching off waits for the cross-process usage lock, so it runs on the
// blocking pool like the other usage file work rather than holding the thread of every page call.
void register_usage_commands(CommandRouter& router, const usage::UsageEnvironment& env) {
  router.add({.name = "usage_stats_settings", .arm = Arm::kSync, .body = [env](const Args&) {
                return usage::usage_stats_settings(env);
              }});
  router.add({.name = "usage_stats_set_enabled",
              .arm = Arm::kAsync,
              .body = [env](const Args& args) -> Json {
                usage::usage_stats_set_enabled(env, args.required<bool>("enabled"));
                return nullptr;
              }});
}

void register_usage_session_commands(CommandRouter& router, const usage::UsageEnvironment& env,
                                     usage::UsageSessionWork work) {
  router.add({.name = "usage_stats_begin", .arm = Arm::kAsync, .body = [env, work](const Args&) {
                return usage::answer_usage_begin(env, work);
              }});
  router.add(
      {.name = "usage_stats_checkpoint", .arm = Arm::kAsync, .body = [env, work](const Args& args) {
         return usage::answer_usage_checkpoint(env, work, args);
       }});
  router.add({.name = "usage_stats_retry", .arm = Arm::kAsync, .body = [env, work](const Args&) {
                return usage::answer_usage_retry(env, work);
              }});
}

// Updates. The download runs on the blocking pool; the install and the preparation are
// synchronous and only the main window may call them.
void register_update_commands(CommandRouter& router, std::shared_ptr<const UpdateEnvironment> env) {
  router.add({.name = "update_download", .arm = Arm::kAsync, .body = [env](const Args& args) {
                return answer_update_download(*env, args);
              }});
  router.add({.name = "update_install",
              .arm = Arm::kSync,
              .main_window_only_error = "Only the main window can install an update",
              .body = [env](const Args& args) { return answer_update_install(*env, args); }});
  router.add({.name = "stop_install_folder_processes",
              .arm = Arm::kSync,
              .main_window_only_error = "Only the main window can prepare an update",
              .body = [env](const Args&) {
                env->stop_install_folder_processes();
                return Json(nullptr);
              }});
  router.add({.name = "update_background_work_running",
              .arm = Arm::kSync,
              .body = [env](const Args&) -> Json { return update_background_work_running(*env); }});
}

void register_recording_status_command(CommandRouter& router,
                                       std::shared_ptr<const std::atomic<bool>> recording_active) {
  router.add(
      {.name = "recording_status",
       .arm = Arm::kSync,
       .body = [recording_active](const Args&) -> Json { return recording_active->load(); }});
}

void register_shell_commands(CommandRouter& router) {
  register_render_commands(router);
  register_macos_file_access_commands(router);
}

std::uint32_t available_logical_cores() {
  // The affinity mask can be wider than the fixed cpu_set_t on large machines: grow it until the
  // kernel accepts it.
  for (int cpus = CPU_SETSIZE; cpus <= (1 << 20); cpus *= 2) {
    const std::unique_ptr<cpu_set_t, CpuSetFree> set(CPU_ALLOC(cpus));
    if (!set) return 0;
    const std::size_t size = CPU_ALLOC_SIZE(cpus);
    CPU_ZERO_S(size, set.get());
    if (sched_getaffinity(0, size, set.get()) == 0) {
      return static_cast<std::uint32_t>(CPU_COUNT_S(size, set.get()));
    }
    if (errno != EINVAL) return 0;
  }
  return 0;
}

}  // namespace lq
