// The usage checkpoint of the largest snapshot the core accepts (4,096 events in 21 buckets, as a
// long session of many days sends it every 30 seconds), against the baseline of only writing the
// same snapshot's JSON text to a file atomically. A checkpoint also reads and rewrites the store
// and builds every payload, so a small multiple of the baseline is expected.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

#include "platform/atomic_write.h"
#include "temp_dir.h"
#include "usage_stats/checkpoint.h"
#include "usage_stats/switches.h"

namespace {

using lq::usage::Snapshot;

Snapshot largest_snapshot() {
  const std::uint64_t now = lq::usage::usage_now_ms();
  Snapshot snapshot{.id = std::string(32, 'b'),
                    .started_at = now - 3'600'000,
                    .updated_at = now,
                    .elapsed_seconds = 3'600};
  for (int b = 0; b < 21; ++b) {
    lq::usage::Bucket bucket{.recorded_at = now - 1'000,
                             .context = {"free", "2026-12", std::to_string(b), "en-US"}};
    for (int e = 0; e < (b < 20 ? 195 : 196); ++e) {
      bucket.events.push_back(
          {.name = "event_" + std::to_string(e), .item = "panel", .value = 1.5, .count = 3});
    }
    snapshot.buckets.push_back(std::move(bucket));
  }
  return snapshot;
}

nlohmann::json snapshot_json(const Snapshot& snapshot) {
  nlohmann::json buckets = nlohmann::json::array();
  for (const auto& bucket : snapshot.buckets) {
    nlohmann::json events = nlohmann::json::array();
    for (const auto& event : bucket.events) {
      events.push_back({{"name", event.name},
                        {"item", *event.item},
                        {"value", *event.value},
                        {"count", *event.count}});
    }
    buckets.push_back({{"recordedAt", bucket.recorded_at},
                       {"context", {{"locale", bucket.context.locale}}},
                       {"events", std::move(events)}});
  }
  return {{"id", snapshot.id}, {"buckets", std::move(buckets)}};
}

void BM_UsageCheckpoint(benchmark::State& state) {
  lq::test::TempDir data("lq-bench-usage-");
  const lq::usage::UsageEnvironment env{
      .stores = std::make_shared<lq::KvStores>(data.path(), [](const lq::StoreChange&) {}),
      .data_dir = [folder = data.path()] { return folder; },
      .arguments = {},
      .version = "1.9.0"};
  const Snapshot snapshot = largest_snapshot();
  for (auto _ : state) lq::usage::record_checkpoint(env, snapshot, false);
}
BENCHMARK(BM_UsageCheckpoint)->Unit(benchmark::kMillisecond);

void BM_BaselineWriteSnapshotText(benchmark::State& state) {
  lq::test::TempDir data("lq-bench-usage-");
  const Snapshot snapshot = largest_snapshot();
  for (auto _ : state) {
    lq::write_file_atomically(data.path() / "snapshot.json", snapshot_json(snapshot).dump(),
                              lq::TemporaryFile::unique_name);
  }
}
BENCHMARK(BM_BaselineWriteSnapshotText)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
