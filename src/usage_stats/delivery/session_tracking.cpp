#include "usage_stats/delivery/session_tracking.h"

#include <algorithm>

#include "usage_stats/delivery/close_session.h"
#include "usage_stats/usage_lock.h"

namespace lq::usage {
namespace {

bool is_idle(const Active& session, std::uint64_t now) {
  const std::uint64_t limit = now > kIdleLimitMs ? now - kIdleLimitMs : 0;
  return session.updated_at < limit;
}

}  // namespace

void begin_usage_session(const UsageEnvironment& env) {
  const auto outbox = usage_outbox_path(env);
  with_usage_lock(outbox, [&] {
    if (!usage_stats_enabled(env)) return;
    Outbox store = read_session_store(outbox);
    const std::uint64_t now = usage_now_ms();
    for (Active& session : store.sessions) {
      if (is_idle(session, now)) close_usage_session(session, store.pending, true);
    }
    write_session_store(outbox, store);
  });
}

void track_active_session(Outbox& store, std::string id, std::uint64_t updated_at,
                          double elapsed_seconds, std::vector<SavedBucket> buckets, bool finished,
                          std::uint64_t now) {
  for (Active& session : store.sessions) {
    if (session.id != id && is_idle(session, now)) {
      close_usage_session(session, store.pending, true);
    }
  }
  auto current = std::find_if(store.sessions.begin(), store.sessions.end(),
                              [&](const Active& session) { return session.id == id; });
  if (current == store.sessions.end()) {
    store.sessions.push_back({.id = std::move(id)});
    current = std::prev(store.sessions.end());
  }
  current->updated_at = updated_at;
  current->elapsed_seconds = elapsed_seconds;
  current->buckets = std::move(buckets);
  if (finished) close_usage_session(*current, store.pending, false);
}

}  // namespace lq::usage
