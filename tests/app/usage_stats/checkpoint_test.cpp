#include "usage_stats/checkpoint.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "usage_stats/delivery/session_store.h"
#include "usage_stats/usage_error.h"
#include "usage_test_support.h"

namespace lq::usage {
namespace {

const std::string kSnapshotId = "0123456789abcdef0123456789ABCDEF";

Bucket bucket(std::uint64_t at, std::size_t events) {
  Bucket b{.recorded_at = at, .context = {"Pro", "2026-01", "3", "en-US"}};
  for (std::size_t i = 0; i < events; ++i) b.events.push_back({.name = "e" + std::to_string(i)});
  return b;
}

Snapshot snapshot(std::vector<Bucket> buckets, std::uint64_t started = 10'000,
                  std::uint64_t updated = 20'000) {
  return {.id = kSnapshotId,
          .started_at = started,
          .updated_at = updated,
          .elapsed_seconds = 42,
          .buckets = std::move(buckets)};
}

class UsageCheckpointTest : public test::UsageTest {
 protected:
  std::string refusal(Snapshot s) {
    try {
      record_checkpoint(env_, std::move(s), false);
    } catch (const UsageError& error) {
      return error.what();
    }
    return "accepted";
  }
  Outbox store() const { return read_session_store(file("usage-outbox.json")); }
};

TEST_F(UsageCheckpointTest, RefusesSnapshotsOutsideTheirBounds) {
  constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
  const std::uint64_t now = usage_now_ms();
  const auto with = [](auto change) {
    Snapshot s = snapshot({bucket(10'000, 1)});
    change(s);
    return s;
  };
  const struct {
    const char* label;
    Snapshot snapshot;
    const char* expected;
  } cases[] = {
      {"31 digits", with([](Snapshot& s) { s.id.pop_back(); }), "Invalid usage checkpoint"},
      {"33 digits", with([](Snapshot& s) { s.id += "0"; }), "Invalid usage checkpoint"},
      {"a g", with([](Snapshot& s) { s.id[0] = 'g'; }), "Invalid usage checkpoint"},
      {"a hyphen", with([](Snapshot& s) { s.id[8] = '-'; }), "Invalid usage checkpoint"},
      {"started after updated", with([](Snapshot& s) { s.started_at = 20'001; }),
       "Invalid usage checkpoint"},
      {"started at updated", with([](Snapshot& s) { s.started_at = 20'000; }), "accepted"},
      {"updated too far ahead", with([now](Snapshot& s) { s.updated_at = now + 60'000 + 5'000; }),
       "Invalid usage checkpoint"},
      {"updated a minute ahead", with([now](Snapshot& s) { s.updated_at = now + 60'000; }),
       "accepted"},
      {"negative length", with([](Snapshot& s) { s.elapsed_seconds = -0.001; }),
       "Invalid usage checkpoint"},
      {"negative zero", with([](Snapshot& s) { s.elapsed_seconds = -0.0; }), "accepted"},
      {"NaN length", with([kNan](Snapshot& s) { s.elapsed_seconds = kNan; }),
       "Invalid usage checkpoint"},
      {"4096 events", with([](Snapshot& s) { s.buckets = {bucket(10'000, 4'096)}; }), "accepted"},
      {"4097 events, some outside the window", with([](Snapshot& s) {
         s.buckets = {bucket(10'000, 4'000), bucket(1, 97)};
       }),
       "Invalid usage checkpoint"},
  };
  for (const auto& c : cases) {
    std::filesystem::remove(file("usage-outbox.json"));
    EXPECT_EQ(refusal(c.snapshot), c.expected) << c.label;
    EXPECT_EQ(exists("usage-outbox.json"), std::string(c.expected) == "accepted") << c.label;
  }
}

TEST_F(UsageCheckpointTest, KeepsTheBucketsOfItsWindowAsPayloadsOfAtMost200Events) {
  Snapshot s = snapshot({bucket(8'999, 1), bucket(9'000, 450), bucket(10'000, 0), bucket(20'000, 1),
                         bucket(20'001, 1)});
  s.buckets[3].events = {{.name = "bad name"}};
  record_checkpoint(env_, s, false);
  const Outbox stored = store();
  ASSERT_EQ(stored.sessions.size(), 1u);
  const Active& session = stored.sessions[0];
  EXPECT_EQ(session.id, kSnapshotId);  // capitals kept
  EXPECT_EQ(session.updated_at, 20'000u);
  EXPECT_EQ(session.elapsed_seconds, 42);
  EXPECT_FALSE(session.ended);
  EXPECT_TRUE(stored.pending.empty());
  std::vector<std::pair<std::uint64_t, std::size_t>> shape;
  for (const auto& b : session.buckets)
    shape.emplace_back(b.recorded_at_ms, b.payload["events"].size());
  EXPECT_EQ(shape, (std::vector<std::pair<std::uint64_t, std::size_t>>{
                       {9'000, 200}, {9'000, 200}, {9'000, 50}, {20'000, 0}}));
  EXPECT_EQ(session.buckets[2].payload["events"][49]["name"], "e449");

  const Json& payload = session.buckets[0].payload;
  const Json installation = Json::parse(read(file("usage-installation.json")));
  EXPECT_EQ(installation["firstOpenedAtMs"], 10'000);  // no first launch stored: startedAt
  EXPECT_EQ(installation["origin"], "existing");
  EXPECT_EQ(installation["firstVersion"], "unknown");
  EXPECT_EQ(payload["installation"], installation);
  const Json& context = payload["context"];
  EXPECT_EQ(context["plan"], "pro");
  EXPECT_EQ(context["installMonth"], "2026-01");
  EXPECT_EQ(context["daysSinceInstall"], "3");
  EXPECT_EQ(context["locale"], "en-us");
  EXPECT_EQ(context["channel"], "exe");
  EXPECT_EQ(context["os"], "linux");
  EXPECT_EQ(context["version"], "1.9.0");
  const auto system = platform::os_facts();
  EXPECT_EQ(context["arch"], *system.architecture);
  EXPECT_EQ(context["osBuild"], *system.kernel_release);
  const std::string text = payload.dump();
  EXPECT_TRUE(text.starts_with(R"({"context":{"arch":)")) << text;
  EXPECT_NE(text.find(R"("osRelease":)"), std::string::npos);
  EXPECT_NE(text.find(R"(},"events":[)"), std::string::npos);
  EXPECT_NE(text.find(R"(],"installation":{"firstOpenedAtMs":)"), std::string::npos);
}

TEST_F(UsageCheckpointTest, RefusedContextLabelsBecomeNull) {
  const platform::OsFacts system{
      .architecture = "x86_64", .kernel_release = "6.1.0-18-amd64", .release = "12"};
  const Json context = payload_context({"", "2026 01", "3", "EN-us"}, system, "2.0.1");
  EXPECT_EQ(context.dump(),
            R"({"arch":"x86_64","channel":"exe","daysSinceInstall":"3","installMonth":null,)"
            R"("locale":"en-us","os":"linux","osBuild":"6.1.0-18-amd64","osRelease":"12",)"
            R"("plan":null,"version":"2.0.1"})");
  EXPECT_EQ(payload_context({}, {}, "1")["osBuild"], nullptr);
}

TEST_F(UsageCheckpointTest, TheLastCheckpointClosesTheSessionIntoUploads) {
  // Recent times: the store drops uploads older than 30 days.
  const std::uint64_t now = usage_now_ms();
  Snapshot s = snapshot({bucket(now - 5'000, 2)}, now - 10'000, now);
  record_checkpoint(env_, s, false);
  EXPECT_TRUE(store().pending.empty());
  s.buckets[0].events[0].count = 3;
  record_checkpoint(env_, s, true);
  const Outbox closed = store();
  ASSERT_EQ(closed.pending.size(), 1u);
  EXPECT_TRUE(closed.sessions[0].ended);
  EXPECT_EQ(closed.pending[0].payload["events"][0]["count"], 3);
  EXPECT_EQ(closed.pending[0].payload["events"].size(), 2u);
}

TEST_F(UsageCheckpointTest, UsesTheStoredFirstLaunchForANewInstallation) {
  const auto settings = open_usage_settings(env_);
  settings->set("firstLaunchMs", 777);
  settings->set("installationOrigin", "new");
  settings->set("installationFirstVersion", "1.8.0");
  record_checkpoint(env_, snapshot({}), false);
  const Json installation = Json::parse(read(file("usage-installation.json")));
  EXPECT_EQ(installation["firstOpenedAtMs"], 777);
  EXPECT_EQ(installation["origin"], "new");
  EXPECT_EQ(installation["firstVersion"], "1.8.0");
  EXPECT_EQ(store().sessions.size(), 1u);  // no buckets still keeps the session
  settings->set("installationOrigin", "New");
  std::filesystem::remove(file("usage-installation.json"));
  EXPECT_EQ(refusal(snapshot({})), "Invalid usage installation origin");
}

TEST_F(UsageCheckpointTest, DoesNothingOnceSwitchedOff) {
  open_usage_settings(env_)->set("enabled", false);
  Snapshot invalid = snapshot({bucket(10'000, 1)});
  invalid.id = "x";
  EXPECT_EQ(refusal(invalid), "accepted");
  EXPECT_FALSE(exists("usage-outbox.json"));
  EXPECT_FALSE(exists("usage-installation.json"));
}

}  // namespace
}  // namespace lq::usage
