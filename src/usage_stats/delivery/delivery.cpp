#include "usage_stats/delivery/delivery.h"

#include <algorithm>
#include <atomic>
#include <mutex>

#include "net/http_client.h"
#include "usage_stats/delivery/session_store.h"
#include "usage_stats/usage_error.h"
#include "usage_stats/usage_lock.h"

namespace lq::usage {
namespace {

std::mutex& delivery_mutex() {
  static std::mutex mutex;
  return mutex;
}

std::atomic<bool>& delivery_broken() {
  static std::atomic<bool> broken{false};
  return broken;
}

void deliver_passes(const UsageEnvironment& env, const std::function<bool()>& stopping,
                    const std::optional<std::filesystem::path>& ca) {
  std::optional<HttpClient> client;
  try {
    client.emplace(HttpClientSettings{
        .timeout = std::chrono::seconds(10), .ca_file = ca, .cancelled = stopping});
  } catch (const HttpError& error) {
    throw UsageError(error.what());
  }
  const auto outbox = usage_outbox_path(env);
  for (std::size_t pass = 0; pass < kUploadsPerDelivery; ++pass) {
    if (!usage_stats_enabled(env)) return;
    if (stopping()) return;
    const auto upload = with_usage_lock(outbox, [&]() -> std::optional<Pending> {
      Outbox store = read_session_store(outbox);
      prune_session_store(store, usage_now_ms());  // expired uploads are never sent
      if (store.pending.empty()) return std::nullopt;
      return std::move(store.pending.front());
    });
    if (!upload) return;
    const auto endpoint = usage_stats_endpoint(env.arguments);
    if (!endpoint) throw UsageError("Usage collection suppressed");
    long status = 0;
    try {
      status = client->post(*endpoint, "application/json", upload->payload.dump());
    } catch (const HttpError&) {
      throw UsageError("Usage upload deferred");
    }
    if (status != 204) throw UsageError("Usage upload not acknowledged");
    const bool switched_off = with_usage_lock(outbox, [&] {
      if (!usage_stats_enabled(env)) return true;
      Outbox store = read_session_store(outbox);
      std::erase_if(store.pending, [&](const Pending& entry) { return entry.id == upload->id; });
      write_session_store(outbox, store);
      return false;
    });
    if (switched_off) return;
  }
}

}  // namespace

void deliver_usage_uploads(const UsageEnvironment& env, std::function<bool()> stopping,
                           const std::optional<std::filesystem::path>& ca_file) {
  const std::unique_lock held(delivery_mutex(), std::try_to_lock);
  if (!held.owns_lock() || delivery_broken()) return;
  try {
    deliver_passes(env, stopping, ca_file);
  } catch (const UsageError&) {
    throw;
  } catch (...) {
    delivery_broken() = true;  // a fault, not an orderly failure: no later delivery runs
    throw;
  }
}

}  // namespace lq::usage
