#include "common/helpers.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "scoped_env.h"
#include "temp_dir.h"

namespace lq::agent {
namespace {

using test::ScopedEnv;

TEST(WriteJson, CompactSortedAndEscaped) {
  const Json value = Json::parse(R"({"b": 1, "a": [true, null], "Z": "x"})");
  EXPECT_EQ(write_json(value), R"({"Z":"x","a":[true,null],"b":1})");

  const Json text = std::string("tab\tline\nquote\"back\\bell\x07 é ✓");
  EXPECT_EQ(write_json(text), "\"tab\\tline\\nquote\\\"back\\\\bell\\u0007 é ✓\"");
}

TEST(WriteJson, LongPlainStringsAndTheirNeighboursInContainers) {
  // A picture's base64 text goes out as it is; the characters around the plain range still get
  // JSON's escapes wherever they stand, in keys as in values.
  const std::string picture(300000, 'Q');
  Json value = Json::object();
  value["content"] = Json::array(
      {Json{{"data", picture + "+/="}, {"type", "image"}}, Json::array(), Json::object()});
  value["edge\x7f"] = " ~\x7f";
  value["key\"q"] = std::string("\x1f\x20\\");
  value["\xc3\xa9"] = "\xe2\x9c\x93";
  EXPECT_EQ(write_json(value), R"({"content":[{"data":")" + picture +
                                   "+/=\",\"type\":\"image\"},[],{}],\"edge\x7f\":\" ~\x7f\","
                                   "\"key\\\"q\":\"\\u001f \\\\\",\"\xc3\xa9\":\"\xe2\x9c\x93\"}");
}

TEST(WriteJson, Numbers) {
  struct Case {
    Json value;
    const char* text;
  };
  const Case cases[] = {
      {1.0, "1.0"},
      {0.1, "0.1"},
      {2.5e-7, "2.5e-07"},
      {-3, "-3"},
      {std::numeric_limits<double>::quiet_NaN(), "null"},
      {std::numeric_limits<double>::infinity(), "null"},
      {18446744073709551615ULL, "18446744073709551615"},
  };
  for (const auto& c : cases) EXPECT_EQ(write_json(c.value), c.text);
  // The shortest form reads back to the same double.
  const double third = 1.0 / 3.0;
  EXPECT_EQ(Json::parse(write_json(third)).get<double>(), third);
}

TEST(WriteJson, InvalidUtf8InAStringDoesNotFail) {
  const Json text = std::string(
      "a\xff"
      "b");
  EXPECT_EQ(write_json(text),
            "\"a\xEF\xBF\xBD"
            "b\"");
}

TEST(ReadJson, OneValueOfBoundedDepth) {
  struct Case {
    std::string text;
    bool reads;
  };
  const auto nested = [](int depth) {
    return std::string(static_cast<std::size_t>(depth), '[') +
           std::string(static_cast<std::size_t>(depth), ']');
  };
  const Case cases[] = {
      {R"({"a":1})", true},
      {" \t[1, {\"b\": null}]\r ", true},
      {"\"text\"", true},
      {"", false},
      {"  ", false},
      {R"({"a":1} {"b":2})", false},
      {"1 2", false},
      {R"({"a":)", false},
      {nested(kMaxJsonDepth), true},
      {nested(kMaxJsonDepth + 1), false},
      {R"({"k":)" + nested(kMaxJsonDepth) + "}", false},
      {nested(1000000), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(read_json(c.text).has_value(), c.reads) << c.text.substr(0, 40);
  }
  EXPECT_EQ(read_json(R"( {"b":[1,2.5]} )"), Json::parse(R"({"b":[1,2.5]})"));
}

TEST(AppDataDir, OverrideIsTakenAsItStands) {
  ScopedEnv override_dir("LUMENQUILL_APP_DATA_DIR", " /no/such/folder ");
  const auto dir = app_data_dir();
  ASSERT_TRUE(dir.ok());
  EXPECT_EQ(dir.value(), " /no/such/folder ");
}

TEST(AppDataDir, InvalidUnicodeOverrideFallsBackToTheUsualFolder) {
  ScopedEnv override_dir("LUMENQUILL_APP_DATA_DIR", "/tmp/\xff");
  ScopedEnv data_home("XDG_DATA_HOME", "/data/home");
  const auto dir = app_data_dir();
  ASSERT_TRUE(dir.ok());
  EXPECT_EQ(dir.value(), "/data/home/com.harrowmint.lumenquill");
}

TEST(AppDataDir, LinuxDefaults) {
  ScopedEnv override_dir("LUMENQUILL_APP_DATA_DIR", nullptr);
  {
    ScopedEnv data_home("XDG_DATA_HOME", "/xdg");
    EXPECT_EQ(app_data_dir().value(), "/xdg/com.harrowmint.lumenquill");
  }
  {
    // A relative XDG_DATA_HOME is invalid by the XDG rules and ignored.
    ScopedEnv data_home("XDG_DATA_HOME", "relative");
    ScopedEnv home("HOME", "/home/u");
    EXPECT_EQ(app_data_dir().value(), "/home/u/.local/share/com.harrowmint.lumenquill");
  }
  {
    ScopedEnv data_home("XDG_DATA_HOME", nullptr);
    ScopedEnv home("HOME", nullptr);
    // Without $HOME the user database names the home folder, as it does for the desktop
    // application.
    const passwd* user = ::getpwuid(::getuid());
    ASSERT_NE(user, nullptr);
    const auto dir = app_data_dir();
    ASSERT_TRUE(dir.ok());
    EXPECT_EQ(dir.value(),
              std::filesystem::path(user->pw_dir) / ".local/share/com.harrowmint.lumenquill");
  }
}

TEST(RequiredStringArg, Table) {
  struct Case {
    const char* args;
    std::optional<std::string> value;
  };
  const Case cases[] = {
      {R"({"projectId": "p1"})", "p1"},
      {R"({"projectId": ""})", ""},
      {R"({"projectId": "  padded "})", "  padded "},
      {R"({"projectId": 5})", std::nullopt},
      {R"({"projectId": null})", std::nullopt},
      {R"({"projectId": ["p1"]})", std::nullopt},
      {R"({"projectId": {"id": "p1"}})", std::nullopt},
      {R"({"project_id": "p1"})", std::nullopt},
      {R"(["projectId"])", std::nullopt},
      {"null", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto result = required_string_arg(Json::parse(c.args), "projectId");
    if (c.value) {
      ASSERT_TRUE(result.ok()) << c.args;
      EXPECT_EQ(result.value(), *c.value);
    } else {
      ASSERT_FALSE(result.ok()) << c.args;
      EXPECT_EQ(result.error(), "Missing projectId");
    }
  }
}

TEST(JsonTextResult, WrapsCompactJsonInOneTextPart) {
  const Json result = json_text_result(Json::parse(R"({"b": 1, "a": [true, null]})"));
  EXPECT_EQ(write_json(result),
            R"({"content":[{"text":"{\"a\":[true,null],\"b\":1}","type":"text"}]})");
  EXPECT_FALSE(result.contains("isError"));
  EXPECT_EQ(json_text_result("hi")["content"][0]["text"], "\"hi\"");
}

TEST(ErrorResult, OneTextPartMarkedAsError) {
  EXPECT_EQ(write_json(error_result("Missing folder")),
            R"({"content":[{"text":"Missing folder","type":"text"}],"isError":true})");
}

TEST(ParseJsonText, OneValueOrTheReadersMessage) {
  EXPECT_EQ(parse_json_text(" {\"a\":1} \n").value(), (Json{{"a", 1}}));
  // A leading byte-order mark is skipped, as every other reader of the server skips it.
  EXPECT_EQ(parse_json_text("\xEF\xBB\xBF{\"a\":1}").value(), (Json{{"a", 1}}));
  struct Case {
    std::string text;
    std::string message_start;
    std::string message_end;
  };
  const std::vector<Case> cases = {
      {"", "syntax error while parsing value", " at line 1 column 1"},
      {"{} {}", "syntax error while parsing value", " at line 1 column 4"},
      {"[1,\n2", "syntax error while parsing array", " at line 2 column 2"},
      {"\"\xff\"", "syntax error while parsing value", " at line 1 column 2"},
      {std::string(200, '[') + std::string(200, ']'), "JSON nests deeper than 128 levels", ""},
  };
  for (const auto& c : cases) {
    const auto parsed = parse_json_text(c.text);
    ASSERT_FALSE(parsed) << c.text.substr(0, 20);
    EXPECT_TRUE(parsed.error().starts_with(c.message_start)) << parsed.error();
    EXPECT_TRUE(parsed.error().ends_with(c.message_end)) << parsed.error();
  }
}

TEST(MemberNumberText, TheNumberAsWrittenOfTheLastMatchingMember) {
  struct Case {
    std::string text;
    std::optional<std::string> number;
  };
  const std::vector<Case> cases = {
      {R"({"id":123456789012345678901234567890})", "123456789012345678901234567890"},
      {R"( { "a" : {"id":1} , "id" : -1.5e+3 } )", "-1.5e+3"},
      {R"({"x":"\"id\":2","id":3})", "3"},
      {R"({"id":1,"id":2})", "2"},
      {R"({"id":1,"id":"s"})", std::nullopt},
      {R"({"id":[1],"id":7})", "7"},
      {R"({"ids":1})", std::nullopt},
      {R"({"a":[{"id":1}],"b":{"c":"]}"}})", std::nullopt},
      {"\xEF\xBB\xBF{\"id\":4}", "4"},
      {"[1]", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto found = member_number_text(c.text, "id");
    EXPECT_EQ(found ? std::optional<std::string>(*found) : std::nullopt, c.number) << c.text;
  }
}

TEST(ReadFileBytes, TheWholeFileOrTheSystemsError) {
  test::TempDir dir;
  const std::string content = std::string(200000, 'x') + std::string("\0end", 4);
  std::ofstream(dir / "f", std::ios::binary) << content;
  EXPECT_EQ(read_file_bytes(dir.path() / "f", content.size()).value(), content);
  EXPECT_EQ(read_file_bytes(dir.path() / "f", content.size() - 1).error(), "file too large");
  EXPECT_EQ(read_file_bytes(dir.path() / "missing", 10).error(),
            "No such file or directory (os error 2)");
  EXPECT_EQ(read_file_bytes(dir.path(), 10).error(), "Is a directory (os error 21)");
}

}  // namespace
}  // namespace lq::agent
