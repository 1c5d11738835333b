#include "usage_stats/enabling.h"

#include <cerrno>
#include <system_error>

#include "os_error.h"
#include "usage_stats/usage_error.h"
#include "usage_stats/usage_lock.h"

namespace lq::usage {

void usage_stats_set_enabled(const UsageEnvironment& env, bool enabled) {
  const auto settings = open_usage_settings(env);
  settings->set("enabled", enabled);
  if (!enabled) {
    settings->erase("dailyId");
    settings->erase("dailyIdDay");
  }
  try {
    settings->save();
  } catch (const StoreError& error) {
    throw UsageError(error.what());
  }
  if (enabled) return;
  const auto outbox = usage_outbox_path(env);
  with_usage_lock(outbox, [&] {
    std::error_code ec;
    std::filesystem::remove(outbox, ec);  // a missing outbox counts as deleted
    if (ec) throw UsageError(os_error_text(ec.value()));
  });
}

}  // namespace lq::usage
