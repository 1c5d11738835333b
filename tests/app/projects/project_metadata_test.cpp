#include "projects/project_metadata.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "commands/command_table.h"
#include "contract/project_id.h"
#include "dispatch_test_support.h"
#include "json_reading.h"
#include "temp_dir.h"

namespace lq {
namespace {

using Json = nlohmann::json;

// Collects the warnings of a scan (they may come from several threads).
class Warnings {
 public:
  MetadataWarn sink() {
    return [this](std::string_view line) {
      const std::scoped_lock lock(mutex_);
      lines_.emplace_back(line);
    };
  }
  std::vector<std::string> lines() {
    const std::scoped_lock lock(mutex_);
    return lines_;
  }
  bool any_starting(std::string_view prefix) {
    for (const auto& line : lines()) {
      if (line.starts_with(prefix)) return true;
    }
    return false;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

void write_text(const std::filesystem::path& path, std::string_view text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// A project file as the pages write it: the summary keys, then "transcript".
std::string page_project(std::string_view id, std::string_view transcript = "{\"words\":[]}") {
  return R"({"id":")" + std::string(id) +
         R"(","name":"Talk","createdAt":1700000000000,"updatedAt":1700000000500,"version":5,)"
         R"("transcript":)" +
         std::string(transcript) + "}";
}

std::vector<std::string> file_ids(const std::vector<ProjectMetadata>& entries) {
  std::vector<std::string> ids;
  for (const auto& entry : entries) ids.push_back(entry.file_id);
  return ids;
}

std::vector<ProjectMetadata> scan(const std::filesystem::path& folder, Warnings& warnings,
                                  unsigned processors = 1) {
  auto result = scan_projects_folder(folder, processors, warnings.sink());
  EXPECT_TRUE(result.ok()) << (result.ok() ? "" : result.error());
  return result.ok() ? result.value() : std::vector<ProjectMetadata>{};
}

TEST(ProjectMetadata, ReadsOnlyThePrefixOfAPageWrittenFile) {
  test::TempDir dir;
  // The transcript is not JSON at all: reading stops before it.
  write_text(dir.path() / "a.json", page_project("a", "!!! not json"));
  Warnings warnings;
  const auto entries = scan(dir.path(), warnings);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(to_json(entries[0]).dump(),
            R"({"fileId":"a","meta":{"createdAt":1700000000000,"id":"a","name":"Talk",)"
            R"("updatedAt":1700000000500,"version":5}})");
  EXPECT_TRUE(warnings.lines().empty());
}

TEST(ProjectMetadata, SummaryDependsOnWhereTheKeysStand) {
  struct Case {
    const char* text;
    const char* meta;
  };
  const Case cases[] = {
      // Name order, as the tool server writes: only the keys before "transcript".
      {R"({"createdAt":1,"id":"p","name":"N","transcript":{},"updatedAt":2,"version":5})",
       R"({"createdAt":1,"id":"p","name":"N"})"},
      // No id before "transcript": the whole file is read.
      {R"({"name":"N","transcript":{"x":[1,2]},"id":"p","version":5})",
       R"({"id":"p","name":"N","version":5})"},
      // A key that occurs again replaces the earlier value; nested summary values are kept whole.
      {R"({"id":"p","name":"old","name":{"a":[1,{"b":null}]},"transcript":0})",
       R"({"id":"p","name":{"a":[1,{"b":null}]}})"},
      // Exponent numbers come back as floating point, plain integers as integers.
      {R"({"id":"p","createdAt":1.7e12,"updatedAt":17,"transcript":[]})",
       R"({"createdAt":1700000000000.0,"id":"p","updatedAt":17})"},
      // No transcript at all.
      {R"( {"id":"p","skip":{"deep":[[["x"]]]}} )", R"({"id":"p"})"},
  };
  for (const auto& c : cases) {
    test::TempDir dir;
    write_text(dir.path() / "p.json", c.text);
    Warnings warnings;
    const auto entry = read_project_metadata(dir.path() / "p.json", "p", warnings.sink());
    ASSERT_TRUE(entry.has_value()) << c.text;
    EXPECT_EQ(entry->meta.dump(), c.meta) << c.text;
  }
}

TEST(ProjectMetadata, SkipsFilesWhoseStoredIdDoesNotMatch) {
  const char* texts[] = {R"({"id":"xyz","transcript":{}})", R"({"id":7,"transcript":{}})",
                         R"({"id":"","transcript":{}})", R"({"name":"no id"})"};
  for (const char* text : texts) {
    test::TempDir dir;
    write_text(dir.path() / "abc.json", text);
    Warnings warnings;
    EXPECT_TRUE(scan(dir.path(), warnings).empty()) << text;
    EXPECT_EQ(warnings.lines(),
              std::vector<std::string>{"[project-metadata] skipping id mismatch: " +
                                       (dir.path() / "abc.json").string()})
        << text;
  }
}

TEST(ProjectMetadata, UnreadableFilesAreListedWithTheReasonTheToolServerGives) {
  const std::string deep = std::string(kMaxJsonDepth, '[') + std::string(kMaxJsonDepth, ']');
  const struct {
    std::string text;
    std::string reason;  // the whole reason, or its end after "...": the parser names the place
  } cases[] = {
      {"", "...unexpected end of input; expected '[', '{', or a literal at line 1 column 1"},
      {"[1,2]", "project JSON is not an object"},
      {R"({"id":"u",)", "...unexpected end of input; expected string literal at line 1 column 11"},
      {R"({"id":"u"} trailing)", "...expected end of input at line 1 column 14"},
      {R"({"name":"x","transcript":)",
       "...unexpected end of input; expected '[', '{', or a "
       "literal at line 1 column 26"},
      {"{\"id\":\"u\",\n\"name\" 1}",
       "...unexpected number literal; expected ':' at line 2 column 8"},
      // What the library would let pass: a byte-order mark, a number past a double's range.
      {"\xEF\xBB\xBF" + page_project("u"), json_byte_order_mark_text()},
      {R"({"id":"u","createdAt":1e400,"transcript":{}})", "number overflow parsing '1e400'"},
      // The top object and 127 arrays in it are read; one level more is not.
      {R"({"id":"u","x":)" + deep + R"(,"transcript":{}})", json_too_deep_text()},
  };
  for (const auto& c : cases) {
    test::TempDir dir;
    write_text(dir.path() / "u.json", c.text);
    Warnings warnings;
    const auto entries = scan(dir.path(), warnings);
    ASSERT_EQ(entries.size(), 1u) << c.text.substr(0, 60);
    const Json listed = to_json(entries[0]);
    ASSERT_TRUE(listed["error"].is_string()) << listed.dump().substr(0, 200);
    const std::string reason = listed["error"];
    if (c.reason.starts_with("...")) {
      EXPECT_TRUE(reason.ends_with(c.reason.substr(3))) << reason;
    } else {
      EXPECT_EQ(reason, c.reason);
    }
    EXPECT_EQ(listed, (Json{{"error", reason}, {"fileId", "u"}}));
    EXPECT_EQ(warnings.lines(),
              std::vector<std::string>{"[project-metadata] unreadable project " +
                                       (dir.path() / "u.json").string() + ": " + reason});
  }
  // One level less is read, and so is the largest double.
  test::TempDir dir;
  const std::string shallower =
      std::string(kMaxJsonDepth - 1, '[') + std::string(kMaxJsonDepth - 1, ']');
  write_text(dir.path() / "k.json", R"({"id":"k","createdAt":1.7976931348623157e308,"x":)" +
                                        shallower + R"(,"transcript":{}})");
  Warnings warnings;
  const auto kept = read_project_metadata(dir.path() / "k.json", "k", warnings.sink());
  ASSERT_TRUE(kept.has_value());
  EXPECT_FALSE(kept->error.has_value());
  EXPECT_EQ(kept->meta["id"], "k");
}

TEST(ProjectMetadata, ProjectIdRule) {
  const std::string astral = "\xF0\x9F\x8E\xAC";  // U+1F3AC: two UTF-16 units
  std::string astral_130;
  for (int i = 0; i < 130; ++i) astral_130 += astral;
  const struct {
    std::string id;
    bool safe;
  } cases[] = {
      {"", false},
      {".", true},
      {"..", false},
      {"...", true},
      {"a/b", false},
      {"a\\b", false},
      {"x:y", false},
      {"tab\there", false},
      {"del\x7f", false},
      {"\xC2\x85next-line", true},  // control characters above U+007F are allowed
      {std::string(260, 'a'), true},
      {std::string(261, 'a'), false},
      {astral_130, true},
      {astral_130 + "a", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_safe_project_id(c.id), c.safe) << c.id;
}

TEST(ProjectMetadata, UnsafeNamesLinksAndOtherFilesAreSkipped) {
  test::TempDir dir;
  for (const char* id : {"", "x:y", "..", "..."}) {
    write_text(dir.path() / (std::string(id) + ".json"), page_project(id));
  }
  write_text(dir.path() / "A.JSON", page_project("A"));
  write_text(dir.path() / "a.json.part", page_project("a"));
  write_text(dir.path() / "json", "{}");
  std::filesystem::create_directory(dir.path() / "d.json");
  write_text(dir.path() / "target.txt", page_project("l"));
  std::filesystem::create_symlink(dir.path() / "target.txt", dir.path() / "l.json");
  ::mkfifo((dir.path() / "f.json").c_str(), 0600);

  Warnings warnings;
  const auto entries = scan(dir.path(), warnings);
  EXPECT_EQ(file_ids(entries), std::vector<std::string>{"..."});
  auto lines = warnings.lines();
  std::sort(lines.begin(), lines.end());
  EXPECT_EQ(lines,
            (std::vector<std::string>{"[project-metadata] skipping unsafe project id: ",
                                      "[project-metadata] skipping unsafe project id: ..",
                                      "[project-metadata] skipping unsafe project id: x:y"}));
}

TEST(ProjectMetadata, IllFormedFileNamesAreReadWithReplacementCharacters) {
  test::TempDir dir;
  write_text(dir.path() / "x:\xFF.json", page_project("x"));
  // Not even a stored id that holds the replacement character names the file.
  write_text(dir.path() / "bad\xFF.json", page_project("bad\xEF\xBF\xBD"));
  Warnings warnings;
  EXPECT_TRUE(scan(dir.path(), warnings).empty());
  auto lines = warnings.lines();
  std::sort(lines.begin(), lines.end());
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "[project-metadata] skipping id mismatch: " + (dir / "bad\xFF.json"),
                       "[project-metadata] skipping unsafe project id: x:\xEF\xBF\xBD"}));
}

TEST(ProjectMetadata, MissingFolderIsAnEmptyListAndAFileIsAnError) {
  test::TempDir dir;
  Warnings warnings;
  auto missing = scan_projects_folder(dir.path() / "projects", 4, warnings.sink());
  ASSERT_TRUE(missing.ok());
  EXPECT_TRUE(missing.value().empty());
  EXPECT_TRUE(warnings.lines().empty());

  write_text(dir.path() / "plain", "x");
  const auto not_folder = scan_projects_folder(dir.path() / "plain", 4, warnings.sink());
  ASSERT_FALSE(not_folder.ok());
  EXPECT_NE(not_folder.error().find("(os error"), std::string::npos);
}

TEST(ProjectMetadata, ReadPlan) {
  const struct {
    std::size_t files;
    unsigned processors;
    bool on_workers;
    std::vector<std::size_t> chunks;
  } cases[] = {
      {31, 8, false, {31}},        {32, 2, true, {16, 16}},     {32, 1, false, {32}},
      {40, 0, false, {40}},        {33, 8, true, {9, 9, 9, 6}}, {100, 16, true, {25, 25, 25, 25}},
      {33, 3, true, {11, 11, 11}}, {0, 8, false, {0}},
  };
  for (const auto& c : cases) {
    const auto plan = metadata_read_plan(c.files, c.processors);
    EXPECT_EQ(plan.on_workers, c.on_workers) << c.files << " on " << c.processors;
    EXPECT_EQ(plan.chunks, c.chunks) << c.files << " on " << c.processors;
  }
}

// Whatever the plan, the result follows the folder's own enumeration order.
TEST(ProjectMetadata, WorkersKeepTheFolderOrder) {
  for (const auto& [count, processors] : {std::pair{32u, 2u}, {31u, 8u}, {100u, 16u}}) {
    test::TempDir dir;
    for (unsigned i = 0; i < count; ++i) {
      const std::string id = "p" + std::to_string(i * 7919 % 1000);
      write_text(dir.path() / (id + ".json"), page_project(id));
    }
    std::vector<std::string> listed;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
      listed.push_back(entry.path().stem().string());
    }
    Warnings warnings;
    EXPECT_EQ(file_ids(scan(dir.path(), warnings, processors)), listed) << count;
  }
}

TEST(ProjectMetadata, CommandAnswersTheListOfTheDataFolder) {
  test::TempDir dir;
  std::filesystem::create_directory(dir.path() / "projects");
  write_text(dir.path() / "projects" / "a.json", page_project("a"));
  write_text(dir.path() / "projects" / "b.json", R"({"id":"c"})");
  Warnings warnings;
  auto runner = std::make_shared<test_support::ThreadRunner>();
  CommandRouter router(runner);
  register_project_commands(
      router, [&] { return dir.path(); }, warnings.sink());
  auto responder = std::make_shared<test_support::RecordingResponder>();
  ASSERT_TRUE(router.handle_invoke(
      test_support::invocation("project_list_metadata", Json::object(), responder)));
  const auto answer = responder->wait();
  ASSERT_TRUE(answer.has_value());
  ASSERT_EQ(answer->index(), 0u);
  const Json& list = std::get<0>(*answer);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["fileId"], "a");
  EXPECT_EQ(list[0]["meta"]["name"], "Talk");

  CommandRouter failing(runner);
  register_project_commands(
      failing, []() -> std::filesystem::path { throw std::runtime_error("no home folder"); },
      warnings.sink());
  auto refused = std::make_shared<test_support::RecordingResponder>();
  ASSERT_TRUE(failing.handle_invoke(
      test_support::invocation("project_list_metadata", Json::object(), refused)));
  EXPECT_EQ(refused->wait(), test_support::error("no home folder"));
}

}  // namespace
}  // namespace lq
