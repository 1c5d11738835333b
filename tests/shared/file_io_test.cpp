#include "file_io.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <string>

#include "temp_dir.h"

namespace lq {
namespace {

TEST(ReadWholeFile, TheBytesOrTheStepThatFailed) {
  test::TempDir dir;
  // Longer than one read, and with a NUL byte that must not end it.
  const std::string content = std::string(200000, 'x') + std::string("\0end", 4);
  std::ofstream(dir / "f", std::ios::binary) << content;

  const FileRead file = read_whole_file(dir.path() / "f");
  EXPECT_TRUE(file.ok());
  EXPECT_EQ(file.bytes, content);

  const FileRead missing = read_whole_file(dir.path() / "missing");
  EXPECT_TRUE(missing.missing());
  EXPECT_EQ(missing.failed, FileRead::Step::open);
  EXPECT_EQ(missing.error, ENOENT);

  // A folder opens but cannot be read; that is not a missing file.
  const FileRead folder = read_whole_file(dir.path());
  EXPECT_FALSE(folder.ok());
  EXPECT_FALSE(folder.missing());
  EXPECT_EQ(folder.failed, FileRead::Step::read);
  EXPECT_EQ(folder.error, EISDIR);
}

TEST(WriteAll, EveryByteOrTheErrno) {
  test::TempDir dir;
  const std::string content = std::string(300000, 'y') + "\n";
  const int fd = ::open((dir / "out").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(write_all(fd, content), 0);
  ::close(fd);
  EXPECT_EQ(read_whole_file(dir.path() / "out").bytes, content);

  const int read_only = ::open((dir / "out").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(read_only, 0);
  EXPECT_EQ(write_all(read_only, "z"), EBADF);
  ::close(read_only);
}

}  // namespace
}  // namespace lq
