#include "usage_stats/delivery/delivery.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <future>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "https_test_server.h"
#include "usage_stats/delivery/session_store.h"
#include "usage_stats/delivery/upload_body.h"
#include "usage_stats/usage_error.h"
#include "usage_stats/usage_lock.h"
#include "usage_test_support.h"

namespace lq::usage {
namespace {

class UsageDeliveryTest : public test::UsageTest {
 protected:
  UsageDeliveryTest() { ::setenv("LUMENQUILL_STATS_URL", server_.url("/v3/sessions").c_str(), 1); }

  std::filesystem::path outbox() const { return file("usage-outbox.json"); }

  // Appends n uploads of one event each, as closing a session does.
  std::vector<std::string> add_uploads(std::size_t n) {
    return with_usage_lock(outbox(), [&] {
      Outbox store = read_session_store(outbox());
      const std::size_t first = store.pending.size();
      for (std::size_t i = 0; i < n; ++i) {
        const Json event = {{"count", 1u}, {"name", "e" + std::to_string(i)}, {"value", 2.5}};
        build_upload_body(store.pending, usage_now_ms(), {{"plan", "free"}, {"locale", "en"}},
                          std::span(&event, 1), {{"id", std::string(32, 'c')}});
      }
      std::vector<std::string> ids;
      for (std::size_t i = first; i < store.pending.size(); ++i) ids.push_back(store.pending[i].id);
      write_session_store(outbox(), store);
      return ids;
    });
  }
  std::vector<std::string> waiting() const {
    std::vector<std::string> ids;
    for (const auto& p : read_session_store(outbox()).pending) ids.push_back(p.id);
    return ids;
  }
  std::vector<std::string> posted_ids() const {
    std::vector<std::string> ids;
    for (const auto& request : server_.requests()) {
      ids.push_back(Json::parse(request["body"].get<std::string>())["id"]);
    }
    return ids;
  }
  void answer(const Json& answers) const { server_.set_routes({{"/v3/sessions", answers}}); }
  std::string deliver() {
    try {
      deliver_usage_uploads(
          env_, [this] { return stopping_.load(); }, server_.ca_file());
    } catch (const UsageError& error) {
      return error.what();
    }
    return "ok";
  }
  // Starts a delivery and waits until its first request has reached the server.
  std::future<std::string> deliver_in_background() {
    auto done = std::async(std::launch::async, [this] { return deliver(); });
    // A whole line in the log is a request the server has received in full.
    while (read(server_dir_.path() / "requests.jsonl").find('\n') == std::string::npos) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return done;
  }

  std::atomic<bool> stopping_{false};
  lq::test::TempDir server_dir_{"lq-usage-server-"};
  lq::test::HttpsTestServer server_{server_dir_.path()};
};

TEST_F(UsageDeliveryTest, PostsOneCompactSortedBodyAndRemovesItAfter204) {
  answer({{{"status", 204}}});
  const auto ids = add_uploads(1);
  const Json payload = read_session_store(outbox()).pending[0].payload;
  EXPECT_EQ(deliver(), "ok");
  const auto requests = server_.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0]["method"], "POST");
  EXPECT_EQ(requests[0]["path"], "/v3/sessions");
  EXPECT_EQ(requests[0]["headers"]["content-type"], "application/json");
  const std::string body = requests[0]["body"];
  EXPECT_EQ(body, payload.dump());
  EXPECT_EQ(body.find(' '), std::string::npos);
  EXPECT_TRUE(body.starts_with(R"({"context":{"locale":"en","plan":"free"},"events":[{"count":1,)"))
      << body;
  EXPECT_NE(body.find(R"("value":2.5}],"id":")" + ids[0] + R"(","installation":)"),
            std::string::npos)
      << body;
  EXPECT_TRUE(std::regex_match(ids[0], std::regex("[0-9a-f]{12}4[0-9a-f]{3}[89ab][0-9a-f]{15}")));
  EXPECT_TRUE(waiting().empty());
  EXPECT_EQ(deliver(), "ok");  // nothing left: no request
  EXPECT_EQ(server_.requests().size(), 1u);
}

TEST_F(UsageDeliveryTest, SendsAtMostSixteenACallInTheirOrder) {
  answer({{{"status", 204}}});
  const auto ids = add_uploads(20);
  EXPECT_EQ(deliver(), "ok");
  EXPECT_EQ(posted_ids(), std::vector<std::string>(ids.begin(), ids.begin() + 16));
  EXPECT_EQ(waiting(), std::vector<std::string>(ids.begin() + 16, ids.end()));
  // One client serves the call: every request came over its one connection.
  const auto requests = server_.requests();
  for (const auto& request : requests) EXPECT_EQ(request["connection"], requests[0]["connection"]);
}

TEST_F(UsageDeliveryTest, OnlyStatus204Acknowledges) {
  for (const int status : {200, 202, 301, 302, 307}) {
    std::filesystem::remove(outbox());
    std::filesystem::remove(server_dir_.path() / "requests.jsonl");
    answer({{{"status", status}, {"headers", {{"location", server_.url("/elsewhere")}}}}});
    const auto ids = add_uploads(2);
    EXPECT_EQ(deliver(), "Usage upload not acknowledged") << status;
    EXPECT_EQ(server_.requests().size(), 1u) << status;  // no redirect followed, nothing after it
    EXPECT_EQ(waiting(), ids) << status;
  }
}

TEST_F(UsageDeliveryTest, ARefusalStopsTheCallAndKeepsTheRefusedUploadFirst) {
  answer({{{"status", 204}}, {{"status", 204}}, {{"status", 500}}});
  const auto ids = add_uploads(5);
  EXPECT_EQ(deliver(), "Usage upload not acknowledged");
  EXPECT_EQ(waiting(), std::vector<std::string>(ids.begin() + 2, ids.end()));
}

TEST_F(UsageDeliveryTest, NoAnswerWithinTenSecondsIsDeferred) {
  answer({{{"status", 204}, {"delayMs", 12'000}}});
  const auto ids = add_uploads(1);
  EXPECT_EQ(deliver(), "Usage upload deferred");
  EXPECT_EQ(waiting(), ids);
}

TEST_F(UsageDeliveryTest, TheApplicationEndingGivesUpAWaitingRequestAndKeepsItsUpload) {
  answer({{{"status", 204}, {"delayMs", 8'000}}});
  const auto ids = add_uploads(3);
  auto done = deliver_in_background();
  const auto asked = std::chrono::steady_clock::now();
  stopping_ = true;
  EXPECT_EQ(done.get(), "Usage upload deferred");
  // libcurl asks about once a second while it waits; the answer would have come after 8.
  EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(4));
  EXPECT_EQ(waiting(), ids);
  EXPECT_EQ(server_.requests().size(), 1u);
}

TEST_F(UsageDeliveryTest, AnUnusableEndpointIsDeferredAndPlainHttpIsIgnored) {
  add_uploads(1);
  ::setenv("LUMENQUILL_STATS_URL", "https://", 1);
  EXPECT_EQ(deliver(), "Usage upload deferred");
  ::setenv("LUMENQUILL_STATS_URL", "https://127.0.0.1:1/v3/sessions", 1);
  EXPECT_EQ(deliver(), "Usage upload deferred");
  EXPECT_EQ(waiting().size(), 1u);
  EXPECT_TRUE(server_.requests().empty());
}

TEST_F(UsageDeliveryTest, UploadsAppendedDuringARequestSurvive) {
  answer({{{"status", 204}, {"delayMs", 1'500}}, {{"status", 503}}});
  const auto sent = add_uploads(1);
  auto done = deliver_in_background();
  const auto appended = add_uploads(2);  // a checkpoint while the request is in flight
  EXPECT_EQ(done.get(), "Usage upload not acknowledged");
  EXPECT_EQ(posted_ids(), (std::vector<std::string>{sent[0], appended[0]}));
  EXPECT_EQ(waiting(), appended);
}

TEST_F(UsageDeliveryTest, ASecondDeliveryReturnsAtOnce) {
  answer({{{"status", 204}, {"delayMs", 1'500}}});
  add_uploads(1);
  auto first = deliver_in_background();
  EXPECT_EQ(deliver(), "ok");
  EXPECT_EQ(first.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
  EXPECT_EQ(first.get(), "ok");
  EXPECT_EQ(server_.requests().size(), 1u);
}

TEST_F(UsageDeliveryTest, SwitchingOffDuringARequestLeavesTheFilesAlone) {
  answer({{{"status", 204}, {"delayMs", 1'000}}});
  const auto ids = add_uploads(1);
  auto done = deliver_in_background();
  open_usage_settings(env_)->set("enabled", false);
  EXPECT_EQ(done.get(), "ok");
  EXPECT_EQ(waiting(), ids);
}

TEST_F(UsageDeliveryTest, RepeatedIdsGoOnceAndExpiredUploadsNever) {
  answer({{{"status", 204}}});
  Outbox expired;  // older than 30 days; a write would have pruned it, so the file is made here
  expired.pending = {{"old", usage_now_ms() - 2'592'000'000 - 60'000, {{"n", 0}}}};
  write(outbox(), session_store_text(expired));
  const std::string before = read(outbox());
  EXPECT_EQ(deliver(), "ok");
  EXPECT_TRUE(server_.requests().empty());
  EXPECT_EQ(read(outbox()), before);  // not rewritten

  Outbox store;
  store.pending = {{"same", usage_now_ms(), {{"n", 1}}}, {"same", usage_now_ms(), {{"n", 2}}}};
  write_session_store(outbox(), store);
  EXPECT_EQ(deliver(), "ok");
  EXPECT_EQ(server_.requests().size(), 1u);
  EXPECT_TRUE(waiting().empty());
}

}  // namespace
}  // namespace lq::usage
