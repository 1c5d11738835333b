#include "usage_stats/settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "usage_stats/usage_error.h"
#include "usage_test_support.h"

namespace lq::usage {
namespace {

class UsageSettingsTest : public test::UsageTest {
 protected:
  Json stored_file() const { return Json::parse(read(file("usage-stats.json"))); }
};

TEST_F(UsageSettingsTest, FreshInstallationRecordsANewFirstLaunch) {
  const auto before = usage_now_ms();
  const Json answer = usage_stats_settings(env_);
  EXPECT_EQ(answer["enabled"], true);
  EXPECT_EQ(answer["installedBeforeStats"], false);
  const auto first = answer["firstLaunchMs"].get<std::uint64_t>();
  EXPECT_GE(first, before);
  EXPECT_LE(first, usage_now_ms());
  EXPECT_EQ(stored_file(), Json({{"firstLaunchMs", first},
                                 {"installedBeforeStats", false},
                                 {"installationOrigin", "new"},
                                 {"installationFirstVersion", "1.9.0"}}));
  // A second call, and the next process, find it recorded and write nothing.
  const auto written = read(file("usage-stats.json"));
  EXPECT_EQ(usage_stats_settings(env_), answer);
  EXPECT_EQ(usage_stats_settings(next_process()), answer);
  EXPECT_EQ(read(file("usage-stats.json")), written);
}

TEST_F(UsageSettingsTest, OriginFollowsProjectsAndAnEarlierSettingsFile) {
  struct Case {
    const char* label;
    void (*prepare)(const std::filesystem::path& data);
    const char* origin;
  };
  const std::vector<Case> cases = {
      {"stray_file_in_projects",
       [](const std::filesystem::path& d) { write(d / "projects" / "notes.txt", "x"); },
       "existing"},
      {"empty_subfolder_in_projects",
       [](const std::filesystem::path& d) {
         std::filesystem::create_directories(d / "projects/a");
       },
       "existing"},
      {"empty_projects",
       [](const std::filesystem::path& d) { std::filesystem::create_directories(d / "projects"); },
       "new"},
      {"projects_is_a_file", [](const std::filesystem::path& d) { write(d / "projects", "x"); },
       "new"},
      {"file_with_only_enabled",
       [](const std::filesystem::path& d) { write(d / "usage-stats.json", R"({"enabled":true})"); },
       "unknown"},
      {"empty_projects_and_a_file",
       [](const std::filesystem::path& d) {
         std::filesystem::create_directories(d / "projects");
         write(d / "usage-stats.json", "{}");
       },
       "unknown"},
  };
  for (const auto& c : cases) {
    std::filesystem::remove_all(data());
    std::filesystem::create_directories(data());
    c.prepare(data());
    const auto env = next_process();
    const Json answer = usage_stats_settings(env);
    const Json stored = stored_file();
    EXPECT_EQ(stored["installationOrigin"], c.origin) << c.label;
    const bool existing = std::string(c.origin) == "existing";
    EXPECT_EQ(stored["installedBeforeStats"], existing) << c.label;
    EXPECT_EQ(answer["installedBeforeStats"], existing) << c.label;
  }
}

TEST_F(UsageSettingsTest, AStoredSwitchOffWithoutAFileGivesUnknown) {
  env_.stores->open("usage-stats.json")->set("enabled", false);  // as after a failed save
  const Json answer = usage_stats_settings(env_);
  EXPECT_EQ(answer["enabled"], false);
  EXPECT_EQ(stored_file()["installationOrigin"], "unknown");
}

TEST_F(UsageSettingsTest, AnUnusableFirstLaunchIsRecordedAnew) {
  // 0 is what a clock before 1970 stored; it is recorded again rather than kept for good.
  for (const char* stored : {"1.7e12", "-5", "\"1700000000000\"", "null", "0"}) {
    write(file("usage-stats.json"),
          std::string(R"({"firstLaunchMs":)") + stored +
              R"(,"installationOrigin":"new","dailyId":"d","enabled":false})");
    const auto env = next_process();
    const Json answer = usage_stats_settings(env);
    const Json file_now = stored_file();
    EXPECT_TRUE(file_now["firstLaunchMs"].is_number_unsigned()) << stored;
    EXPECT_NE(file_now["firstLaunchMs"], 0) << stored;
    EXPECT_EQ(answer["firstLaunchMs"], file_now["firstLaunchMs"]) << stored;
    EXPECT_EQ(file_now["installationOrigin"], "unknown") << stored;
    EXPECT_EQ(file_now["dailyId"], "d") << stored;  // other members stay
    EXPECT_EQ(answer["enabled"], false) << stored;
  }
}

TEST_F(UsageSettingsTest, ARecordedFirstLaunchIsAnsweredAndNothingWritten) {
  const std::string text =
      R"({"enabled":"false","firstLaunchMs":1234,"installedBeforeStats":"true"})";
  write(file("usage-stats.json"), text);
  const Json answer = usage_stats_settings(env_);
  EXPECT_EQ(answer,
            Json({{"enabled", true}, {"firstLaunchMs", 1234}, {"installedBeforeStats", false}}));
  EXPECT_EQ(read(file("usage-stats.json")), text);
}

TEST_F(UsageSettingsTest, SuppressedAnswersTheCurrentTimeAndCreatesNoFile) {
  env_.arguments = {"--no-usage-stats"};
  const auto before = usage_now_ms();
  const Json answer = usage_stats_settings(env_);
  EXPECT_GE(answer["firstLaunchMs"].get<std::uint64_t>(), before);
  EXPECT_EQ(answer["enabled"], true);
  EXPECT_FALSE(exists("usage-stats.json"));
  // A later process without the switch records the first launch.
  auto later = next_process();
  later.arguments.clear();
  usage_stats_settings(later);
  EXPECT_EQ(stored_file()["installationOrigin"], "new");
}

TEST_F(UsageSettingsTest, AFailedSaveIsReportedAndTheValuesStayInTheStore) {
  // The store is open, then its folder becomes a file, so the save cannot create it.
  const auto folder = data() / "sub";
  env_.stores = std::make_shared<KvStores>(folder, [](const StoreChange&) {});
  env_.data_dir = [folder] { return folder; };
  env_.stores->open("usage-stats.json");
  write(folder, "a file where the folder would go");
  EXPECT_THROW(usage_stats_settings(env_), UsageError);
  const Json again = usage_stats_settings(env_);
  EXPECT_EQ(again["firstLaunchMs"], *env_.stores->open("usage-stats.json")->get("firstLaunchMs"));
  EXPECT_EQ(*env_.stores->open("usage-stats.json")->get("installationOrigin"), "new");
}

TEST_F(UsageSettingsTest, AnUnnamedDataFolderFailsWithItsText) {
  env_.data_dir = []() -> std::filesystem::path { throw std::runtime_error("no home folder"); };
  try {
    usage_stats_settings(env_);
    FAIL() << "an unnamed data folder must fail";
  } catch (const UsageError& error) {
    EXPECT_STREQ(error.what(), "no home folder");
  }
}

TEST(FirstLaunchRecord, ReadsTheInstallationDefaults) {
  struct Case {
    Json stored;
    std::optional<std::uint64_t> first_launch_ms;
    std::string origin;
    std::string version;
  };
  const std::vector<Case> cases = {
      {Json::object(), std::nullopt, "existing", "unknown"},
      {{{"firstLaunchMs", 0}}, std::nullopt, "existing", "unknown"},
      {{{"firstLaunchMs", 17},
        {"installationOrigin", "new"},
        {"installationFirstVersion", "2.0.0"}},
       17,
       "new",
       "2.0.0"},
      {{{"firstLaunchMs", 17.0}, {"installationOrigin", 1}, {"installationFirstVersion", nullptr}},
       std::nullopt,
       "existing",
       "unknown"},
  };
  for (const auto& c : cases) {
    test::CleanEnvironment clean;
    lq::test::TempDir folder;
    KvStores stores(folder.path(), [](const StoreChange&) {});
    const auto settings = stores.open("usage-stats.json");
    for (const auto& [key, value] : c.stored.items()) settings->set(key, value);
    const auto record = read_first_launch(*settings);
    EXPECT_EQ(record.first_launch_ms, c.first_launch_ms) << c.stored.dump();
    EXPECT_EQ(record.origin, c.origin) << c.stored.dump();
    EXPECT_EQ(record.first_version, c.version) << c.stored.dump();
  }
}

}  // namespace
}  // namespace lq::usage
