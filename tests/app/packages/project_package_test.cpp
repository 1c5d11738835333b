#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "commands/command_table.h"
#include "crypto/sha256.h"
#include "dispatch_test_support.h"
#include "file_text.h"
#include "fonts/custom_fonts.h"
#include "outcome.h"
#include "packages/package_discard.h"
#include "packages/package_estimate.h"
#include "packages/package_export.h"
#include "packages/package_format.h"
#include "packages/package_jobs.h"
#include "temp_dir.h"

namespace lq {
namespace {

namespace fs = std::filesystem;
using test_support::Answer;
using test_support::invocation;
using test_support::RecordingChannel;
using test_support::RecordingResponder;
using test_support::ThreadRunner;

std::string run(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
  pclose(pipe);
  return out;
}

// Files in a folder whose names begin with ".tmp": what an export must never leave behind.
std::vector<std::string> temporaries(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with(".tmp")) names.push_back(name);
  }
  return names;
}

// A TrueType-looking font: the signature and enough bytes.
std::string font_bytes(char fill) {
  return std::string("\x00\x01\x00\x00", 4) + std::string(20, fill);
}

TEST(MediaEntryName, FollowsTheRule) {
  const std::string at_limit = "media/" + std::string(213, 'a');
  struct Case {
    std::string name;
    bool valid;
  };
  const std::vector<Case> cases = {
      {"media/a", true},          {"media/", false},
      {"Media/a", false},         {"media//a", false},
      {"media/a/", false},        {"media/./a", false},
      {"media/../a", false},      {"media/a.", false},
      {"media/a ", false},        {"media/a b/c", true},
      {at_limit, true},           {at_limit + "a", false},
      {"media/a\\b", false},      {"media/caf\xC3\xA9", true},
      {"media/a\xC2\x85", false}, {"media/a\x7F", false},
      {"media/a:b", false},       {"media/a\"b", false},
      {"media/a*b", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_valid_media_entry(c.name), c.valid) << c.name;
}

TEST(MediaEntryName, ListsAreCheckedForRepeatsAndSize) {
  EXPECT_EQ(test::error_of(check_media_entries({{"/a", "media/1/x.mp4"}, {"/b", "media/1/X.mp4"}})),
            std::nullopt);
  EXPECT_EQ(test::error_of(check_media_entries({{"/a", "media/1/x.mp4"}, {"/b", "media/1/x.mp4"}})),
            "Invalid or duplicate package media name.");
  const std::vector<PackageAsset> too_many(20'001, PackageAsset{"/a", "not checked"});
  EXPECT_EQ(test::error_of(check_media_entries(too_many)), "Too many media files in this project.");
}

// A progress source whose file changes while it is copied.
class ScriptedSource : public CopySource {
 public:
  explicit ScriptedSource(std::vector<std::string> reads) : reads_(std::move(reads)) {}
  Result<std::size_t> read(char* buffer, std::size_t capacity) override {
    if (next_ == reads_.size()) return std::size_t{0};
    const std::string& bytes = reads_[next_++];
    EXPECT_LE(bytes.size(), capacity);
    std::copy(bytes.begin(), bytes.end(), buffer);
    return bytes.size();
  }

 private:
  std::vector<std::string> reads_;
  std::size_t next_ = 0;
};

class StringSink : public CopySink {
 public:
  Result<void> write(std::string_view bytes) override {
    bytes_ += bytes;
    return {};
  }
  std::string bytes_;
};

TEST(VerifiedCopy, RefusesAFileThatGrowsOrShrinks) {
  std::atomic<bool> canceled = false;
  TransferProgress progress(nullptr, 10);
  StringSink sink;
  ScriptedSource grows({"12345", "678901"});
  EXPECT_EQ(copy_verified(grows, sink, 10, canceled, progress).error(),
            "A media file changed size during transfer.");
  ScriptedSource shrinks({"12345", "678"});
  EXPECT_EQ(copy_verified(shrinks, sink, 10, canceled, progress).error(),
            "A media file is incomplete or changed during transfer.");
  ScriptedSource exact({"12345", "67890"});
  EXPECT_EQ(copy_verified(exact, sink, 10, canceled, progress).value(), sha256_hex("1234567890"));
}

TEST(VerifiedCopy, ReportsEveryFourMebibytesAndAtTheEnd) {
  const std::string ten_mib(10 * 1024 * 1024, 'x');
  auto channel = std::make_shared<RecordingChannel>();
  std::atomic<bool> canceled = false;
  TransferProgress progress([channel](Json message) { channel->send(std::move(message)); },
                            ten_mib.size() + 100);
  progress.add(100);  // an earlier file of the same transfer
  StringSink sink;
  BytesSource source(ten_mib);
  ASSERT_TRUE(copy_verified(source, sink, ten_mib.size(), canceled, progress));
  std::vector<std::uint64_t> done;
  for (const Json& message : channel->messages()) {
    EXPECT_EQ(message["total"], ten_mib.size() + 100);
    done.push_back(message["done"].get<std::uint64_t>());
  }
  const std::uint64_t mib = 1024 * 1024;
  EXPECT_EQ(done, (std::vector<std::uint64_t>{100 + 4 * mib, 100 + 8 * mib, 100 + 10 * mib}));

  canceled = true;
  BytesSource again(ten_mib);
  EXPECT_EQ(copy_verified(again, sink, ten_mib.size(), canceled, progress).error(),
            "Project transfer canceled.");
}

class PackageExport : public ::testing::Test {
 protected:
  PackageExportRequest request(std::vector<PackageAsset> assets,
                               std::vector<std::string> fonts = {}) const {
    return {.target = (dir_.path() / "out" / "p.lumenquill").string(),
            .kind = "complete",
            .project_json = "{ \"id\": \"p1\",\n  \"a\": 1 }",
            .assets = std::move(assets),
            .font_ids = std::move(fonts)};
  }
  std::optional<std::string> pack(const PackageExportRequest& r,
                                  std::shared_ptr<Channel> channel = nullptr) const {
    ProgressSend send;
    if (channel) send = [channel](Json message) { channel->send(std::move(message)); };
    return test::error_of(pack_package(r, fonts_, canceled_, std::move(send)));
  }
  void SetUp() override { fs::create_directories(dir_.path() / "out"); }

  test::TempDir dir_;
  fs::path fonts_ = dir_.path() / "fonts";
  std::atomic<bool> canceled_ = false;
};

TEST_F(PackageExport, WritesStoredEntriesDatedAndOrderedWithTheirManifest) {
  test::write_file_text(dir_.path() / "clip.mp4", "0123456789");
  const auto font = store_custom_font(fonts_, "Brand.ttf", font_bytes('f'));
  ASSERT_TRUE(font);
  auto channel = std::make_shared<RecordingChannel>();
  const auto r =
      request({{(dir_.path() / "clip.mp4").string(), "media/1/clip.mp4"}}, {font.value().id});
  ASSERT_EQ(pack(r, channel), std::nullopt);

  const std::string listing = run("unzip -lv '" + r.target + "'");
  const std::string font_entry = "media/fonts/" + font.value().id + ".font";
  // One line per entry, in archive order, each stored and dated 1980-01-01 00:00 (which unzip
  // prints as "1980-01-01 00:00" or "01-01-1980 00:00").
  const std::regex entry_line(R"(^ *\d+ +(\S+) +\d+ +\S+ +(\S+ \S+) +[0-9a-f]{8} +(\S+)$)");
  std::vector<std::string> names;
  std::istringstream lines(listing);
  for (std::string line; std::getline(lines, line);) {
    std::smatch match;
    if (!std::regex_match(line, match, entry_line)) continue;
    names.push_back(match[3]);
    EXPECT_EQ(match[1], "Stored") << line;
    EXPECT_TRUE(match[2] == "1980-01-01 00:00" || match[2] == "01-01-1980 00:00") << line;
  }
  EXPECT_EQ(names, (std::vector<std::string>{"project.json", "media/1/clip.mp4", font_entry,
                                             "manifest.json"}))
      << listing;
  EXPECT_EQ(run("unzip -tq '" + r.target + "' >/dev/null 2>&1; echo $?"), "0\n");

  EXPECT_EQ(run("unzip -p '" + r.target + "' project.json"), r.project_json);
  const std::string expected_manifest =
      R"({"format":"lumenquill","version":1,"kind":"complete","assets":[{"entry":"media/1/clip.mp4","size":10,"sha256":")" +
      sha256_hex("0123456789") + R"("},{"entry":")" + font_entry + R"(","size":24,"sha256":")" +
      font.value().id + R"("}],"fontIds":[")" + font.value().id + R"("]})";
  EXPECT_EQ(run("unzip -p '" + r.target + "' manifest.json"), expected_manifest);

  const auto messages = channel->messages();
  ASSERT_EQ(messages.size(), 3u);  // the start, then one per file
  EXPECT_EQ(messages[0], (Json{{"done", 0}, {"total", 34}}));
  EXPECT_EQ(messages[2], (Json{{"done", 34}, {"total", 34}}));
  EXPECT_TRUE(temporaries(dir_.path() / "out").empty());
}

TEST_F(PackageExport, MediaNamesInAnyScriptAreWrittenAsUtf8) {
  const std::vector<std::string> names = {"café.mp4", "日本語.mp4", "clip 🎬.mp4"};
  std::vector<PackageAsset> assets;
  for (std::size_t i = 0; i < names.size(); ++i) {
    test::write_file_text(dir_.path() / names[i], names[i]);
    assets.push_back({(dir_.path() / names[i]).string(), "media/" + std::to_string(i + 1) + "/" + names[i]});
  }
  const auto r = request(assets);
  ASSERT_EQ(pack(r), std::nullopt);
  // Another reader takes a name for UTF-8 only when its entry is marked so (flag bit 11).
  EXPECT_EQ(run("python3 -c 'import sys, zipfile\n"
                "for e in zipfile.ZipFile(sys.argv[1]).infolist(): print(e.filename, e.flag_bits & 0x800)' '" +
                r.target + "'"),
            "project.json 0\nmedia/1/café.mp4 2048\nmedia/2/日本語.mp4 2048\nmedia/3/clip 🎬.mp4 "
            "2048\nmanifest.json 0\n");
}

TEST_F(PackageExport, ProjectOnlyHoldsTwoEntries) {
  auto r = request({});
  r.kind = "project-only";
  ASSERT_EQ(pack(r), std::nullopt);
  EXPECT_EQ(run("unzip -Z1 '" + r.target + "'"), "project.json\nmanifest.json\n");
  EXPECT_EQ(
      run("unzip -p '" + r.target + "' manifest.json"),
      R"({"format":"lumenquill","version":1,"kind":"project-only","assets":[],"fontIds":[]})");
}

TEST_F(PackageExport, RefusesBadRequestsBeforeWritingAnything) {
  test::write_file_text(dir_.path() / "clip.mp4", "0123456789");
  const std::string clip = (dir_.path() / "clip.mp4").string();
  struct Case {
    std::string what;
    std::function<void(PackageExportRequest&)> change;
    std::string sentence;
  };
  const std::vector<Case> cases = {
      {"project-only with media", [](auto& r) { r.kind = "project-only"; },
       "Invalid project package."},
      {"unknown kind", [](auto& r) { r.kind = "everything"; }, "Invalid project package."},
      {"oversized project", [](auto& r) { r.project_json = std::string(20'000'001, ' '); },
       "Invalid project package."},
      {"duplicate entry",
       [&](auto& r) {
         r.assets.push_back({clip, "media/1/clip.mp4"});
       },
       "Invalid or duplicate package media name."},
      {"missing media", [&](auto& r) { r.assets[0].path = clip + ".gone"; },
       "Cannot find media: " + clip + ".gone. Locate it first, or export Project only."},
      {"onto its own media", [&](auto& r) { r.target = clip; },
       "Choose a destination that does not replace project media."},
      {"onto a protected path",
       [&](auto& r) {
         test::write_file_text(r.target, "old");
         r.protected_paths = {(dir_.path() / "out" / "." / "p.lumenquill").string()};
       },
       "Choose a destination that does not replace project media."},
      {"bad font id", [](auto& r) { r.font_ids = {"ABC"}; }, "Invalid custom font id."},
      {"no folder", [](auto& r) { r.target = "p.lumenquill"; }, "Choose a valid export folder"},
      {"a root", [](auto& r) { r.target = "/"; }, "Choose a valid export folder"},
  };
  for (const Case& c : cases) {
    auto r = request({{clip, "media/1/clip.mp4"}});
    c.change(r);
    const std::string before = fs::is_regular_file(r.target) ? test::read_file_text(r.target) : "";
    EXPECT_EQ(pack(r), c.sentence) << c.what;
    EXPECT_EQ(fs::is_regular_file(r.target) ? test::read_file_text(r.target) : "", before)
        << c.what;
    EXPECT_TRUE(temporaries(dir_.path() / "out").empty()) << c.what;
    fs::remove(dir_.path() / "out" / "p.lumenquill");
  }
  EXPECT_EQ(test::read_file_text(clip), "0123456789");

  auto bad_json = request({});
  bad_json.project_json = "{\"a\": }";
  const auto error = pack(bad_json);
  ASSERT_TRUE(error);
  EXPECT_TRUE(error->ends_with("expected '[', '{', or a literal at line 1 column 7")) << *error;
}

TEST_F(PackageExport, NoOverwriteKeepsTheTargetAndLeavesNoTemporaryFile) {
  auto r = request({});
  test::write_file_text(r.target, "keep me");
  r.no_overwrite = true;
  EXPECT_EQ(pack(r), "File exists (os error 17)");
  EXPECT_EQ(test::read_file_text(r.target), "keep me");
  EXPECT_TRUE(temporaries(dir_.path() / "out").empty());
  r.no_overwrite = false;
  EXPECT_EQ(pack(r), std::nullopt);
  EXPECT_NE(test::read_file_text(r.target), "keep me");
}

TEST_F(PackageExport, KeepsMoreMediaOpenThanTheSoftDescriptorLimit) {
  std::vector<PackageAsset> assets;
  for (int i = 1; i <= 100; ++i) {
    const fs::path file = dir_.path() / "media" / (std::to_string(i) + ".mp4");
    test::write_file_text(file, std::to_string(i));
    assets.push_back({file.string(), "media/" + std::to_string(i) + "/clip.mp4"});
  }
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  rlimit low = saved;
  low.rlim_cur = 64;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
  const auto r = request(assets);
  const auto error = pack(r);
  ::setrlimit(RLIMIT_NOFILE, &saved);
  EXPECT_EQ(error, std::nullopt);
  EXPECT_EQ(run("unzip -p '" + r.target + "' media/100/clip.mp4"), "100");
}

TEST_F(PackageExport, ACanceledJobLeavesNoTarget) {
  test::write_file_text(dir_.path() / "clip.mp4", "0123456789");
  canceled_ = true;
  const auto r = request({{(dir_.path() / "clip.mp4").string(), "media/1/clip.mp4"}});
  EXPECT_EQ(pack(r), "Project transfer canceled.");
  EXPECT_FALSE(fs::exists(r.target));
  EXPECT_TRUE(temporaries(dir_.path() / "out").empty());
}

// Runs `action` when the export announces its start, just before the first entry is read.
class ActOnStart : public Channel {
 public:
  explicit ActOnStart(std::function<void()> action) : action_(std::move(action)) {}
  void send(Json) override {
    if (action_) std::exchange(action_, nullptr)();
  }

 private:
  std::function<void()> action_;
};

TEST_F(PackageExport, AFailureWhileAnEntryIsReadComesOutInItsOwnWordsAndLeavesNothing) {
  const fs::path clip = dir_.path() / "clip.mp4";
  struct Case {
    std::string what;
    std::function<void()> action;
    std::string sentence;
  };
  const std::vector<Case> cases = {
      {"canceled", [this] { canceled_ = true; }, "Project transfer canceled."},
      {"grown", [&] { std::ofstream(clip, std::ios::app) << "more"; },
       "A media file changed size during transfer."},
      {"shrunk", [&] { fs::resize_file(clip, 4); },
       "A media file is incomplete or changed during transfer."},
  };
  for (const Case& c : cases) {
    canceled_ = false;
    test::write_file_text(clip, "0123456789");
    const auto r = request({{clip.string(), "media/1/clip.mp4"}});
    EXPECT_EQ(pack(r, std::make_shared<ActOnStart>(c.action)), c.sentence) << c.what;
    EXPECT_FALSE(fs::exists(r.target)) << c.what;
    EXPECT_TRUE(temporaries(dir_.path() / "out").empty()) << c.what;
  }
}

TEST(PackageEstimate, CountsWhatExistsAndListsTheRest) {
  test::TempDir dir;
  test::write_file_text(dir.path() / "a.mp4", "12345");
  fs::create_directories(dir.path() / "folder");
  const std::string upper(64, 'A');
  const auto estimate = estimate_package({{(dir.path() / "a.mp4").string(), "media/1/a.mp4"},
                                          {(dir.path() / "a.mp4").string(), "media/2/a.mp4"},
                                          {(dir.path() / "folder").string(), "media/3/folder"}},
                                         {upper}, dir.path() / "fonts");
  ASSERT_TRUE(estimate);
  EXPECT_EQ(Json(estimate.value()),
            (Json{{"total", 10},
                  {"missing", {(dir.path() / "folder").string(), "Custom font " + upper}}}));
  EXPECT_EQ(Json(estimate_package({}, {}, dir.path()).value()),
            (Json{{"total", 0}, {"missing", Json::array()}}));
}

TEST(PackageDiscard, RemovesOnlyADirectChildOfTheImportRoot) {
  test::TempDir dir;
  const fs::path root = import_root(dir.path());
  fs::create_directories(root / "one" / "inner");
  fs::create_directories(dir.path() / "outside");
  test::write_file_text(dir.path() / "outside" / "keep", "x");
  fs::create_directory_symlink(dir.path() / "outside", root / "one" / "link");

  EXPECT_EQ(test::error_of(discard_import_folder(root.string(), root)),
            "Invalid import directory.");
  EXPECT_EQ(test::error_of(discard_import_folder((root / "one" / "inner").string(), root)),
            "Invalid import directory.");
  EXPECT_TRUE(fs::exists(root / "one" / "inner"));
  EXPECT_EQ(test::error_of(discard_import_folder((root / "one" / ".." / "one").string(), root)),
            std::nullopt);
  EXPECT_FALSE(fs::exists(root / "one"));
  EXPECT_EQ(test::read_file_text(dir.path() / "outside" / "keep"), "x");
  EXPECT_EQ(test::error_of(discard_import_folder((root / "one").string(), root)),
            "No such file or directory (os error 2)");
}

// The commands through the router, as the pages call them.
class PackageCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("XDG_DATA_HOME", (dir_.path() / "data").c_str(), 1);
    register_shell_commands(router_);
  }
  void TearDown() override { ::unsetenv("XDG_DATA_HOME"); }

  Answer call(const std::string& command, Json args) {
    auto responder = std::make_shared<RecordingResponder>();
    auto call = invocation(command, std::move(args), responder);
    call.open_channel = [this](const Json&) { return channel_; };
    EXPECT_TRUE(router_.handle_invoke(std::move(call)));
    return responder->wait().value_or(test_support::error("no answer"));
  }

  test::TempDir dir_;
  std::shared_ptr<ThreadRunner> runner_ = std::make_shared<ThreadRunner>();
  CommandRouter router_{runner_};
  std::shared_ptr<RecordingChannel> channel_ = std::make_shared<RecordingChannel>();
};

TEST_F(PackageCommands, AJobServesOneTransfer) {
  const Answer begun = call("project_package_begin", Json::object());
  ASSERT_EQ(begun.index(), 0u);
  const std::string id = std::get<0>(begun).get<std::string>();
  EXPECT_TRUE(std::regex_match(
      id, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")))
      << id;
  const Json args = {{"id", id},
                     {"target", (dir_.path() / "p.lumenquill").string()},
                     {"kind", "project-only"},
                     {"projectJson", "{}"},
                     {"assets", Json::array()},
                     {"fontIds", Json::array()},
                     {"protectedPaths", Json::array()},
                     {"progress", {{"__lqChannel", 1}}}};
  EXPECT_EQ(call("project_package_export", args), Answer(std::in_place_index<0>, Json(nullptr)));
  EXPECT_EQ(call("project_package_export", args), test_support::error("Unknown project transfer."));
  EXPECT_EQ(call("project_package_cancel", {{"id", "never-begun"}}),
            Answer(std::in_place_index<0>, Json(nullptr)));
}

TEST_F(PackageCommands, CancelRightAfterBeginLeavesNoTarget) {
  test::write_file_text(dir_.path() / "clip.mp4", "0123456789");
  const std::string id = std::get<0>(call("project_package_begin", Json::object()));
  call("project_package_cancel", {{"id", id}});
  const Json args = {
      {"id", id},
      {"target", (dir_.path() / "p.lumenquill").string()},
      {"kind", "complete"},
      {"projectJson", "{}"},
      {"assets", {{{"path", (dir_.path() / "clip.mp4").string()}, {"entry", "media/1/clip.mp4"}}}},
      {"fontIds", Json::array()},
      {"protectedPaths", Json::array()},
      {"progress", {{"__lqChannel", 1}}}};
  EXPECT_EQ(call("project_package_export", args),
            test_support::error("Project transfer canceled."));
  EXPECT_FALSE(fs::exists(dir_.path() / "p.lumenquill"));
}

TEST_F(PackageCommands, FontsImportListAndRead) {
  std::vector<int> bytes;
  for (const char c : font_bytes('a')) bytes.push_back(static_cast<unsigned char>(c));
  const Answer stored = call("custom_fonts_import", {{"name", "Brand.TTF"}, {"data", bytes}});
  ASSERT_EQ(stored.index(), 0u) << std::get<1>(stored);
  EXPECT_EQ(std::get<0>(stored)["label"], "Brand");
  const std::string id = std::get<0>(stored)["id"];
  EXPECT_EQ(call("custom_fonts_list", Json::object()),
            Answer(std::in_place_index<0>, Json::array({std::get<0>(stored)})));
  EXPECT_EQ(call("custom_fonts_read", {{"id", id}}), Answer(std::in_place_index<0>, Json(bytes)));
  const Answer refused = call("custom_fonts_import", {{"name", "a.ttf"}, {"data", {0, 256}}});
  ASSERT_EQ(refused.index(), 1u);
  EXPECT_NE(std::get<1>(refused).find("invalid args `data`"), std::string::npos);
}

}  // namespace
}  // namespace lq
