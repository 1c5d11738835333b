#include "platform/path_limit.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>

namespace lq {
namespace {

// An absolute path of exactly `bytes` bytes under a folder that does not exist, made of
// components short enough for any file system.
std::string path_of(std::size_t bytes) {
  std::string path = "/lq-path-limit-test";
  while (path.size() < bytes) {
    path += path.size() % 200 == 0 ? '/' : 'a';
  }
  return path.substr(0, bytes);
}

int stat_error(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? 0 : errno;
}

// The limit the pages are told is where the system itself starts refusing a path for its length.
TEST(LongestPathBytes, IsWhereTheSystemStartsRefusingAPathForItsLength) {
  const std::size_t limit = platform::longest_path_bytes();
  ASSERT_GT(limit, 260u);
  EXPECT_EQ(stat_error(path_of(limit)), ENOENT);
  EXPECT_EQ(stat_error(path_of(limit + 1)), ENAMETOOLONG);
}

}  // namespace
}  // namespace lq
