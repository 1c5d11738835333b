#include "usage_stats/installation.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "usage_stats/usage_error.h"
#include "usage_test_support.h"

namespace lq::usage {
namespace {

const std::string kId = "0123456789abcdef0123456789abcdef";

class InstallationTest : public test::UsageTest {
 protected:
  std::filesystem::path path() const { return file(std::string(kInstallationFile)); }

  std::string error_of(std::uint64_t opened, const std::string& origin,
                       const std::string& version) {
    try {
      load_installation(path(), opened, origin, version);
    } catch (const UsageError& error) {
      return error.what();
    }
    return "no error";
  }
};

TEST_F(InstallationTest, AMissingFileIsCreatedOnceAndThenOnlyRead) {
  const Installation made = load_installation(path(), 1700, "new", "1.9.0");
  EXPECT_EQ(made.id.size(), 32u);
  EXPECT_EQ(made.id.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(made.id[12], '4');  // version 4
  EXPECT_EQ(read(path()), R"({"id":")" + made.id +
                              R"(","firstOpenedAtMs":1700,"origin":"new","firstVersion":"1.9.0"})");
  const std::string text = read(path());
  EXPECT_EQ(load_installation(path(), 99, "existing", "2.0.0"), made);
  EXPECT_EQ(read(path()), text);
}

TEST_F(InstallationTest, UnusableValuesForANewRecordWriteNothing) {
  const std::string longest(48, 'a');
  EXPECT_EQ(load_installation(path(), 1, "unknown", longest).first_version, longest);
  std::filesystem::remove(path());
  EXPECT_EQ(load_installation(path(), 1, "unknown", "unknown").first_version, "unknown");
  std::filesystem::remove(path());
  const std::vector<std::tuple<std::uint64_t, std::string, std::string>> refused = {
      {0, "new", "1.9.0"},       {1, "New", "1.9.0"},      {1, "", "1.9.0"},    {1, "new", ""},
      {1, "new", longest + "a"}, {1, "new", "1.9.0-Beta"}, {1, "new", "1.9 0"}, {1, "new", "1/9"},
  };
  for (const auto& [opened, origin, version] : refused) {
    EXPECT_EQ(error_of(opened, origin, version), "Invalid usage installation origin")
        << opened << " " << origin << " " << version;
    EXPECT_FALSE(std::filesystem::exists(path()));
  }
}

TEST_F(InstallationTest, StoredFilesAreCheckedNotRepaired) {
  const auto record = [](const std::string& members) { return "{" + members + "}"; };
  const std::string id = "\"id\":\"" + kId + "\"";
  const std::string rest = R"("firstOpenedAtMs":5,"origin":"new","firstVersion":"1.0.0")";
  struct Case {
    std::string text;
    std::optional<Installation> expected;  // none: "Invalid usage installation identity"
  };
  const Installation plain{kId, 5, "new", "1.0.0"};
  const std::string upper_id = "0123456789ABCDEF0123456789ABCDEF";
  const std::vector<Case> cases = {
      {record(id + "," + rest), plain},
      {" \r\n\t" + record(rest + "," + id) + "\n ", plain},
      {record(id + R"(,"firstOpenedAtMs":5,"origin":"new")"),
       Installation{kId, 5, "new", "unknown"}},
      {record(id + "," + rest + R"(,"extra":{"a":[1,null]})"), plain},
      {record("\"id\":\"" + upper_id + "\"," + rest), Installation{upper_id, 5, "new", "1.0.0"}},
      {record("\"id\":\"01234567-89ab-cdef-0123-456789abcdef\"," + rest), std::nullopt},
      {record("\"id\":\"" + kId.substr(1) + "\"," + rest), std::nullopt},
      {record("\"id\":\"" + kId + "0\"," + rest), std::nullopt},
      {"", std::nullopt},
      {"\xEF\xBB\xBF" + record(id + "," + rest), std::nullopt},
      {record(id + "," + rest) + "x", std::nullopt},
      {record(id + "," + id + "," + rest), std::nullopt},
      {record(rest), std::nullopt},
      {record(id + R"(,"origin":"new")"), std::nullopt},
      {record(id + R"(,"firstOpenedAtMs":5)"), std::nullopt},
      {record(id + R"(,"firstOpenedAtMs":0,"origin":"new")"), std::nullopt},
      {record(id + R"(,"firstOpenedAtMs":-5,"origin":"new")"), std::nullopt},
      {record(id + R"(,"firstOpenedAtMs":5.0,"origin":"new")"), std::nullopt},
      {record(id + R"(,"firstOpenedAtMs":"5","origin":"new")"), std::nullopt},
      {record(id + R"(,"firstOpenedAtMs":5,"origin":"New")"), std::nullopt},
      {record(id + R"(,"firstOpenedAtMs":5,"origin":"new","firstVersion":"")"), std::nullopt},
      {record(id + R"(,"firstOpenedAtMs":5,"origin":"new","firstVersion":"1.0.0-RC")"),
       std::nullopt},
      {record(id + R"(,"firstOpenedAtMs":5,"origin":"new","firstVersion":null)"), std::nullopt},
      {"[]", std::nullopt},
  };
  for (const auto& c : cases) {
    write(path(), c.text);
    if (c.expected) {
      EXPECT_EQ(load_installation(path(), 9, "unknown", "9.9.9"), *c.expected) << c.text;
    } else {
      EXPECT_EQ(error_of(9, "unknown", "9.9.9"), "Invalid usage installation identity") << c.text;
    }
    EXPECT_EQ(read(path()), c.text);  // never rewritten
  }
}

TEST_F(InstallationTest, TheStoredFileMayHoldAtMost1024Bytes) {
  const std::string text =
      R"({"id":")" + kId + R"(","firstOpenedAtMs":5,"origin":"new","firstVersion":"1.0.0"})";
  write(path(), text + std::string(1024 - text.size(), ' '));
  EXPECT_EQ(load_installation(path(), 9, "new", "1.0.0").id, kId);
  write(path(), text + std::string(1025 - text.size(), ' '));
  EXPECT_EQ(error_of(9, "new", "1.0.0"), "Invalid usage installation identity");
}

TEST_F(InstallationTest, APathWithoutAFolderWritesNothing) {
  try {
    load_installation("", 5, "new", "1.0.0");
    FAIL() << "a path without a folder must fail";
  } catch (const UsageError& error) {
    EXPECT_STREQ(error.what(), "Missing usage directory");
  }
}

TEST(InstallationRecord, BothFormsKeepTheirMemberOrderAndExactNumbers) {
  const auto largest = std::numeric_limits<std::uint64_t>::max();
  const Installation record{kId, largest, "unknown", "unknown"};
  const std::string text = installation_to_json(record);
  EXPECT_EQ(text, R"({"id":")" + kId +
                      R"(","firstOpenedAtMs":18446744073709551615,"origin":"unknown",)"
                      R"("firstVersion":"unknown"})");
  EXPECT_EQ(installation_to_json(record), text);
  EXPECT_EQ(installation_to_value(record).dump(),
            R"({"firstOpenedAtMs":18446744073709551615,"firstVersion":"unknown","id":")" + kId +
                R"(","origin":"unknown"})");
  const Installation odd{"a\"b\\c", 1, "x", "y"};
  EXPECT_EQ(Json::parse(installation_to_json(odd))["id"], "a\"b\\c");
  EXPECT_EQ(Json::parse(installation_to_value(odd).dump())["id"], "a\"b\\c");
}

}  // namespace
}  // namespace lq::usage
