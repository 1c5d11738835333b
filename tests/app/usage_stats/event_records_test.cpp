#include "usage_stats/event_records.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "usage_test_support.h"

namespace lq::usage {
namespace {

std::vector<Json> drain(UploadEventWalk walk) {
  std::vector<Json> out;
  while (auto record = walk.next()) out.push_back(std::move(*record));
  EXPECT_EQ(walk.next(), std::nullopt);  // the end stays the end
  return out;
}

Json record(const Event& event) {
  const auto made = usage_event_record(event);
  return made ? *made : Json("dropped");
}

TEST(UploadEventRecords, NormaliseLabelsAndBoundNumbers) {
  constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
  constexpr double kInf = std::numeric_limits<double>::infinity();
  const std::string name48(48, 'a');
  const Json plain = {{"count", 1u}, {"detail", nullptr}, {"item", nullptr}, {"value", nullptr}};
  const auto with = [&](Json fields) {
    Json out = plain;
    out.update(fields);
    return out;
  };
  const struct {
    Event event;
    Json expected;
  } cases[] = {
      {{.name = "Export_Done"}, with({{"name", "export_done"}})},
      {{.name = name48}, with({{"name", name48}})},
      {{.name = name48 + "a"}, "dropped"},
      {{.name = "+a"}, "dropped"},
      {{.name = "_a"}, "dropped"},
      {{.name = "a+-.:_Z"}, with({{"name", "a+-.:_z"}})},
      {{.name = "a b"}, "dropped"},
      {{.name = "caf\xC3\xA9"}, "dropped"},
      {{.name = ""}, "dropped"},
      {{.name = "a", .item = "Timeline", .detail = "X Y"},
       with({{"name", "a"}, {"item", "timeline"}, {"detail", nullptr}})},
      {{.name = "a", .count = 0}, with({{"name", "a"}})},
      {{.name = "a", .count = 100'000}, with({{"name", "a"}, {"count", 100'000u}})},
      {{.name = "a", .count = 100'001}, with({{"name", "a"}, {"count", 100'000u}})},
      {{.name = "a", .count = 4'294'967'295u}, with({{"name", "a"}, {"count", 100'000u}})},
      {{.name = "a", .value = 0.5}, with({{"name", "a"}, {"value", 0.5}})},
      {{.name = "a", .value = -0.0}, with({{"name", "a"}, {"value", -0.0}})},
      {{.name = "a", .value = kNan}, with({{"name", "a"}})},
      {{.name = "a", .value = kInf}, with({{"name", "a"}})},
      {{.name = "a", .value = -kInf}, with({{"name", "a"}})},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(record(c.event), c.expected) << c.event.name;
  }
  // A whole value stays a float in the text, and the keys stand in name order.
  EXPECT_EQ(record({.name = "A", .value = 3.0}).dump(),
            R"({"count":1,"detail":null,"item":null,"name":"a","value":3.0})");
}

TEST(UploadEventWalk, YieldsValidEventsInOrderWithinItsBudget) {
  const std::vector<Event> run = {{.name = "bad name"}, {.name = "One"}, {.name = "two"}};
  const auto names = [](const std::vector<Json>& records) {
    std::vector<std::string> out;
    for (const auto& r : records) out.push_back(r["name"]);
    return out;
  };
  EXPECT_EQ(names(drain(UploadEventWalk(run, 200))), (std::vector<std::string>{"one", "two"}));
  // The refused event spends its unit: a budget of 2 looks at two events only.
  EXPECT_EQ(names(drain(UploadEventWalk(run, 2))), (std::vector<std::string>{"one"}));
  EXPECT_TRUE(drain(UploadEventWalk(run, 0)).empty());
  EXPECT_TRUE(drain(UploadEventWalk({}, 200)).empty());
  const std::vector<Event> refused = {{.name = " "}, {.name = "-x"}};
  EXPECT_TRUE(drain(UploadEventWalk(refused, 200)).empty());
}

}  // namespace
}  // namespace lq::usage
