#include "lib/command_table.h"

#include <sched.h>

#include <cerrno>
#include <memory>

#include "usage_stats/settings.h"

namespace lq {
namespace {

struct CpuSetFree {
  void operator()(cpu_set_t* set) const { CPU_FREE(set); }
};

// Preview, rendering and export.
void register_render_commands(CommandRouter& router) {
  router.add({.name = "render_logical_cores", .arm = Arm::kSync, .body = [](const Args&) -> Json {
                return available_logical_cores();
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

void register_shell_commands(CommandRouter& router) {
  register_render_commands(router);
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
