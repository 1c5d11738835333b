#include "usage_stats/delivery/session_tracking.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "usage_test_support.h"

namespace lq::usage {
namespace {

SavedBucket bucket_with(const std::string& name, std::uint64_t count, std::uint64_t at = 1'000) {
  return {at, {{"context", nullptr}, {"events", {{{"name", name}, {"count", count}}}}}};
}

// Its bucket is recorded at its update time, so that uploads made of it are recent when it is.
Active stored(const std::string& id, std::uint64_t updated_at, bool ended = false) {
  return {.id = id,
          .updated_at = updated_at,
          .buckets = {bucket_with(id, 1, updated_at)},
          .ended = ended};
}

std::vector<std::string> uploaded_names(const Outbox& store) {
  std::vector<std::string> out;
  for (const auto& p : store.pending) {
    for (const auto& e : p.payload["events"]) out.push_back(e["name"]);
  }
  return out;
}

TEST(TrackActiveSession, ClosesOtherIdleSessionsBeforeItsOwn) {
  constexpr std::uint64_t kNow = 1'000'000;
  Outbox store;
  store.sessions = {stored("edge", 400'000), stored("idle", 399'999), stored("mine", 1),
                    stored("later", 2'000'000), stored("done", 1, true)};
  track_active_session(store, "mine", 999'000, 12, {bucket_with("mine", 4)}, true, kNow);
  // "idle" gets its count and its end event; "done", ended already, is handed over too but gets no
  // second end event; "mine" (however old its stored time) is closed as finished, after the others.
  EXPECT_EQ(uploaded_names(store),
            (std::vector<std::string>{"idle", "session_end", "done", "mine"}));
  EXPECT_FALSE(store.sessions[0].ended);
  EXPECT_TRUE(store.sessions[1].ended);
  EXPECT_EQ(store.sessions[2].updated_at, 999'000u);
  EXPECT_EQ(store.sessions[2].elapsed_seconds, 12);
  EXPECT_TRUE(store.sessions[2].ended);
  EXPECT_FALSE(store.sessions[3].ended);
  EXPECT_EQ(store.pending.back().payload["events"][0]["count"], 4);
}

TEST(TrackActiveSession, CreatesReplacesAndTellsIdsApartByCase) {
  Outbox store;
  track_active_session(store, "abc", 10, 1, {bucket_with("a", 1)}, false, 100);
  track_active_session(store, "ABC", 20, 2, {}, false, 100);
  ASSERT_EQ(store.sessions.size(), 2u);
  track_active_session(store, "abc", 5, 3, {}, false, 100);  // an earlier time still overwrites
  EXPECT_EQ(store.sessions[0].updated_at, 5u);
  EXPECT_TRUE(store.sessions[0].buckets.empty());
  EXPECT_FALSE(store.sessions[0].ended);
  EXPECT_TRUE(store.pending.empty());
  // A clock below the idle limit finds nothing idle.
  store.sessions.push_back(stored("old", 0));
  track_active_session(store, "abc", 5, 3, {}, false, 599'999);
  EXPECT_TRUE(store.pending.empty());
}

class BeginUsageSessionTest : public test::UsageTest {};

TEST_F(BeginUsageSessionTest, ClosesIdleSessionsAndWritesTheStore) {
  const auto outbox = data() / "usage-outbox.json";
  const std::uint64_t now = usage_now_ms();
  Outbox store;
  store.sessions = {stored("stale", now - 3'600'000), stored("fresh", now)};
  write_session_store(outbox, store);
  begin_usage_session(env_);
  const Outbox after = read_session_store(outbox);
  EXPECT_EQ(uploaded_names(after), (std::vector<std::string>{"stale", "session_end"}));
  EXPECT_TRUE(after.sessions[0].ended);
  EXPECT_FALSE(after.sessions[1].ended);
  // Again: the stale session is handed over once more and queues nothing new.
  begin_usage_session(env_);
  EXPECT_EQ(read_session_store(outbox).pending.size(), 2u);
}

TEST_F(BeginUsageSessionTest, WritesAnEmptyStoreAndLeavesFilesAloneWhenOff) {
  begin_usage_session(env_);
  EXPECT_EQ(read(file("usage-outbox.json")), R"({"sessions":[],"pending":[]})");
  std::filesystem::remove(file("usage-outbox.json"));
  open_usage_settings(env_)->set("enabled", false);
  begin_usage_session(env_);
  EXPECT_FALSE(exists("usage-outbox.json"));
}

}  // namespace
}  // namespace lq::usage
