#include "usage_stats/checkpoint.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "usage_stats/delivery/session_store.h"
#include "usage_stats/delivery/session_tracking.h"
#include "usage_stats/event_records.h"
#include "usage_stats/installation.h"
#include "usage_stats/settings.h"
#include "usage_stats/usage_error.h"
#include "usage_stats/usage_lock.h"

namespace lq::usage {
namespace {

using Json = nlohmann::json;

// The statistics name the application's distribution channel; this build ships one program file.
constexpr const char* kChannel = "exe";
constexpr const char* kOsName = "linux";

Json label_or_null(const std::optional<std::string>& text) {
  if (!text) return nullptr;
  auto label = usage_stats_label(*text);
  return label ? Json(std::move(*label)) : Json(nullptr);
}

bool is_hex_id(const std::string& id) {
  return id.size() == 32 && std::all_of(id.begin(), id.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
         });
}

bool acceptable(const Snapshot& snapshot, std::uint64_t now) {
  std::size_t events = 0;
  for (const Bucket& bucket : snapshot.buckets) events += bucket.events.size();
  return is_hex_id(snapshot.id) && snapshot.started_at <= snapshot.updated_at &&
         snapshot.updated_at <= now + kClockSlackMs && std::isfinite(snapshot.elapsed_seconds) &&
         snapshot.elapsed_seconds >= 0 && events <= kCheckpointEventLimit;
}

std::vector<SavedBucket> saved_buckets(const Snapshot& snapshot, const Json& installation,
                                       const std::string& version) {
  const platform::OsFacts system = platform::os_facts();
  const std::uint64_t lower = snapshot.started_at >= 1'000 ? snapshot.started_at - 1'000 : 0;
  std::vector<SavedBucket> saved;
  for (const Bucket& bucket : snapshot.buckets) {
    if (bucket.recorded_at < lower || bucket.recorded_at > snapshot.updated_at) continue;
    const Json context = payload_context(bucket.context, system, version);
    std::span<const Event> events = bucket.events;
    while (!events.empty()) {
      const auto run = events.first(std::min(events.size(), kEventsPerRun));
      events = events.subspan(run.size());
      Json records = Json::array();
      UploadEventWalk walk(run, kEventsPerRun);
      while (auto record = walk.next()) records.push_back(std::move(*record));
      saved.push_back(
          {bucket.recorded_at,
           {{"context", context}, {"events", std::move(records)}, {"installation", installation}}});
    }
  }
  return saved;
}

}  // namespace

Json payload_context(const Context& context, const platform::OsFacts& system,
                     const std::string& version) {
  return {{"arch", label_or_null(system.architecture)},
          {"channel", kChannel},
          {"daysSinceInstall", label_or_null(context.days_since_install)},
          {"installMonth", label_or_null(context.install_month)},
          {"locale", label_or_null(context.locale)},
          {"os", kOsName},
          {"osBuild", label_or_null(system.kernel_release)},
          {"osRelease", label_or_null(system.release)},
          {"plan", label_or_null(context.plan)},
          {"version", version}};
}

void record_checkpoint(const UsageEnvironment& env, Snapshot snapshot, bool finished) {
  const auto outbox = usage_outbox_path(env);
  with_usage_lock(outbox, [&] {
    if (!usage_stats_enabled(env)) return;
    const std::uint64_t now = usage_now_ms();
    if (!acceptable(snapshot, now)) throw UsageError("Invalid usage checkpoint");
    const FirstLaunchRecord first_launch = read_first_launch(*open_usage_settings(env));
    const Installation installation =
        load_installation(outbox.parent_path() / kInstallationFile,
                          first_launch.first_launch_ms.value_or(snapshot.started_at),
                          first_launch.origin, first_launch.first_version);
    auto buckets = saved_buckets(snapshot, installation_to_value(installation), env.version);
    Outbox store = read_session_store(outbox);
    track_active_session(store, std::move(snapshot.id), snapshot.updated_at,
                         snapshot.elapsed_seconds, std::move(buckets), finished, now);
    write_session_store(outbox, store);
  });
}

}  // namespace lq::usage
