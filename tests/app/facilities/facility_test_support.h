// Recording stand-ins for what the bridge gives a facility: a responder that keeps its one answer,
// a channel that keeps its messages, and a pool that runs each task on a thread of its own.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "../dispatch_test_support.h"
#include "shell/facility.h"
#include "temp_dir.h"

namespace lq::shell::testing {

class RecordingResponder final : public Responder {
 public:
  void resolve(Json result) override { settle(std::move(result), std::nullopt); }
  void reject(std::string error) override { settle(std::nullopt, std::move(error)); }

  // Waits (running the event loop) until the answer is there; false on time-out.
  bool wait(int timeout_ms = 10000) {
    return QTest::qWaitFor([this] { return answered(); }, timeout_ms);
  }
  bool answered() const {
    std::lock_guard lock(mutex_);
    return answers_ > 0;
  }
  int answers() const {
    std::lock_guard lock(mutex_);
    return answers_;
  }
  std::optional<Json> result() const {
    std::lock_guard lock(mutex_);
    return result_;
  }
  std::optional<std::string> error() const {
    std::lock_guard lock(mutex_);
    return error_;
  }

 private:
  void settle(std::optional<Json> result, std::optional<std::string> error) {
    std::lock_guard lock(mutex_);
    if (answers_++ > 0) return;
    result_ = std::move(result);
    error_ = std::move(error);
  }
  mutable std::mutex mutex_;
  int answers_ = 0;
  std::optional<Json> result_;
  std::optional<std::string> error_;
};

class RecordingChannel final : public test_support::RecordingChannel {
 public:
  // Waits (running the event loop) for a message with this "event"; false on time-out.
  bool wait_for(const std::string& event, int timeout_ms = 10000) const {
    return QTest::qWaitFor(
        [&] {
          for (const auto& m : messages()) {
            if (m.value("event", "") == event) return true;
          }
          return false;
        },
        timeout_ms);
  }
  std::vector<Json> payloads(const std::string& event) const {
    std::vector<Json> out;
    for (const auto& m : messages()) {
      if (m.value("event", "") == event) out.push_back(m.at("payload"));
    }
    return out;
  }
};

using test_support::ThreadRunner;

// One facility call from a window, answered into the returned responder. Channels named in the
// arguments ({"__lqChannel": n}) are handed out from `channels`.
struct Call {
  std::shared_ptr<RecordingResponder> responder = std::make_shared<RecordingResponder>();

  Call(Facility& facility, std::string operation, Json args, std::string label = "main",
       std::shared_ptr<RecordingChannel> channel = nullptr) {
    FacilityCall call;
    call.operation = std::move(operation);
    call.args = std::move(args);
    call.window_label = std::move(label);
    call.responder = responder;
    call.open_channel = [channel](const Json&) -> std::shared_ptr<Channel> { return channel; };
    facility.call(std::move(call));
  }
  // The result after waiting; the test fails with the error text when there is one.
  Json ok() const {
    EXPECT_TRUE(responder->wait()) << "no answer";
    EXPECT_EQ(responder->error(), std::nullopt);
    return responder->result().value_or(Json("<no result>"));
  }
  std::string error() const {
    EXPECT_TRUE(responder->wait()) << "no answer";
    EXPECT_EQ(responder->result(), std::nullopt);
    return responder->error().value_or("<no error>");
  }
};

using test_support::ManualRunner;

using lq::test::TempDir;

}  // namespace lq::shell::testing
