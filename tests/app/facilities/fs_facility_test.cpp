#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <fstream>
#include <sstream>

#include "facility_test_support.h"

namespace lq::shell {
namespace {

using testing::Call;
using testing::ManualRunner;
using testing::TempDir;
using testing::ThreadRunner;

std::string b64(const std::string& bytes) {
  return QByteArray::fromStdString(bytes).toBase64().toStdString();
}
std::string unb64(const Json& text) {
  return QByteArray::fromBase64(QByteArray::fromStdString(text.get<std::string>())).toStdString();
}
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}
void put(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

class FsFacilityTest : public ::testing::Test {
 protected:
  std::shared_ptr<ThreadRunner> pool_ = std::make_shared<ThreadRunner>();
  std::shared_ptr<Resources> resources_ = std::make_shared<Resources>();
  std::unique_ptr<Facility> fs_ = make_fs_facility(pool_, resources_);
  TempDir dir_;
};

TEST_F(FsFacilityTest, BinaryAndTextRoundTripThroughFilesFoldersAndStatus) {
  const std::string bytes("\x00\x01\xff\xfe binary\n", 12);
  const auto bin = dir_ / "clip.bin";
  Call(*fs_, "write_file", {{"path", bin}, {"data", b64(bytes)}}).ok();
  EXPECT_EQ(unb64(Call(*fs_, "read_file", {{"path", bin}}).ok()), bytes);

  const auto text = dir_ / "project.json";
  Call(*fs_, "write_text_file", {{"path", text}, {"data", "{\"title\": \"Día\"}"}}).ok();
  EXPECT_EQ(Call(*fs_, "read_text_file", {{"path", text}}).ok(), "{\"title\": \"Día\"}");
  Call(*fs_, "write_text_file", {{"path", text}, {"data", "\n"}, {"options", {{"append", true}}}})
      .ok();
  EXPECT_EQ(slurp(text), "{\"title\": \"Día\"}\n");
  // Text crosses as JSON: a byte that is not UTF-8 arrives as U+FFFD, the rest unchanged.
  Call(*fs_, "write_file", {{"path", text}, {"data", b64("caf\xC3\xA9 \xFF!")}}).ok();
  EXPECT_EQ(Call(*fs_, "read_text_file", {{"path", text}}).ok(), "caf\u00e9 \uFFFD!");

  EXPECT_EQ(Call(*fs_, "exists", {{"path", bin}}).ok(), true);
  EXPECT_EQ(Call(*fs_, "exists", {{"path", dir_ / "nothing"}}).ok(), false);
  EXPECT_EQ(Call(*fs_, "exists", {{"path", bin + "/under-a-file"}}).ok(), false);

  const auto status = Call(*fs_, "stat", {{"path", bin}}).ok();
  EXPECT_EQ(status.at("isFile"), true);
  EXPECT_EQ(status.at("isDirectory"), false);
  EXPECT_EQ(status.at("size"), bytes.size());
  EXPECT_EQ(status.at("readonly"), false);
  EXPECT_GT(status.at("mtime").get<double>(), 1.6e12);  // milliseconds since 1970
  EXPECT_TRUE(status.at("birthtime").is_null() || status.at("birthtime").is_number());

  Call(*fs_, "mkdir", {{"path", dir_ / "a/b/c"}, {"options", {{"recursive", true}}}}).ok();
  ASSERT_EQ(::symlink(bin.c_str(), (dir_ / "link").c_str()), 0);
  ASSERT_EQ(::symlink("missing", (dir_ / "broken").c_str()), 0);
  auto listing = Call(*fs_, "read_dir", {{"path", dir_.path().string()}}).ok();
  std::map<std::string, Json> by_name;
  for (auto& entry : listing) by_name[entry.at("name")] = entry;
  EXPECT_EQ(by_name.size(), 5u);
  const auto kinds = [&](const std::string& name) {
    const auto& e = by_name.at(name);
    return std::tuple(e.at("isDirectory").get<bool>(), e.at("isFile").get<bool>(),
                      e.at("isSymlink").get<bool>());
  };
  EXPECT_EQ(kinds("a"), std::tuple(true, false, false));
  EXPECT_EQ(kinds("clip.bin"), std::tuple(false, true, false));
  EXPECT_EQ(kinds("link"), std::tuple(false, true, true));
  EXPECT_EQ(kinds("broken"), std::tuple(false, false, true));
  EXPECT_EQ(Call(*fs_, "stat", {{"path", dir_ / "link"}}).ok().at("isSymlink"), true);

  Call(*fs_, "rename", {{"oldPath", text}, {"newPath", dir_ / "a/moved.json"}}).ok();
  EXPECT_TRUE(std::filesystem::exists(dir_ / "a/moved.json"));
  Call(*fs_, "remove", {{"path", dir_ / "a"}, {"options", {{"recursive", true}}}}).ok();
  EXPECT_FALSE(std::filesystem::exists(dir_ / "a"));
  Call(*fs_, "remove", {{"path", bin}}).ok();
  EXPECT_FALSE(std::filesystem::exists(bin));
}

TEST_F(FsFacilityTest, WholeFileWriteReplacesTheFileInOneStep) {
  const auto path = dir_ / "project.json";
  put(path, "old project");
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  // A reader that opened the old file keeps reading the old bytes: the new file is a new inode,
  // renamed over the old name, never the old one cut short and rewritten.
  const int reader = ::open(path.c_str(), O_RDONLY);
  ASSERT_GE(reader, 0);
  Call(*fs_, "write_text_file", {{"path", path}, {"data", "new project"}}).ok();
  char buffer[32] = {};
  EXPECT_EQ(::read(reader, buffer, sizeof buffer - 1), 11);
  EXPECT_STREQ(buffer, "old project");
  ::close(reader);
  EXPECT_EQ(slurp(path), "new project");
  EXPECT_FALSE(std::filesystem::exists(path + ".part"));
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);

  // Through a link the linked file is replaced and the link stays.
  ASSERT_EQ(::symlink(path.c_str(), (dir_ / "alias.json").c_str()), 0);
  Call(*fs_, "write_text_file", {{"path", dir_ / "alias.json"}, {"data", "via link"}}).ok();
  EXPECT_TRUE(std::filesystem::is_symlink(dir_ / "alias.json"));
  EXPECT_EQ(slurp(path), "via link");
}

TEST_F(FsFacilityTest, RelativePathsAreRefusedByEveryOperation) {
  const std::vector<std::pair<std::string, Json>> calls = {
      {"exists", {{"path", "notes.txt"}}},
      {"mkdir", {{"path", "./made"}}},
      {"read_file", {{"path", "../etc/passwd"}}},
      {"write_text_file", {{"path", "made.txt"}, {"data", "x"}}},
      {"remove", {{"path", "~/x"}}},
      {"rename", {{"oldPath", dir_ / "x"}, {"newPath", "moved.txt"}}},
      {"read_dir", {{"path", ""}}},
      {"open", {{"path", "x"}, {"options", {{"write", true}, {"create", true}}}}},
  };
  for (const auto& [op, args] : calls) {
    const auto error = Call(*fs_, op, args).error();
    EXPECT_NE(error.find("is not absolute"), std::string::npos) << op << ": " << error;
  }
  EXPECT_FALSE(std::filesystem::exists("made.txt"));
  EXPECT_FALSE(std::filesystem::exists("made"));
}

TEST_F(FsFacilityTest, FailuresNameTheActionThePathAndTheOsText) {
  put(dir_ / "file.txt", "x");
  std::filesystem::create_directories(dir_ / "full/inner");
  struct Case {
    std::string op;
    Json args;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"read_file",
       {{"path", dir_ / "missing"}},
       "failed to open file at path: " + dir_ / "missing" +
           " with error: No such file or directory (os error 2)"},
      {"mkdir",
       {{"path", dir_ / "full"}},
       "failed to create directory at path: " + dir_ / "full" +
           " with error: File exists (os error 17)"},
      {"remove",
       {{"path", dir_ / "full"}},
       "failed to remove at path: " + dir_ / "full" +
           " with error: Directory not empty (os error 39)"},
      {"read_dir",
       {{"path", dir_ / "file.txt"}},
       "failed to read directory at path: " + dir_ / "file.txt" +
           " with error: Not a directory (os error 20)"},
      {"rename",
       {{"oldPath", dir_ / "missing"}, {"newPath", dir_ / "other"}},
       "failed to rename to " + dir_ / "other" + " at path: " + dir_ / "missing" +
           " with error: No such file or directory (os error 2)"},
      {"stat",
       {{"path", dir_ / "missing"}},
       "failed to get information at path: " + dir_ / "missing" +
           " with error: No such file or directory (os error 2)"},
      {"write_text_file",
       {{"path", dir_ / "missing"}, {"data", "x"}, {"options", {{"create", false}}}},
       "failed to open file at path: " + dir_ / "missing" +
           " with error: No such file or directory (os error 2)"},
      {"write_text_file",
       {{"path", dir_ / "no/folder/x"}, {"data", "x"}},
       "failed to write file at path: " + dir_ / "no/folder/x" +
           " with error: No such file or directory (os error 2)"},
      {"open",
       {{"path", dir_ / "file.txt"}, {"options", {{"write", true}, {"createNew", true}}}},
       "failed to open file at path: " + dir_ / "file.txt" +
           " with error: File exists (os error 17)"},
  };
  for (const auto& c : cases) EXPECT_EQ(Call(*fs_, c.op, c.args).error(), c.expected) << c.op;
  EXPECT_FALSE(std::filesystem::exists(dir_ / "missing"));
  EXPECT_EQ(slurp(dir_ / "file.txt"), "x");
}

TEST_F(FsFacilityTest, OpenFilesAreWrittenByRidAndOnlyByTheirWindow) {
  const auto path = dir_ / "recording.log";
  const auto rid =
      Call(*fs_, "open", {{"path", path}, {"options", {{"write", true}, {"create", true}}}}).ok();
  ASSERT_TRUE(rid.is_number_unsigned());
  EXPECT_EQ(Call(*fs_, "write", {{"rid", rid}, {"data", b64("first ")}}).ok(), 6);
  EXPECT_EQ(Call(*fs_, "write", {{"rid", rid}, {"data", b64("second")}}).ok(), 6);
  EXPECT_EQ(slurp(path), "first second");

  EXPECT_NE(Call(*fs_, "write", {{"rid", rid}, {"data", b64("x")}}, "recorder")
                .error()
                .find("no open file"),
            std::string::npos);
  EXPECT_NE(Call(*fs_, "write", {{"rid", rid}, {"data", "not base64!"}}).error().find("base64"),
            std::string::npos);
  // A rid that names another facility's resource is not a file.
  const auto foreign = resources_->add(std::make_shared<int>(1), "main");
  EXPECT_NE(
      Call(*fs_, "write", {{"rid", foreign}, {"data", b64("x")}}).error().find("no open file"),
      std::string::npos);

  ASSERT_TRUE(resources_->close(rid.get<std::uint32_t>(), "main"));
  EXPECT_NE(Call(*fs_, "write", {{"rid", rid}, {"data", b64("x")}}).error().find("no open file"),
            std::string::npos);
  EXPECT_EQ(slurp(path), "first second");

  // Truncate and append on an existing file.
  const auto again =
      Call(*fs_, "open", {{"path", path}, {"options", {{"write", true}, {"truncate", true}}}}).ok();
  Call(*fs_, "write", {{"rid", again}, {"data", b64("new")}}).ok();
  const auto tail = Call(*fs_, "open", {{"path", path}, {"options", {{"append", true}}}}).ok();
  Call(*fs_, "write", {{"rid", tail}, {"data", b64("+end")}}).ok();
  EXPECT_EQ(slurp(path), "new+end");
}

TEST(FsFacilityPool, WorkRunsOnThePoolAndAnswersFromThere) {
  auto pool = std::make_shared<ManualRunner>();
  auto fs = make_fs_facility(pool, std::make_shared<Resources>());
  TempDir dir;
  const Call call(*fs, "write_text_file", {{"path", dir / "x.txt"}, {"data", "x"}});
  EXPECT_EQ(pool->pending(), 1u);
  EXPECT_FALSE(call.responder->answered());
  EXPECT_FALSE(std::filesystem::exists(dir / "x.txt"));
  pool->run_all();
  EXPECT_EQ(call.ok(), nullptr);
  EXPECT_TRUE(std::filesystem::exists(dir / "x.txt"));
}

}  // namespace
}  // namespace lq::shell
