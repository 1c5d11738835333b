// A real tool server and the fake application on the other side of its bridge, sharing one data
// folder: a tool call, what the application was sent for it, and its answer or error text.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "agent_client.h"
#include "fake_application.h"
#include "footage_fixtures.h"
#include "temp_dir.h"

namespace lq::test {

class ToolCallTest : public ::testing::Test {
 protected:
  Json call(const std::string& tool, const Json& arguments) {
    seen_ = app_.claimed().size();
    last_ = agent_.call(tool, arguments);
    return last_;
  }
  // The requests the application claimed during the last call.
  std::vector<FakeApplication::Claimed> claimed_by_call() const {
    auto all = app_.claimed();
    return {all.begin() + static_cast<std::ptrdiff_t>(seen_), all.end()};
  }
  std::string error() const {
    EXPECT_EQ(last_.value("isError", false), true) << last_.dump();
    return first_text(last_);
  }
  Json answer() const {
    EXPECT_FALSE(last_.value("isError", false)) << last_.dump();
    return Json::parse(first_text(last_));
  }

  TempDir data_;
  FakeApplication app_{data_.path()};
  FootageAgent agent_{LQ_AGENT_BINARY, data_.path()};
  std::size_t seen_ = 0;
  Json last_;
};

}  // namespace lq::test
