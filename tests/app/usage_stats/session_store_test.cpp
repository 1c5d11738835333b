#include "usage_stats/delivery/session_store.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "usage_stats/switches.h"
#include "usage_stats/usage_error.h"
#include "usage_test_support.h"

namespace lq::usage {
namespace {

constexpr std::uint64_t kNow = 3'000'000'000;

Active session(std::string id, std::uint64_t updated_at, bool ended = false) {
  return Active{.id = std::move(id), .updated_at = updated_at, .ended = ended};
}

Pending upload(std::string id, std::uint64_t recorded_at_ms) {
  return Pending{.id = std::move(id), .recorded_at_ms = recorded_at_ms, .payload = nullptr};
}

std::vector<std::string> ids(const std::vector<Pending>& pending) {
  std::vector<std::string> out;
  for (const auto& p : pending) out.push_back(p.id);
  return out;
}
std::vector<std::string> ids(const std::vector<Active>& sessions) {
  std::vector<std::string> out;
  for (const auto& s : sessions) out.push_back(s.id);
  return out;
}

TEST(PruneSessionStore, UploadsExpireAfterThirtyDaysAndAtMost256Stay) {
  Outbox store;
  store.pending = {upload("old", 407'999'999), upload("edge", 408'000'000), upload("new", kNow)};
  prune_session_store(store, kNow);
  EXPECT_EQ(ids(store.pending), (std::vector<std::string>{"edge", "new"}));

  Outbox young;
  young.pending = {upload("zero", 0)};
  prune_session_store(young, 2'591'999'999);  // the cut would lie before 1970
  EXPECT_EQ(ids(young.pending), std::vector<std::string>{"zero"});

  for (const std::size_t count : {256u, 257u, 300u}) {
    Outbox many;
    for (std::size_t i = 0; i < count; ++i) many.pending.push_back(upload(std::to_string(i), kNow));
    prune_session_store(many, kNow);
    ASSERT_EQ(many.pending.size(), std::min<std::size_t>(count, 256)) << count;
    EXPECT_EQ(many.pending.front().id, std::to_string(count - std::min<std::size_t>(count, 256)));
    EXPECT_EQ(many.pending.back().id, std::to_string(count - 1));
  }
}

TEST(PruneSessionStore, EndedSessionsExpireAfterSevenDaysAndAtMost32Stay) {
  Outbox store;
  store.sessions = {session("edge", kNow - 604'800'000, true),
                    session("old", kNow - 604'800'001, true), session("open-old", 1, false)};
  prune_session_store(store, kNow);
  EXPECT_EQ(ids(store.sessions), (std::vector<std::string>{"edge", "open-old"}));

  Outbox open_sessions;
  for (int i = 0; i < 33; ++i) {
    open_sessions.sessions.push_back(session("s" + std::to_string(i), kNow - 1000 + (i * 7) % 33));
  }
  Outbox exact = open_sessions;
  exact.sessions.pop_back();
  prune_session_store(exact, kNow);
  EXPECT_EQ(exact.sessions.size(), 32u);  // 32 are left alone

  prune_session_store(open_sessions, kNow);
  ASSERT_EQ(open_sessions.sessions.size(), 32u);
  for (std::size_t i = 1; i < open_sessions.sessions.size(); ++i) {
    EXPECT_LT(open_sessions.sessions[i - 1].updated_at, open_sessions.sessions[i].updated_at);
  }
  EXPECT_EQ(open_sessions.sessions.front().updated_at, kNow - 1000 + 1);  // the oldest went

  Outbox one_ended;
  for (int i = 0; i < 32; ++i) one_ended.sessions.push_back(session("o" + std::to_string(i), 10));
  one_ended.sessions.push_back(session("ended", kNow, true));
  prune_session_store(one_ended, kNow);
  ASSERT_EQ(one_ended.sessions.size(), 32u);
  for (const auto& s : one_ended.sessions) EXPECT_NE(s.id, "ended");
}

class SessionStoreFileTest : public test::UsageTest {
 protected:
  std::filesystem::path path() const { return file("usage-outbox.json"); }
};

TEST_F(SessionStoreFileTest, WritesEveryMemberInItsOrderAndReadsItBack) {
  const auto now = usage_now_ms();  // the write prunes with the clock
  Outbox store;
  Active active = session("abc", now);
  active.elapsed_seconds = 4;
  active.buckets = {{5, Json::parse(R"({"b":1,"a":[2.5,3]})")}};
  active.queued = {{"b", {3, 4.0}}, {"B", {1, 0.5}}, {"ba", {2, 0}}};
  store.sessions = {active, session("e", now, true)};
  store.pending = {upload("u", now)};
  write_session_store(path(), store);
  const std::string at = std::to_string(now);
  const std::string expected =
      R"({"sessions":[{"id":"abc","updatedAt":)" + at +
      R"(,"elapsedSeconds":4.0,)"
      R"("buckets":[{"recordedAtMs":5,"payload":{"a":[2.5,3],"b":1}}],)"
      R"("queued":{"B":{"count":1,"value":0.5},"b":{"count":3,"value":4.0},)"
      R"("ba":{"count":2,"value":0.0}},"ended":false},)"
      R"({"id":"e","updatedAt":)" +
      at +
      R"(,"elapsedSeconds":0.0,"buckets":[],"queued":{},)"
      R"("ended":true}],"pending":[{"id":"u","recordedAtMs":)" +
      at + R"(,"payload":null}]})";
  EXPECT_EQ(read(path()), expected);
  EXPECT_EQ(read_session_store(path()), store);
}

TEST_F(SessionStoreFileTest, WritingCreatesAMissingFolder) {
  Outbox store;
  const auto nested = data() / "x" / "y" / "usage-outbox.json";
  write_session_store(nested, store);
  EXPECT_EQ(read(nested), R"({"sessions":[],"pending":[]})");
  for (const auto& entry : std::filesystem::directory_iterator(nested.parent_path())) {
    EXPECT_EQ(entry.path().filename(), "usage-outbox.json");  // no temporary file stays
  }
}

TEST_F(SessionStoreFileTest, ReadsTheLenientFormsOfTheRecords) {
  struct Case {
    const char* label;
    std::string text;
    Outbox expected;
  };
  Active plain = session("a", 1);
  plain.elapsed_seconds = 2;
  Active with_bucket = plain;
  with_bucket.buckets = {{5, nullptr}};
  Active with_marks = plain;
  with_marks.queued = {{"k", {3, 2.5}}};
  const std::vector<Case> cases = {
      {"no_file_members", "{}", {}},
      {"whitespace_around", " \n{\"sessions\":[],\"pending\":[]}\t\r\n", {}},
      {"active_not_in_sessions",
       R"({"active":{"id":"a","updatedAt":1,"elapsedSeconds":2,"buckets":[]}})",
       {{plain}, {}}},
      {"active_already_there",
       R"({"sessions":[{"id":"a","updatedAt":1,"elapsedSeconds":2,"buckets":[]}],)"
       R"("active":{"id":"a","updatedAt":9,"elapsedSeconds":9,"buckets":[]}})",
       {{plain}, {}}},
      {"active_null", R"({"active":null})", {}},
      {"other_members_skipped",
       R"({"note":[1],"sessions":[{"x":{},"id":"a","updatedAt":1,"elapsedSeconds":2,)"
       R"("buckets":[{"note":[],"payload":null,"recordedAtMs":5}]}]})",
       {{with_bucket}, {}}},
      {"array_forms",
       R"([null,[["a",1,2,[[5,null]]]],[["u",3,null]]])",
       {{with_bucket}, {upload("u", 3)}}},
      {"queued_array_and_repeat",
       R"({"sessions":[{"id":"a","updatedAt":1,"elapsedSeconds":2,"buckets":[],)"
       R"("queued":{"k":{"count":1,"value":1},"k":[3,2.5]}}]})",
       {{with_marks}, {}}},
      {"largest_time",
       R"({"pending":[{"id":"u","recordedAtMs":18446744073709551615,"payload":null}]})",
       {{}, {upload("u", 18446744073709551615u)}}},
  };
  for (const auto& c : cases) {
    write(path(), c.text);
    EXPECT_EQ(read_session_store(path()), c.expected) << c.label;
  }
}

TEST_F(SessionStoreFileTest, ADamagedStoreReadsAsEmptyAndIsReplacedOnTheNextWrite) {
  const std::string session_text = R"({"id":"a","updatedAt":1,"elapsedSeconds":2,"buckets":[]})";
  const std::vector<std::string> damaged = {
      "",
      "   ",
      "{\"sessions\":[",
      "\xEF\xBB\xBF{}",
      "{} x",
      R"({"sessions":null})",
      R"({"pending":null})",
      R"({"sessions":[{"id":"a","updatedAt":1,"elapsedSeconds":2}]})",  // no buckets
      R"({"sessions":[{"id":"a","updatedAt":1,"elapsedSeconds":2,"buckets":null}]})",
      R"({"sessions":[{"id":"a","id":"a","updatedAt":1,"elapsedSeconds":2,"buckets":[]}]})",
      R"({"sessions":[{"id":"a","updatedAt":-1,"elapsedSeconds":2,"buckets":[]}]})",
      R"({"sessions":[{"id":"a","updatedAt":1.0,"elapsedSeconds":2,"buckets":[]}]})",
      R"({"sessions":[{"id":"a","updatedAt":"1","elapsedSeconds":2,"buckets":[]}]})",
      R"({"sessions":[{"id":"a","updatedAt":18446744073709551616,"elapsedSeconds":2,"buckets":[]}]})",
      R"({"sessions":[{"id":"a","updatedAt":1,"elapsedSeconds":2,"buckets":[[5]]}]})",
      R"({"sessions":[{"id":"a","updatedAt":1,"elapsedSeconds":2,"buckets":[[5,{},3]]}]})",
      R"({"sessions":[{"id":"a","updatedAt":1,"elapsedSeconds":2,"buckets":[5]}]})",
      R"({"sessions":[{"id":"a","updatedAt":1,"elapsedSeconds":2,"buckets":[{"recordedAtMs":1,"recordedAtMs":1,"payload":0}]}]})",
      R"({"sessions":[{"id":"a","updatedAt":1,"elapsedSeconds":2,"buckets":[],"queued":null}]})",
      R"({"sessions":[{"id":"a","updatedAt":1,"elapsedSeconds":2,"buckets":[],"queued":[]}]})",
      R"({"sessions":[{"id":"a","updatedAt":1,"elapsedSeconds":2,"buckets":[],"queued":{"k":{"value":1}}}]})",
      R"({"sessions":[{"id":"a","updatedAt":1,"elapsedSeconds":2,"buckets":[],"queued":{"k":[3,2.5,1]}}]})",
      R"({"sessions":[["a",1,2]]})",
      R"({"pending":[{"recordedAtMs":1,"payload":{}}]})",
      R"({"pending":[["a",1]]})",
      R"({"pending":[{"Id":"a","recordedAtMs":1,"payload":{}}]})",
      R"({"sessions":[],"sessions":[]})",
      "{\"pending\":[{\"id\":\"u\",\"recordedAtMs\":1,\"payload\":" + std::string(125, '[') +
          std::string(125, ']') + "}]}",
  };
  for (const auto& text : damaged) {
    write(path(), "{\"sessions\":[" + session_text + "],\"pending\":[]}");
    ASSERT_EQ(read_session_store(path()).sessions.size(), 1u);
    write(path(), text);
    Outbox store = read_session_store(path());
    EXPECT_EQ(store, Outbox{}) << text;
    store.sessions.push_back(session("fresh", usage_now_ms()));
    write_session_store(path(), store);
    EXPECT_EQ(ids(read_session_store(path()).sessions), std::vector<std::string>{"fresh"}) << text;
  }
}

TEST_F(SessionStoreFileTest, PayloadsNestUpTo127Levels) {
  // Three levels lie above a pending upload's payload.
  const auto store_text = [](std::size_t depth) {
    return "{\"pending\":[{\"id\":\"u\",\"recordedAtMs\":1,\"payload\":" + std::string(depth, '[') +
           std::string(depth, ']') + "}]}";
  };
  write(path(), store_text(124));
  EXPECT_EQ(read_session_store(path()).pending.size(), 1u);
  write(path(), store_text(125));
  EXPECT_TRUE(read_session_store(path()).pending.empty());
}

TEST_F(SessionStoreFileTest, AFileAboveFourMebibytesIsRefused) {
  const std::string body = R"({"sessions":[],"pending":[]})";
  write(path(), body + std::string(kStoreByteLimit - body.size(), ' '));
  EXPECT_EQ(read_session_store(path()), Outbox{});
  write(path(), body + std::string(kStoreByteLimit - body.size() + 1, ' '));
  try {
    read_session_store(path());
    FAIL() << "an oversized store must be refused";
  } catch (const UsageError& error) {
    EXPECT_STREQ(error.what(), "Usage outbox exceeds local limit");
  }
}

TEST_F(SessionStoreFileTest, ATooLargeStoreDropsItsOldestUploadsOrFails) {
  // Two uploads whose payloads together pass the limit: the first is dropped.
  const std::string half(kStoreByteLimit / 2, 'x');
  Outbox store;
  store.pending = {{"first", usage_now_ms(), half}, {"second", usage_now_ms(), half}};
  write_session_store(path(), store);
  EXPECT_EQ(ids(store.pending), std::vector<std::string>{"second"});
  EXPECT_EQ(ids(read_session_store(path()).pending), std::vector<std::string>{"second"});

  // Exactly at the limit is written.
  Outbox exact;
  Active big = session("big", usage_now_ms());
  big.buckets = {{0, ""}};
  const std::size_t around = session_store_text(Outbox{{big}, {}}).size();
  big.buckets[0].payload = std::string(kStoreByteLimit - around, 'y');
  exact.sessions = {big};
  ASSERT_EQ(session_store_text(exact).size(), kStoreByteLimit);
  write_session_store(path(), exact);
  EXPECT_EQ(std::filesystem::file_size(path()), kStoreByteLimit);

  // One byte more with no uploads to drop: refused, and the file stays as it was.
  big.buckets[0].payload = std::string(kStoreByteLimit - around + 1, 'y');
  Outbox too_big{{big}, {}};
  try {
    write_session_store(path(), too_big);
    FAIL() << "a store above the limit must be refused";
  } catch (const UsageError& error) {
    EXPECT_STREQ(error.what(), "Usage checkpoint exceeds local limit");
  }
  EXPECT_EQ(std::filesystem::file_size(path()), kStoreByteLimit);
}

TEST_F(SessionStoreFileTest, AFailedRenameLeavesNoTemporaryFile) {
  std::filesystem::create_directories(path() / "inside");  // a folder where the file goes
  Outbox store;
  try {
    write_session_store(path(), store);
    FAIL() << "renaming over a folder must fail";
  } catch (const UsageError& error) {
    EXPECT_TRUE(std::string(error.what()).starts_with("failed to persist temporary file: "))
        << error.what();
  }
  for (const auto& entry : std::filesystem::directory_iterator(data())) {
    EXPECT_EQ(entry.path().filename(), "usage-outbox.json");
  }
}

}  // namespace
}  // namespace lq::usage
