// The bridge folder's watch over a real folder and the real event loop: it makes the folder for
// this user only, each request or visual plan published there (linked or renamed in, as the tool
// server and other writers publish) gives one signal with its name while the other files of the
// folder give none, and a folder that cannot be made is reported with no watch.
#include "shell/bridge_wake.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "temp_dir.h"

namespace lq::shell {
namespace {

namespace fs = std::filesystem;

class BridgeWakeTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { application_ = new QCoreApplication(argc_, argv_); }
  static void TearDownTestSuite() {
    delete application_;
    application_ = nullptr;
  }

  // Runs the event loop until `count` names were signalled; the bound only ends a hang.
  static void wait_for(const std::vector<std::string>& names, std::size_t count) {
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
      if (names.size() >= count) loop.quit();
    });
    check.start(5);
    QTimer::singleShot(20'000, &loop, &QEventLoop::quit);
    loop.exec();
  }

  static void write(const fs::path& path) { std::ofstream(path) << R"({"version":1})"; }

  static inline int argc_ = 1;
  static inline char name_[] = "lq_shell_tests";
  static inline char* argv_[] = {name_, nullptr};
  static inline QCoreApplication* application_ = nullptr;
};

TEST_F(BridgeWakeTest, EachPublishedRequestGivesOneSignal) {
  test::TempDir dir;
  const fs::path folder = dir.path() / "data" / "visual-agent";
  BridgeWake wake(folder);
  ASSERT_TRUE(wake.watching()) << wake.problem();
  EXPECT_EQ(wake.problem(), "");
  struct stat facts {};
  ASSERT_EQ(::stat(folder.c_str(), &facts), 0);
  EXPECT_EQ(facts.st_mode & 0777, 0700u);

  std::vector<std::string> names;
  QObject::connect(&wake, &BridgeWake::published,
                   [&](const QString& name) { names.push_back(name.toStdString()); });

  // The staging, presence and result files the folder also holds wake nobody.
  write(folder / "p1.17-4-9.agent-request.json.part");
  write(folder / "editor-presence.json.part");
  fs::rename(folder / "editor-presence.json.part", folder / "editor-presence.json");
  write(folder / "_app.17-4-8.agent-result.json");
  fs::create_hard_link(folder / "p1.17-4-9.agent-request.json.part",
                       folder / "p1.agent-request.json");
  wait_for(names, 1);
  EXPECT_EQ(names, std::vector<std::string>{"p1.agent-request.json"});

  // Claiming the request (a rename away) wakes nobody; the next one, renamed in, does once.
  fs::rename(folder / "p1.agent-request.json", folder / "p1.agent-request.json.5f0c.processing");
  write(folder / "p1.17-4-10.visual-request.json.part");
  fs::rename(folder / "p1.17-4-10.visual-request.json.part", folder / "p1.visual-request.json");
  wait_for(names, 2);
  EXPECT_EQ(names, (std::vector<std::string>{"p1.agent-request.json", "p1.visual-request.json"}));
}

TEST_F(BridgeWakeTest, AFolderThatCannotBeMadeIsReportedAndNotWatched) {
  test::TempDir dir;
  write(dir.path() / "data");
  const BridgeWake wake(dir.path() / "data" / "visual-agent");
  EXPECT_FALSE(wake.watching());
  EXPECT_NE(wake.problem().find((dir.path() / "data" / "visual-agent").string()), std::string::npos)
      << wake.problem();
  EXPECT_NE(wake.problem().find("Not a directory"), std::string::npos) << wake.problem();
}

}  // namespace
}  // namespace lq::shell
