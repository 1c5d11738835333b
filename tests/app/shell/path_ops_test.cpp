#include "shell/path_ops.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lq::shell::paths {
namespace {

struct Case {
  std::string input;
  std::string expected;
};

TEST(PathOps, NormalizeResolvesDotsAndSeparators) {
  const std::vector<Case> cases = {
      {"/a/./b/../c/", "/a/c"},
      {"a//b///c", "a/b/c"},
      {"/../../x", "/x"},
      {"../a/../../b", "../../b"},
      {"", "."},
      {"./", "."},
      {"/", "/"},
      {"a/..", "."},
      {"/a/b/..", "/a"},
  };
  for (const auto& c : cases) EXPECT_EQ(normalize(c.input), c.expected) << c.input;
}

TEST(PathOps, BasenameDirnameExtname) {
  struct Row {
    std::string path, base, dir, ext;
  };
  const std::vector<Row> rows = {
      {"/home/u/clip.final.mp4", "clip.final.mp4", "/home/u", "mp4"},
      {"/home/u/folder/", "folder", "/home/u", ""},
      {"notes", "notes", ".", ""},
      {"/.bashrc", ".bashrc", "/", ""},
      {"/", "", "/", ""},
      {"a//b", "b", "a", ""},
      {"archive.tar.", "archive.tar.", ".", ""},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(basename(r.path), r.base) << r.path;
    EXPECT_EQ(dirname(r.path), r.dir) << r.path;
    EXPECT_EQ(extname(r.path), r.ext) << r.path;
  }
  EXPECT_EQ(basename("/v/take.mp4", ".mp4"), "take");
  EXPECT_EQ(basename("/v/.mp4", ".mp4"), ".mp4") << "a suffix that is the whole name stays";
  EXPECT_EQ(basename("/v/take.mov", ".mp4"), "take.mov");
}

TEST(PathOps, JoinSkipsEmptyPartsAndNormalises) {
  EXPECT_EQ(join({"/data", "", "projects/../media", "clip.mp4"}), "/data/media/clip.mp4");
  EXPECT_EQ(join({"a", "/b"}), "a/b") << "join never restarts at an absolute part";
  EXPECT_EQ(join({}), ".");
}

TEST(PathOps, ResolveStopsAtTheLastAbsolutePart) {
  EXPECT_EQ(resolve({"/ignored", "/root", "x/../y"}, "/cwd"), "/root/y");
  EXPECT_EQ(resolve({"a", "b"}, "/cwd"), "/cwd/a/b");
  EXPECT_EQ(resolve({"../../.."}, "/cwd/one"), "/");
  EXPECT_EQ(resolve({}, "/cwd"), "/cwd");
}

TEST(PathOps, IsAbsoluteOnlyForALeadingSlash) {
  EXPECT_TRUE(is_absolute("/a"));
  EXPECT_FALSE(is_absolute("a/b"));
  EXPECT_FALSE(is_absolute(""));
  EXPECT_FALSE(is_absolute("~/a"));
}

}  // namespace
}  // namespace lq::shell::paths
