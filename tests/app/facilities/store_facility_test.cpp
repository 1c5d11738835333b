#include <gtest/gtest.h>

#include <fstream>

#include "facility_test_support.h"

namespace lq::shell {
namespace {

using testing::Call;
using testing::TempDir;

class StoreFacilityTest : public ::testing::Test {
 protected:
  TempDir data_;
  std::vector<StoreChange> changes_;
  std::shared_ptr<KvStores> stores_ = std::make_shared<KvStores>(
      data_.path(), [this](const StoreChange& change) { changes_.push_back(change); });
  std::shared_ptr<Resources> resources_ = std::make_shared<Resources>();
  std::unique_ptr<Facility> store_ = make_store_facility(stores_, resources_);

  Json call(const std::string& op, Json args, const std::string& label = "main") {
    return Call(*store_, op, std::move(args), label).ok();
  }
};

TEST_F(StoreFacilityTest, PagesWorkOnTheCoresStoreAndSaveIt) {
  const auto rid = call("load", {{"path", "window-settings.json"}});
  ASSERT_TRUE(rid.is_number_unsigned());
  EXPECT_EQ(call("load", {{"path", "window-settings.json"}}), rid);  // one handle per window

  call("set", {{"rid", rid}, {"key", "windowBackground"}, {"value", "#336699"}});
  call("set", {{"rid", rid}, {"key", "panels"}, {"value", {{"left", 240}}}});
  EXPECT_EQ(call("get", {{"rid", rid}, {"key", "windowBackground"}}),
            Json::array({"#336699", true}));
  EXPECT_EQ(call("get", {{"rid", rid}, {"key", "absent"}}), Json::array({nullptr, false}));
  EXPECT_EQ(call("has", {{"rid", rid}, {"key", "panels"}}), true);
  EXPECT_EQ(call("keys", {{"rid", rid}}), Json::array({"panels", "windowBackground"}));
  EXPECT_EQ(call("values", {{"rid", rid}}), Json::array({{{"left", 240}}, "#336699"}));
  EXPECT_EQ(call("entries", {{"rid", rid}}),
            Json::array({Json::array({"panels", {{"left", 240}}}),
                         Json::array({"windowBackground", "#336699"})}));
  EXPECT_EQ(call("length", {{"rid", rid}}), 2);

  // The core holds the same object: what a page set is there, and a save writes both sides.
  auto core_side = stores_->open("window-settings.json");
  EXPECT_EQ(core_side->get("windowBackground"), Json("#336699"));
  core_side->set("minimizeToTray", true);
  call("save", {{"rid", rid}});
  std::ifstream file(data_.path() / "window-settings.json");
  EXPECT_EQ(Json::parse(file), (Json{{"windowBackground", "#336699"},
                                     {"panels", {{"left", 240}}},
                                     {"minimizeToTray", true}}));

  EXPECT_EQ(call("delete", {{"rid", rid}, {"key", "panels"}}), true);
  EXPECT_EQ(call("delete", {{"rid", rid}, {"key", "panels"}}), false);
  call("clear", {{"rid", rid}});
  EXPECT_EQ(call("length", {{"rid", rid}}), 0);
  call("reload", {{"rid", rid}});
  EXPECT_EQ(call("length", {{"rid", rid}}), 3);
}

TEST_F(StoreFacilityTest, ChangesCarryThePathAndThePagesHandle) {
  auto core_side = stores_->open("window-settings.json");
  core_side->set("minimizeToTray", true);  // before any page holds it
  const auto rid = call("load", {{"path", "window-settings.json"}});
  call("set", {{"rid", rid}, {"key", "windowBackground"}, {"value", "#000000"}});
  call("delete", {{"rid", rid}, {"key", "windowBackground"}});
  core_side->set("minimizeToTray", false);
  ASSERT_EQ(changes_.size(), 4u);
  EXPECT_FALSE(changes_[0].resource_id.has_value());
  for (std::size_t i = 1; i < changes_.size(); ++i) {
    EXPECT_EQ(changes_[i].resource_id, rid.get<std::uint32_t>());
    EXPECT_EQ(changes_[i].path, data_.path() / "window-settings.json");
  }
  EXPECT_EQ(changes_[1].value, Json("#000000"));
  EXPECT_FALSE(changes_[2].value.has_value());
  EXPECT_EQ(changes_[3].key, "minimizeToTray");
}

TEST_F(StoreFacilityTest, GetStoreFindsOnlyOpenStores) {
  EXPECT_EQ(call("get_store", {{"path", "usage-stats.json"}}), nullptr);
  stores_->open("usage-stats.json");
  const auto rid = call("get_store", {{"path", "usage-stats.json"}});
  ASSERT_TRUE(rid.is_number_unsigned());
  EXPECT_EQ(call("load", {{"path", "usage-stats.json"}}), rid);
}

TEST_F(StoreFacilityTest, HandlesAreTheWindowsOwnAndOfTheirOwnKind) {
  const auto rid = call("load", {{"path", "window-settings.json"}});
  EXPECT_NE(Call(*store_, "get", {{"rid", rid}, {"key", "k"}}, "recorder").error().find("no store"),
            std::string::npos);
  // A file handle of the same window must not be read as a store.
  const auto file_rid = resources_->add(std::make_shared<std::string>("not a store"), "main");
  EXPECT_NE(Call(*store_, "keys", {{"rid", file_rid}}).error().find("no store"), std::string::npos);
  ASSERT_TRUE(resources_->close(rid.get<std::uint32_t>(), "main"));
  EXPECT_NE(Call(*store_, "keys", {{"rid", rid}}).error().find("no store"), std::string::npos);
  // A fresh load after the close gives a working handle again.
  const auto again = call("load", {{"path", "window-settings.json"}});
  EXPECT_NE(again, rid);
  EXPECT_EQ(call("length", {{"rid", again}}), 0);
}

TEST_F(StoreFacilityTest, UnusableStoresAndArgumentsAreSentences) {
  // A damaged file is an empty store, not an error: the user's next change replaces it.
  std::ofstream(data_.path() / "broken.json") << "{";
  EXPECT_EQ(call("length", {{"rid", call("load", {{"path", "broken.json"}})}}), 0);
  EXPECT_NE(Call(*store_, "load", {{"path", "../outside.json"}})
                .error()
                .find("must be a file name inside"),
            std::string::npos);
  EXPECT_EQ(Call(*store_, "load", {}).error(), "command store:load missing required key path");
  EXPECT_EQ(
      Call(*store_, "get", {{"rid", -1}, {"key", "k"}}).error().rfind("invalid args `rid`", 0), 0u);
}

}  // namespace
}  // namespace lq::shell
