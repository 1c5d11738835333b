// The bridge folder as the core hands it to the pages: made for this user only, tightened when an
// older run left it open, and refused when it is another user's or not a folder at all; and the
// application process the presence records name.
#include "commands/assistant_commands.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "dispatch_test_support.h"
#include "os_error.h"
#include "temp_dir.h"

namespace lq {
namespace {

namespace fs = std::filesystem;
using test_support::Answer;
using test_support::error;
using test_support::invocation;
using test_support::RecordingResponder;
using test_support::result;
using test_support::ThreadRunner;

class BridgeFolderCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    register_assistant_commands(
        router_, [this] { return data_; }, [](const std::string&) {});
  }

  Answer ask(const char* command = "agent_bridge_folder") {
    auto responder = std::make_shared<RecordingResponder>();
    EXPECT_TRUE(router_.handle_invoke(invocation(command, Json::object(), responder)));
    return responder->wait().value_or(error("no answer"));
  }

  unsigned mode_of(const fs::path& path) const {
    struct stat facts {};
    EXPECT_EQ(::lstat(path.c_str(), &facts), 0);
    return facts.st_mode & 0777u;
  }

  test::TempDir dir_;
  fs::path data_ = dir_.path() / "data";
  fs::path folder_ = data_ / "visual-agent";
  CommandRouter router_{std::make_shared<ThreadRunner>()};
};

TEST_F(BridgeFolderCommand, IsMadeOrTightenedForThisUserOnly) {
  const struct Case {
    const char* name;
    std::function<void(const fs::path&)> before;
  } cases[] = {
      {"missing, with its parents", [](const fs::path&) {}},
      {"left open to others by an older run",
       [](const fs::path& folder) {
         fs::create_directories(folder);
         fs::permissions(folder, fs::perms::all);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(data_);
    c.before(folder_);
    EXPECT_EQ(ask(), result(folder_.string()));
    EXPECT_EQ(mode_of(folder_), 0700u);
  }
}

TEST_F(BridgeFolderCommand, RefusesALinkInItsPlace) {
  const fs::path elsewhere = dir_.path() / "elsewhere";
  fs::create_directories(elsewhere);
  fs::create_directories(data_);
  fs::create_directory_symlink(elsewhere, folder_);
  EXPECT_EQ(ask(), error(os_error_text(ENOTDIR)));
}

TEST_F(BridgeFolderCommand, RefusesAnotherUsersFolderAndLeavesItAsItIs) {
  if (::geteuid() != 0) GTEST_SKIP() << "only the superuser can give a folder to another user";
  fs::create_directories(folder_);
  ASSERT_EQ(::chown(folder_.c_str(), 4242, 4242), 0);
  ASSERT_EQ(::chmod(folder_.c_str(), 0777), 0);
  EXPECT_EQ(ask(), error("The bridge folder " + folder_.string() +
                         " belongs to another user, so Lumenquill will not use it."));
  EXPECT_EQ(mode_of(folder_), 0777u);
}

// What the presence records name: this process, as the system itself tells it.
TEST_F(BridgeFolderCommand, TheAppProcessIsThisOneWithItsStartTimeAndNamespace) {
  std::ifstream stat_file("/proc/self/stat");
  const std::string line{std::istreambuf_iterator<char>(stat_file), {}};
  std::istringstream after_name(line.substr(line.rfind(')') + 2));
  std::vector<std::string> fields{std::istream_iterator<std::string>(after_name), {}};
  ASSERT_GT(fields.size(), 19u);
  struct stat space {};
  ASSERT_EQ(::stat("/proc/self/ns/pid", &space), 0);
  EXPECT_EQ(ask("agent_app_process"),
            result(Json{{"processId", ::getpid()},
                        {"processStart", std::stoull(fields[19])},
                        {"processSpace", static_cast<std::uint64_t>(space.st_ino)}}));
}

}  // namespace
}  // namespace lq
