#include "usage_stats/switches.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <utility>
#include <vector>

#include "usage_stats/usage_error.h"
#include "usage_test_support.h"

namespace lq::usage {
namespace {

using test::UsageTest;

struct SwitchCase {
  const char* label;
  std::vector<std::string> arguments;
  std::vector<std::pair<const char*, const char*>> variables;
  bool suppressed;
};

class SuppressionTest : public ::testing::TestWithParam<SwitchCase> {
 protected:
  test::CleanEnvironment clean_;
};

TEST_P(SuppressionTest, FollowsTheCommandLineAndTheEnvironment) {
  const SwitchCase& c = GetParam();
  for (const auto& [name, value] : c.variables) ::setenv(name, value, 1);
  EXPECT_EQ(usage_stats_suppressed(c.arguments), c.suppressed);
  EXPECT_EQ(usage_stats_endpoint(c.arguments).has_value(), !c.suppressed);
}

INSTANTIATE_TEST_SUITE_P(
    Switches, SuppressionTest,
    ::testing::Values(SwitchCase{"nothing_set", {}, {}, false},
                      SwitchCase{"flag_anywhere", {"--project", "a", "--no-usage-stats"}, {}, true},
                      SwitchCase{"flag_other_case", {"--No-Usage-Stats"}, {}, false},
                      SwitchCase{"flag_with_value", {"--no-usage-stats=1"}, {}, false},
                      SwitchCase{"flag_single_dash", {"-no-usage-stats"}, {}, false},
                      SwitchCase{"ci_true_blanks_capitals", {}, {{"CI", " TRUE "}}, true},
                      SwitchCase{"ci_on", {}, {{"CI", "on"}}, false},
                      SwitchCase{"ci_one", {}, {{"CI", "1"}}, true},
                      SwitchCase{"codex_ci_yes", {}, {{"CODEX_CI", "Yes"}}, true},
                      SwitchCase{"disable_no_break_space",
                                 {},
                                 {{"LUMENQUILL_DISABLE_USAGE_STATS",
                                   "\xC2\xA0"
                                   "1\t"}},
                                 true},
                      SwitchCase{"do_not_track_empty", {}, {{"DO_NOT_TRACK", ""}}, false},
                      SwitchCase{"do_not_track_blanks", {}, {{"DO_NOT_TRACK", "   "}}, false},
                      SwitchCase{"do_not_track_words_that_do_not_count",
                                 {},
                                 {{"DO_NOT_TRACK", "0"},
                                  {"CI", "false"},
                                  {"CODEX_CI", "no"},
                                  {"LUMENQUILL_DISABLE_USAGE_STATS", "y"}},
                                 false},
                      SwitchCase{"affirmative_two", {}, {{"DO_NOT_TRACK", "2"}}, false},
                      SwitchCase{"affirmative_not_utf8",
                                 {},
                                 {{"CI",
                                   "\xFF"
                                   "1"}},
                                 false},
                      SwitchCase{"claudecode_zero", {}, {{"CLAUDECODE", "0"}}, true},
                      SwitchCase{"claudecode_blank", {}, {{"CLAUDECODE", " "}}, true},
                      SwitchCase{"claudecode_empty", {}, {{"CLAUDECODE", ""}}, false},
                      SwitchCase{"codex_thread", {}, {{"CODEX_THREAD_ID", "t"}}, true},
                      SwitchCase{"codex_session", {}, {{"CODEX_SESSION_ID", "s"}}, true},
                      SwitchCase{"cursor_agent_not_utf8", {}, {{"CURSOR_AGENT", "\xFF"}}, true}),
    [](const auto& param_info) { return std::string(param_info.param.label); });

struct EndpointCase {
  const char* label;
  const char* override_url;  // null: unset
  const char* expected;      // null: the default endpoint
};

class EndpointTest : public ::testing::TestWithParam<EndpointCase> {
 protected:
  test::CleanEnvironment clean_;
};

TEST_P(EndpointTest, TakesAnHttpsOverrideElseTheDefault) {
  const EndpointCase& c = GetParam();
  if (c.override_url != nullptr) ::setenv("LUMENQUILL_STATS_URL", c.override_url, 1);
  const auto endpoint = usage_stats_endpoint({});
  ASSERT_TRUE(endpoint.has_value());
  if (c.expected != nullptr) {
    EXPECT_EQ(*endpoint, c.expected);
  } else {
    EXPECT_TRUE(endpoint->starts_with("https://")) << *endpoint;
    EXPECT_TRUE(endpoint->ends_with("/v3/sessions")) << *endpoint;
    EXPECT_EQ(endpoint->find("example"), std::string::npos) << *endpoint;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Switches, EndpointTest,
    ::testing::Values(EndpointCase{"unset", nullptr, nullptr},
                      EndpointCase{"http_scheme", "http://example.test/v3", nullptr},
                      EndpointCase{"capital_scheme", "HTTPS://example.test/v3", nullptr},
                      EndpointCase{"leading_blank", " https://example.test/v3", nullptr},
                      EndpointCase{"empty", "", nullptr},
                      EndpointCase{"not_utf8", "https://example.test/\xFF", nullptr},
                      EndpointCase{"bare_scheme", "https://", "https://"},
                      EndpointCase{"trailing_blanks_kept", "https://example.test/in  ",
                                   "https://example.test/in  "}),
    [](const auto& param_info) { return std::string(param_info.param.label); });

TEST(UsageEndpoint, IsNoneWhileSuppressedWhateverTheOverride) {
  test::CleanEnvironment clean;
  ::setenv("LUMENQUILL_STATS_URL", "https://example.test/v3", 1);
  EXPECT_EQ(usage_stats_endpoint({"--no-usage-stats"}), std::nullopt);
}

class UsageEnabledTest : public UsageTest {};

TEST_F(UsageEnabledTest, ReadsOnlyABooleanAsTheUsersSwitch) {
  const std::vector<std::pair<std::optional<Json>, bool>> cases = {
      {std::nullopt, true},  {Json(false), false}, {Json(true), true},
      {Json("false"), true}, {Json(0), true},      {Json(nullptr), true}};
  for (const auto& [stored, expected] : cases) {
    const auto settings = env_.stores->open("usage-stats.json");
    settings->clear();
    if (stored) settings->set("enabled", *stored);
    EXPECT_EQ(usage_stats_enabled(env_), expected) << (stored ? stored->dump() : "absent");
  }
}

TEST_F(UsageEnabledTest, SuppressedIsOffWithoutOpeningTheStore) {
  write(file("usage-stats.json"), "{\"enabled\": true}");
  env_.arguments = {"--no-usage-stats"};
  EXPECT_FALSE(usage_stats_enabled(env_));
  EXPECT_EQ(env_.stores->find("usage-stats.json"), nullptr);
}

TEST_F(UsageEnabledTest, ADamagedSettingsFileReadsAsEmpty) {
  write(file("usage-stats.json"), "not json");
  EXPECT_TRUE(usage_stats_enabled(env_));
  const auto settings = env_.stores->find("usage-stats.json");
  ASSERT_NE(settings, nullptr);
  EXPECT_EQ(settings->length(), 0u);
}

TEST(UsageLabel, ChecksAndLowersLabels) {
  const std::string longest(48, 'a');
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"Export_Done", "export_done"},
      {"pt-BR", "pt-br"},
      {"7", "7"},
      {"V1.2+build:3_x", "v1.2+build:3_x"},
      {longest, longest},
      {longest + "a", std::nullopt},
      {"", std::nullopt},
      {"-a", std::nullopt},
      {"_a", std::nullopt},
      {".a", std::nullopt},
      {":a", std::nullopt},
      {"+a", std::nullopt},
      {"a b", std::nullopt},
      {"a/b", std::nullopt},
      {"caf\xC3\xA9", std::nullopt},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(usage_stats_label(text), expected) << text;
}

}  // namespace
}  // namespace lq::usage
