#include "commands/usage_commands.h"

#include <exception>
#include <string>

#include "usage_stats/usage_error.h"

namespace lq::usage {

namespace {

// Runs a session command's work: its own errors pass unchanged; a fault is named with its task.
template <typename Work>
void run_task(const char* command, Work&& work) {
  try {
    work();
  } catch (const UsageError&) {
    throw;
  } catch (const std::exception& fault) {
    throw UsageError(std::string("task ") + command + " failed: " + fault.what());
  }
}

}  // namespace

Json answer_usage_begin(const UsageEnvironment& env, const UsageSessionWork& work) {
  if (!usage_stats_enabled(env)) return false;
  run_task("usage_stats_begin", [&] { work.begin(env); });
  return true;
}

Json answer_usage_checkpoint(const UsageEnvironment& env, const UsageSessionWork& work,
                             const Args& args) {
  const auto raw = args.required<Json>("snapshot");
  Snapshot snapshot;
  try {
    snapshot = read_snapshot(raw);
  } catch (const UsageError& error) {
    args.invalid("snapshot", error.what());
  }
  const bool finished = args.required<bool>("finished");
  if (!usage_stats_enabled(env)) return nullptr;
  run_task("usage_stats_checkpoint", [&] { work.checkpoint(env, std::move(snapshot), finished); });
  return nullptr;
}

Json answer_usage_retry(const UsageEnvironment& env, const UsageSessionWork& work) {
  if (usage_stats_enabled(env)) run_task("usage_stats_retry", [&] { work.retry(env); });
  return nullptr;
}

}  // namespace lq::usage
