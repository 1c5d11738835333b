#include "usage_stats/delivery/close_session.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <regex>
#include <string>
#include <vector>

#include "usage_stats/delivery/upload_body.h"
#include "usage_test_support.h"

namespace lq::usage {
namespace {

const Json kContext = {{"locale", "en-us"}, {"plan", "free"}};
const Json kInstallation = {{"id", std::string(32, 'f')}, {"origin", "new"}};

Json event(const std::string& name, Json count, Json value = nullptr) {
  Json out = {{"name", name}, {"item", nullptr}, {"detail", nullptr}};
  if (!count.is_null()) out["count"] = std::move(count);
  if (!value.is_null()) out["value"] = std::move(value);
  return out;
}

SavedBucket saved_bucket(std::uint64_t at, Json events, Json context = kContext) {
  return {at,
          {{"context", std::move(context)},
           {"events", std::move(events)},
           {"installation", kInstallation}}};
}

Active session(std::vector<SavedBucket> buckets, double elapsed = 90) {
  return {.id = std::string(32, 'a'),
          .updated_at = 5'000,
          .elapsed_seconds = elapsed,
          .buckets = std::move(buckets)};
}

std::vector<std::size_t> run_sizes(const std::vector<Pending>& pending) {
  std::vector<std::size_t> out;
  for (const auto& p : pending) out.push_back(p.payload["events"].size());
  return out;
}

TEST(UsageUploadBody, CutsEventsIntoRunsOf200WithFreshIds) {
  std::vector<Pending> pending = {{"earlier", 1, nullptr}};
  std::vector<Json> events;
  for (int i = 0; i < 450; ++i) events.push_back({{"name", "e"}, {"count", i}});
  build_upload_body(pending, 1'234, kContext, events, kInstallation);
  ASSERT_EQ(run_sizes({pending.begin() + 1, pending.end()}),
            (std::vector<std::size_t>{200, 200, 50}));
  EXPECT_EQ(pending[0].id, "earlier");
  EXPECT_EQ(pending[2].payload["events"][0]["count"], 200);  // runs keep the events' order
  const std::regex v4("[0-9a-f]{12}4[0-9a-f]{3}[89ab][0-9a-f]{15}");
  for (std::size_t i = 1; i < pending.size(); ++i) {
    EXPECT_TRUE(std::regex_match(pending[i].id, v4)) << pending[i].id;
    EXPECT_EQ(pending[i].payload["id"], pending[i].id);
    EXPECT_EQ(pending[i].recorded_at_ms, 1'234u);
  }
  EXPECT_NE(pending[1].id, pending[2].id);
  const std::string text = pending[3].payload.dump();
  EXPECT_TRUE(text.starts_with(R"({"context":{"locale":"en-us","plan":"free"},"events":[)"))
      << text;
  EXPECT_NE(text.find(R"(],"id":")"), std::string::npos);
  EXPECT_TRUE(text.ends_with(R"(","installation":{"id":")" + std::string(32, 'f') +
                             R"(","origin":"new"},"recordedAtMs":1234})"))
      << text;

  std::vector<Pending> none;
  build_upload_body(none, 1, kContext, {}, kInstallation);
  EXPECT_TRUE(none.empty());
  build_upload_body(none, 1, nullptr, std::vector<Json>{event("a", 1)}, nullptr);
  ASSERT_EQ(none.size(), 1u);
  EXPECT_TRUE(none[0].payload.contains("context"));
  EXPECT_TRUE(none[0].payload["context"].is_null());
  EXPECT_FALSE(none[0].payload.contains("installation"));
}

TEST(CloseUsageSession, QueuesOnlyTheIncreases) {
  Active s = session({saved_bucket(1'000, {event("export", 3, 12.5)})});
  std::vector<Pending> pending;
  close_usage_session(s, pending, false);
  ASSERT_EQ(pending.size(), 1u);
  EXPECT_EQ(pending[0].payload["events"][0]["count"], 3);
  EXPECT_EQ(pending[0].payload["events"][0]["value"], 12.5);
  EXPECT_EQ(pending[0].payload["recordedAtMs"], 1'000);
  EXPECT_TRUE(s.ended);
  const std::string key = R"([1000,{"locale":"en-us","plan":"free"},"export",null,null])";
  EXPECT_EQ(s.queued.at(key), (Queued{3, 12.5}));

  s.buckets = {saved_bucket(1'000, {event("export", 5, 20)})};
  close_usage_session(s, pending, false);
  ASSERT_EQ(pending.size(), 2u);
  EXPECT_EQ(pending[1].payload["events"][0]["count"], 2);
  EXPECT_EQ(pending[1].payload["events"][0]["value"], 7.5);
  EXPECT_EQ(s.queued.at(key), (Queued{5, 20}));

  // The same buckets again: nothing new, and no end event for a session already ended.
  close_usage_session(s, pending, true);
  EXPECT_EQ(pending.size(), 2u);

  // A count that fell queues nothing and keeps the entry.
  s.buckets = {saved_bucket(1'000, {event("export", 4, 30)})};
  close_usage_session(s, pending, false);
  EXPECT_EQ(pending.size(), 2u);
  EXPECT_EQ(s.queued.at(key), (Queued{5, 20}));
}

TEST(CloseUsageSession, ReadsCountsAndValuesLeniently) {
  const struct {
    Json count;
    Json value;
    Json sent_count;
    Json sent_value;
  } cases[] = {
      {nullptr, nullptr, 1, "absent"},
      {2.5, nullptr, 1, "absent"},
      {-1, nullptr, 1, "absent"},
      {"7", nullptr, 1, "absent"},
      {4, 5, 4, 5.0},
      {4, -2.5, 4, -2.5},
  };
  for (const auto& c : cases) {
    Json e = {{"name", "a"}};
    if (!c.count.is_null()) e["count"] = c.count;
    if (!c.value.is_null()) e["value"] = c.value;
    Active s = session({saved_bucket(1'000, {e})});
    std::vector<Pending> pending;
    close_usage_session(s, pending, false);
    ASSERT_EQ(pending.size(), 1u) << e.dump();
    const Json& sent = pending[0].payload["events"][0];
    EXPECT_EQ(sent["count"], c.sent_count) << e.dump();
    EXPECT_EQ(sent.contains("value") ? sent["value"] : Json("absent"), c.sent_value) << e.dump();
    EXPECT_FALSE(sent.contains("item"));  // members the record lacks stay absent
  }
  // An integer value is sent as a float.
  Active s = session({saved_bucket(1'000, {event("a", 1, 5)})});
  std::vector<Pending> pending;
  close_usage_session(s, pending, false);
  EXPECT_NE(pending[0].payload.dump().find(R"("value":5.0)"), std::string::npos);
  // Count 0 queues nothing but leaves an entry.
  Active zero = session({saved_bucket(1'000, {event("a", 0)})});
  pending.clear();
  close_usage_session(zero, pending, false);
  EXPECT_TRUE(pending.empty());
  EXPECT_EQ(zero.queued.size(), 1u);
}

TEST(CloseUsageSession, BucketsAndContextsMakeSeparateCounters) {
  std::vector<Json> many;
  for (int i = 0; i < 450; ++i) many.push_back(event("e" + std::to_string(i), 1));
  Active s = session({saved_bucket(1'000, many),
                      saved_bucket(2'000, {event("e0", 1)}),
                      {3'000, "not an object"},
                      {4'000, {{"events", "not a list"}}}});
  std::vector<Pending> pending;
  close_usage_session(s, pending, false);
  EXPECT_EQ(run_sizes(pending), (std::vector<std::size_t>{200, 200, 50, 1}));
  EXPECT_EQ(pending[3].payload["recordedAtMs"], 2'000);
  EXPECT_EQ(s.queued.size(), 451u);
  // Another context under the same time and name counts anew.
  s.buckets = {saved_bucket(2'000, {event("e0", 1)}, {{"locale", "de"}})};
  close_usage_session(s, pending, false);
  EXPECT_EQ(pending.size(), 5u);
}

TEST(CloseUsageSession, AnInterruptedSessionGetsOneEndEvent) {
  constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    double seconds;
    const char* length;
  } cases[] = {{0, "0-0m"},      {59.99, "0-0m"}, {60, "1-4m"},     {299, "1-4m"},
               {300, "5-14m"},   {900, "15-29m"}, {1800, "30-59m"}, {7'199, "60-119m"},
               {7'200, "120m+"}, {-5, "0-0m"},    {kNan, "0-0m"}};
  for (const auto& c : cases) EXPECT_EQ(session_length_class(c.seconds), c.length) << c.seconds;

  Active s =
      session({saved_bucket(1'000, {event("a", 1)}), {2'000, {{"context", {{"plan", "x"}}}}}}, 400);
  std::vector<Pending> pending;
  close_usage_session(s, pending, true);
  ASSERT_EQ(pending.size(), 2u);
  const Json& end = pending[1].payload;
  EXPECT_EQ(
      end["events"],
      Json::parse(R"([{"count":1,"detail":"5-14m","item":"interrupted","name":"session_end"}])"));
  EXPECT_EQ(end["recordedAtMs"], 5'000);             // the session's updatedAt
  EXPECT_EQ(end["context"], Json({{"plan", "x"}}));  // the last bucket's, though it has no events
  EXPECT_FALSE(end.contains("installation"));
  close_usage_session(s, pending, true);
  EXPECT_EQ(pending.size(), 2u);

  Active empty = session({});
  close_usage_session(empty, pending, true);
  EXPECT_EQ(pending.size(), 2u);
  EXPECT_TRUE(empty.ended);
}

}  // namespace
}  // namespace lq::usage
