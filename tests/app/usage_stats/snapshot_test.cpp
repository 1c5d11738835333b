#include "usage_stats/snapshot.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "usage_stats/usage_error.h"

namespace lq::usage {
namespace {

using Json = nlohmann::json;

std::string failure(const std::function<void()>& read) {
  try {
    read();
  } catch (const UsageError& error) {
    return error.what();
  }
  return "no error";
}

std::string event_list_error(const std::string& text) {
  return failure([&] { read_event_list(Json::parse(text)); });
}

TEST(UsageEventList, ReportsTheFirstProblemInTheReadersWords) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"([{"name":"a","count":4294967296}])", "invalid value: integer `4294967296`, expected u32"},
      {R"([{"name":"a","count":-1}])", "invalid value: integer `-1`, expected u32"},
      {R"([{"name":"a","count":2.0}])", "invalid type: floating point `2.0`, expected u32"},
      {R"([{"name":"a","count":"2"}])", R"(invalid type: string "2", expected u32)"},
      {R"([{"name":"a","value":true}])", "invalid type: boolean `true`, expected f64"},
      {R"([{"item":"x"}])", "missing field `name`"},
      {R"([{"name":null}])", "invalid type: null, expected a string"},
      {R"([{"name":5}])", "invalid type: integer `5`, expected a string"},
      {R"([{"name":"a","detail":[]}])", "invalid type: sequence, expected a string"},
      // A missing name is reported last: the wrong count comes first in key order.
      {R"([{"value":true,"count":-1}])", "invalid value: integer `-1`, expected u32"},
      {R"([["a"]])", "invalid length 1, expected struct Event with 5 elements"},
      {R"([[]])", "invalid length 0, expected struct Event with 5 elements"},
      {R"([[5]])", "invalid type: integer `5`, expected a string"},
      {R"([["a",null,null,1.5,2,0]])", "invalid length 6, expected fewer elements in array"},
      {R"({"name":"a"})", "invalid type: map, expected a sequence"},
      {"null", "invalid type: null, expected a sequence"},
      {"[5]", "invalid type: integer `5`, expected struct Event"},
      {R"([{"name":"a"},{"name":"b"},{"name":"c","count":1.5}])",
       "invalid type: floating point `1.5`, expected u32"},
      {R"([{"name":"a","value":"q\"\\"}])", R"(invalid type: string "q\"\\", expected f64)"},
  };
  for (const auto& [text, message] : cases) EXPECT_EQ(event_list_error(text), message) << text;
}

TEST(UsageEventList, ReadsEventsAsSent) {
  const std::string long_name(300, 'N');
  const std::vector<std::pair<std::string, std::vector<Event>>> cases = {
      {"[]", {}},
      {R"([{"name":"a"},{"name":"a"}])", {{.name = "a"}, {.name = "a"}}},
      {R"([{"name":"a","item":null,"Count":5}])", {{.name = "a"}}},
      {R"([{"name":"Export Done!","item":"","detail":"X y"}])",
       {{.name = "Export Done!", .item = "", .detail = "X y"}}},
      {R"([{"name":"a","count":0,"value":7}])", {{.name = "a", .value = 7.0, .count = 0}}},
      {R"([{"name":"a","count":4294967295,"value":-3}])",
       {{.name = "a", .value = -3.0, .count = 4294967295u}}},
      {R"([{"name":"a","count":1,"count":2}])", {{.name = "a", .count = 2}}},
      {R"([["a",null,null,1.5,2]])", {{.name = "a", .value = 1.5, .count = 2}}},
      {"[{\"name\":\"" + long_name + "\"}]", {{.name = long_name}}},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(read_event_list(Json::parse(text)), expected) << text;
  }
}

const char* kSnapshot =
    R"({"id":"abc","startedAt":1,"updatedAt":2,"elapsedSeconds":30,"buckets":[)"
    R"({"recordedAt":1000,"context":{"plan":"free","installMonth":"2026-01","daysSinceInstall":"0",)"
    R"("locale":"pt-BR"},"events":[{"name":"a"}]}]})";

TEST(UsageSnapshot, ReadsTheObjectAndTheArrayForms) {
  const Snapshot expected{.id = "abc",
                          .started_at = 1,
                          .updated_at = 2,
                          .elapsed_seconds = 30.0,
                          .buckets = {{.recorded_at = 1000,
                                       .context = {"free", "2026-01", "0", "pt-BR"},
                                       .events = {{.name = "a"}}}}};
  EXPECT_EQ(read_snapshot(Json::parse(kSnapshot)), expected);
  Json with_extra = Json::parse(kSnapshot);
  with_extra["other"] = Json::array({nullptr});
  EXPECT_EQ(read_snapshot(with_extra), expected);
  const Json array_form = Json::parse(
      R"(["abc",1,2,30,[[1000,{"plan":"free","installMonth":"2026-01","daysSinceInstall":"0",)"
      R"("locale":"pt-BR"},[{"name":"a"}]]]])");
  EXPECT_EQ(read_snapshot(array_form), expected);
  EXPECT_EQ(read_snapshot(Json::parse(
                R"({"id":"","startedAt":0,"updatedAt":0,"elapsedSeconds":0,"buckets":[]})")),
            Snapshot{});
}

TEST(UsageSnapshot, ReportsTheFirstProblem) {
  const auto with = [](const std::function<void(Json&)>& change) {
    Json snapshot = Json::parse(kSnapshot);
    change(snapshot);
    return failure([&] { read_snapshot(snapshot); });
  };
  const auto bucket = [](Json& s) -> Json& { return s["buckets"][0]; };
  EXPECT_EQ(with([](Json& s) {
              s.erase("id");
              s.erase("buckets");
            }),
            "missing field `id`");
  EXPECT_EQ(with([](Json& s) {
              s.erase("id");
              s["updatedAt"] = "2";
            }),
            R"(invalid type: string "2", expected u64)");
  EXPECT_EQ(with([](Json& s) { s["startedAt"] = 1.0; }),
            "invalid type: floating point `1.0`, expected u64");
  EXPECT_EQ(with([](Json& s) { s["startedAt"] = -1; }),
            "invalid value: integer `-1`, expected u64");
  EXPECT_EQ(with([](Json& s) { s["elapsedSeconds"] = "30"; }),
            R"(invalid type: string "30", expected f64)");
  EXPECT_EQ(with([&](Json& s) {
              bucket(s).erase("recordedAt");
              bucket(s)["context"] = 1;
            }),
            "invalid type: integer `1`, expected struct Context");
  EXPECT_EQ(with([&](Json& s) {
              bucket(s)["context"] = 1;
              bucket(s)["events"] = 1;
            }),
            "invalid type: integer `1`, expected struct Context");
  EXPECT_EQ(with([&](Json& s) {
              bucket(s)["context"].erase("locale");
              bucket(s)["context"].erase("installMonth");
            }),
            "missing field `installMonth`");
  EXPECT_EQ(with([&](Json& s) {
              bucket(s)["context"].erase("locale");
              bucket(s)["context"].erase("plan");
            }),
            "missing field `plan`");
  EXPECT_EQ(with([&](Json& s) {
              bucket(s)["context"].erase("installMonth");
              bucket(s)["context"]["locale"] = 5;
            }),
            "invalid type: integer `5`, expected a string");
  EXPECT_EQ(with([&](Json& s) {
              bucket(s)["context"]["Locale"] = "x";
              bucket(s)["context"].erase("locale");
            }),
            "missing field `locale`");
  EXPECT_EQ(with([](Json& s) {
              s["buckets"].push_back(1);
              s["buckets"].push_back(nullptr);
            }),
            "invalid type: integer `1`, expected struct Bucket");
  EXPECT_EQ(with([](Json& s) {
              s["buckets"] = Json::array({Json::array({5, nullptr})});
            }),
            "invalid type: null, expected struct Context");
  EXPECT_EQ(with([](Json& s) {
              s["buckets"] = Json::parse(
                  R"([[5,{"plan":"p","installMonth":"a","daysSinceInstall":"b","locale":"c"}]])");
            }),
            "invalid length 2, expected struct Bucket with 3 elements");
  EXPECT_EQ(
      with([](Json& s) {
        s["buckets"] = Json::parse(
            R"([[5,{"plan":"p","installMonth":"a","daysSinceInstall":"b","locale":"c"},[],0]])");
      }),
      "invalid length 4, expected fewer elements in array");
  EXPECT_EQ(with([&](Json& s) { bucket(s)["events"][0]["count"] = 4294967296; }),
            "invalid value: integer `4294967296`, expected u32");
  EXPECT_EQ(failure([] { read_snapshot(Json::parse(R"(["abc",1,2,30])")); }),
            "invalid length 4, expected struct Snapshot with 5 elements");
  EXPECT_EQ(failure([] { read_snapshot(Json::parse(R"(["abc",1,2,30,[],0])")); }),
            "invalid length 6, expected fewer elements in array");
  EXPECT_EQ(failure([] { read_snapshot(nullptr); }),
            "invalid type: null, expected struct Snapshot");
}

}  // namespace
}  // namespace lq::usage
