#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "contract/data_folder.h"
#include "contract/project_id.h"
#include "result.h"

namespace lq {
namespace {

std::string repeated(const nlohmann::json& entry) {
  const std::string unit = entry.at("id").get<std::string>();
  std::string id;
  const int times = entry.value("repeat", 1);
  for (int i = 0; i < times; ++i) id += unit;
  return id;
}

// The same table runs against the pages' rule in web/src.
TEST(ProjectId, SharedTableOfCases) {
  std::ifstream file(LQ_PROJECT_ID_CASES);
  ASSERT_TRUE(file) << LQ_PROJECT_ID_CASES;
  const auto table = nlohmann::json::parse(file);
  ASSERT_FALSE(table.at("cases").empty());
  for (const auto& entry : table.at("cases")) {
    const std::string id = repeated(entry);
    EXPECT_EQ(is_safe_project_id(id), entry.at("safe").get<bool>()) << entry.dump();
    EXPECT_EQ(is_plain_project_id(id), entry.at("plain").get<bool>()) << entry.dump();
  }
}

TEST(BridgeNames, KeyAndRequestIdMakeEachName) {
  EXPECT_EQ(bridge_request_name("p1"), "p1.agent-request.json");
  EXPECT_EQ(bridge_request_part_name(kAppRequestKey, "17-4-9"),
            "_app.17-4-9.agent-request.json.part");
  EXPECT_EQ(bridge_result_name("p1", "17-4-9"), "p1.17-4-9.agent-result.json");
}

// Only the names a loop claims wake it: not the staging, claimed, quarantined or result files.
TEST(BridgeNames, PublishedRequestNames) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"_app.agent-request.json", true},
      {"p1.agent-request.json", true},
      {"p1.visual-request.json", true},
      {".agent-request.json", false},
      {"p1.17-4-9.agent-request.json.part", false},
      {"p1.agent-request.json.5f0c.processing", false},
      {"p1.agent-request.json.invalid-17-5f0c.json", false},
      {"p1.17-4-9.agent-result.json", false},
      {"p1.17-4-9.visual-request.json.part", false},
      {"editor-presence.json", false},
  };
  for (const auto& [name, published] : cases) {
    EXPECT_EQ(is_published_request_name(name), published) << name;
  }
}

Result<void> refuse_when(bool refuse) {
  if (refuse) return Failure{"No."};
  return {};
}

TEST(VoidResult, CarriesOnlyTheFailure) {
  EXPECT_TRUE(refuse_when(false).ok());
  const auto refused = refuse_when(true);
  EXPECT_FALSE(refused);
  EXPECT_EQ(refused.error(), "No.");
}

}  // namespace
}  // namespace lq
