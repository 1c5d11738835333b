#include "shell/log_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "temp_dir.h"

namespace lq::shell {
namespace {

namespace fs = std::filesystem;

class LogFileTest : public ::testing::Test {
 protected:
  static std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  test::TempDir temp_{"lq-log-"};
  const fs::path& dir_ = temp_.path();
};

TEST_F(LogFileTest, CreatesTheFolderAndAppendsLines) {
  const auto path = dir_ / "logs" / "app.log";
  {
    LogFile log(path, 1000);
    log.write("[window] first");
  }
  LogFile reopened(path, 1000);
  reopened.write("[window] second");
  EXPECT_EQ(read(path), "[window] first\n[window] second\n");
}

TEST_F(LogFileTest, StartsANewFileInsteadOfPassingTheLimit) {
  const auto path = dir_ / "app.log";
  LogFile log(path, 40);
  const std::string line(15, 'a');  // 16 bytes with the newline
  log.write(line);
  log.write(line);
  EXPECT_EQ(fs::file_size(path), 32u);
  log.write("b");  // 34 bytes would still fit
  EXPECT_EQ(fs::file_size(path), 34u);
  log.write(line);  // 50 would not: the old file goes
  EXPECT_EQ(read(path), line + "\n");
  for (int i = 0; i < 20; ++i) {
    log.write(line);
    EXPECT_LE(fs::file_size(path), 40u);
  }
}

TEST_F(LogFileTest, AFileAlreadyPastTheLimitIsBegunAnew) {
  fs::create_directories(dir_);
  const auto path = dir_ / "app.log";
  std::ofstream(path) << std::string(100, 'x');
  LogFile log(path, 40);
  log.write("fresh");
  EXPECT_EQ(read(path), "fresh\n");
}

TEST_F(LogFileTest, ALineLongerThanTheLimitIsCut) {
  const auto path = dir_ / "app.log";
  LogFile log(path, 10);
  log.write(std::string(25, 'z'));
  EXPECT_EQ(read(path), std::string(9, 'z') + "\n");
}

TEST_F(LogFileTest, AFolderThatCannotBeCreatedIsAnError) {
  fs::create_directories(dir_);
  std::ofstream(dir_ / "file") << "not a folder";
  EXPECT_ANY_THROW(LogFile(dir_ / "file" / "logs" / "app.log", 100));
}

}  // namespace
}  // namespace lq::shell
