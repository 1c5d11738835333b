#include "assistant/tool_server_install.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "temp_dir.h"
#include "workflow_fixtures.h"

namespace lq::assistant {
namespace {
namespace fs = std::filesystem;

// The shared whole-file reader of the tests.
using lq::test::file_text;

void write_text(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

std::set<std::string> names_in(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename());
  return names;
}

class ToolServerInstall : public ::testing::Test {
 protected:
  fs::path app_dir() const { return temp_.path() / "app"; }
  fs::path app_exe() const { return app_dir() / "lumen_quill"; }
  fs::path data() const { return temp_.path() / "data"; }
  fs::path mcp() const { return data() / "mcp"; }
  fs::path shipped() const { return app_dir() / "lumenquill-agent"; }

  Result<fs::path> install(std::optional<fs::path> data_dir) {
    return install_tool_server(data_dir, app_exe(), [this](const std::string& line) {
      const std::scoped_lock lock(warnings_lock_);
      warnings_.push_back(line);
    });
  }

  lq::test::TempDir temp_;
  std::mutex warnings_lock_;
  std::vector<std::string> warnings_;
};

TEST_F(ToolServerInstall, CopiesTheShippedServerAndRecordsItsFolder) {
  write_text(shipped(), "server v1");
  const auto path = install(data());
  ASSERT_TRUE(path) << path.error();
  EXPECT_EQ(path.value(), mcp() / "lumenquill-agent");
  EXPECT_EQ(file_text(path.value()), "server v1");
  EXPECT_EQ(file_text(mcp() / "install.json"), "{\"sidecarDir\":\"" + app_dir().string() + "\"}");
  EXPECT_EQ(names_in(mcp()), (std::set<std::string>{"install.json", "lumenquill-agent"}));
  EXPECT_TRUE(warnings_.empty());
}

TEST_F(ToolServerInstall, ACurrentCopyAndRecordAreLeftUntouched) {
  write_text(shipped(), "server v1");
  ASSERT_TRUE(install(data()));
  const auto old_time = fs::file_time_type::clock::now() - std::chrono::hours(5);
  fs::last_write_time(mcp() / "install.json", old_time);
  fs::last_write_time(mcp() / "lumenquill-agent", old_time);
  // Only the times of the shipped file differ.
  fs::last_write_time(shipped(), fs::file_time_type::clock::now());

  ASSERT_TRUE(install(data()));
  EXPECT_EQ(fs::last_write_time(mcp() / "install.json"), old_time);
  EXPECT_EQ(fs::last_write_time(mcp() / "lumenquill-agent"), old_time);
  EXPECT_EQ(names_in(mcp()), (std::set<std::string>{"install.json", "lumenquill-agent"}));
}

TEST_F(ToolServerInstall, AChangedServerReplacesTheCopyAndTheOldOneIsClearedNextRun) {
  write_text(shipped(), "server v1");
  ASSERT_TRUE(install(data()));
  write_text(shipped(), "server v2, longer");
  ASSERT_TRUE(install(data()));
  EXPECT_EQ(file_text(mcp() / "lumenquill-agent"), "server v2, longer");
  // The previous copy is moved aside (a running client may still hold it), never overwritten.
  std::vector<std::string> aside;
  for (const auto& name : names_in(mcp()))
    if (name.starts_with("lumenquill-agent.old-")) aside.push_back(name);
  ASSERT_EQ(aside.size(), 1U);
  EXPECT_EQ(file_text(mcp() / aside[0]), "server v1");

  ASSERT_TRUE(install(data()));
  EXPECT_EQ(names_in(mcp()), (std::set<std::string>{"install.json", "lumenquill-agent"}));
}

TEST_F(ToolServerInstall, FindsTheShippedServerUnderItsAcceptedNames) {
  struct Case {
    std::vector<std::string> files;
    std::vector<std::string> folders;
    std::string chosen;  // empty: none qualifies
  };
  const std::vector<Case> cases = {
      {{"lumenquill-agent", "lumenquill-agent-dev"}, {}, "lumenquill-agent"},
      {{"lumenquill-agent-dev"}, {}, "lumenquill-agent-dev"},
      {{"lumenquill-agent-b", "lumenquill-agent-a"}, {}, "lumenquill-agent-a"},
      {{"lumenquill-agent-x"}, {"lumenquill-agent"}, "lumenquill-agent-x"},
      {{"lumenquill-agent.bak", "Lumenquill-agent-x", "lumenquill_agent"}, {}, ""},
  };
  for (const Case& c : cases) {
    fs::remove_all(app_dir());
    fs::create_directories(app_dir());
    for (const auto& name : c.files) write_text(app_dir() / name, name);
    for (const auto& name : c.folders) fs::create_directories(app_dir() / name);
    const auto path = install(std::nullopt);
    if (c.chosen.empty()) {
      ASSERT_FALSE(path) << c.files[0];
      EXPECT_EQ(path.error(), "Agent sidecar is missing from this build");
    } else {
      ASSERT_TRUE(path) << path.error();
      EXPECT_EQ(path.value(), app_dir() / c.chosen);
    }
  }
  // Without a data folder nothing is installed.
  EXPECT_FALSE(fs::exists(data()));
}

TEST_F(ToolServerInstall, RewritesARecordThatNamesAnotherFolderOrIsSpacedDifferently) {
  write_text(shipped(), "server");
  const std::string expected = "{\"sidecarDir\":\"" + app_dir().string() + "\"}";
  for (const std::string& stale :
       {std::string("{\"sidecarDir\":\"/moved/elsewhere\"}"),
        "{ \"sidecarDir\": \"" + app_dir().string() + "\" }\n", std::string("not json")}) {
    write_text(mcp() / "install.json", stale);
    ASSERT_TRUE(install(data()));
    EXPECT_EQ(file_text(mcp() / "install.json"), expected);
  }
}

TEST_F(ToolServerInstall, AFailedInstallFallsBackToTheShippedServerWithAWarning) {
  write_text(shipped(), "server");
  // A file where the data folder should be: "mcp" cannot be made.
  write_text(data(), "in the way");
  const auto path = install(data());
  ASSERT_TRUE(path) << path.error();
  EXPECT_EQ(path.value(), shipped());
  ASSERT_EQ(warnings_.size(), 1U);
  EXPECT_TRUE(warnings_[0].starts_with("[agent-install] using the bundled MCP server: "))
      << warnings_[0];
}

TEST_F(ToolServerInstall, OverlappingRunsAlwaysLeaveTheCurrentCopyInPlace) {
  write_text(shipped(), "server v1");
  ASSERT_TRUE(install(data()));
  write_text(shipped(), std::string(200'000, 'x'));
  std::vector<std::thread> runs;
  std::vector<Result<fs::path>> results(8, Failure{"not run"});
  for (std::size_t i = 0; i < results.size(); ++i)
    runs.emplace_back([&, i] { results[i] = install(data()); });
  for (auto& run : runs) run.join();
  for (const auto& result : results) {
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result.value(), mcp() / "lumenquill-agent");
  }
  EXPECT_EQ(file_text(mcp() / "lumenquill-agent"), std::string(200'000, 'x'));
  EXPECT_TRUE(warnings_.empty()) << warnings_.front();
}

}  // namespace
}  // namespace lq::assistant
