// The footage tools' argument steps and the facts of one footage file, over real clips.
#include "tools/footage/footage_analysis_helpers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "footage_fixtures.h"
#include "media/footage_folder.h"
#include "media/media.h"
#include "temp_dir.h"

namespace lq::test {
namespace {

namespace fs = std::filesystem;
using agent::Json;

TEST(FootageArguments, SourceIdsMatchTheFirstSourceOfTheSameJsonValue) {
  const Json sources = {{{"id", "7"}, {"sourcePath", "/f/seven.mp4"}},
                        {{"id", 1}, {"sourcePath", "/f/one.mp4"}},
                        {{"id", "s1"}, {"sourcePath", "/f/first.mp4"}},
                        {{"id", "s1"}, {"sourcePath", "/f/second.mp4"}},
                        "not a source"};
  struct Case {
    Json id;
    const char* file;  // or the failure
  };
  const std::vector<Case> cases = {
      {"s1", "first.mp4"}, {"7", "seven.mp4"},          {7, "Unknown source 7"},
      {1, "one.mp4"},      {1.0, "Unknown source 1.0"}, {"s9", "Unknown source \"s9\""},
      {nullptr, ""},  // the non-object source has a null id
  };
  for (const auto& c : cases) {
    const auto clip = agent::next_project_source(sources, c.id);
    EXPECT_EQ(clip ? clip.value()["file"].get<std::string>() : clip.error(), c.file) << c.id;
  }
  EXPECT_EQ(agent::next_project_source(nullptr, "s1").error(), "Unknown source \"s1\"")
      << "a project without sources";

  const auto listed = agent::resolve_source_list(sources, {"s1", 1});
  ASSERT_TRUE(listed);
  ASSERT_EQ(listed.value().size(), 2u);
  EXPECT_EQ(listed.value()[1]["sourcePath"], "/f/one.mp4");
  EXPECT_EQ(agent::resolve_source_list(sources, {"s1", "s9", 7}).error(), "Unknown source \"s9\"");
}

TEST(FootageArguments, FilesResolveInOrderAndTheFirstBadElementEndsTheWalk) {
  TempDir folder;
  make_test_clip(folder.path() / "a.mp4", 0.3, "64x36");
  const std::string dir = folder.path().string();
  const auto clips = agent::resolve_file_list(dir, {"a.mp4", "a.mp4"});
  ASSERT_TRUE(clips) << clips.error();
  ASSERT_EQ(clips.value().size(), 2u);
  EXPECT_EQ(clips.value()[0]["file"], "a.mp4");
  EXPECT_EQ(clips.value()[0]["info"]["width"], 64);
  EXPECT_EQ(agent::resolve_file_list(dir, {"a.mp4", 3, "gone.mp4"}).error(),
            "files are plain file names");
  EXPECT_EQ(agent::resolve_file_list(dir, {"gone.mp4", 3}).error(),
            "gone.mp4 is not in the footage folder");
  EXPECT_TRUE(agent::resolve_file_list(dir, Json::array()).value().empty());
}

TEST(FootageFacts, SizePictureDurationAndCaptureTimeOfOneFile) {
  TempDir folder;
  const fs::path& f = folder.path();
  make_test_clip(f / "20230101_090000.mp4", 1.0, "64x36");
  make_test_clip(f / "embedded_20230101.mkv", 1.0, "48x64",
                 "-metadata creation_time=2024-05-01T08:00:00Z");
  make_test_clip(f / "plain.mp4", 1.0, "64x36");
  write_text(f / "broken.mp4", "not a video");

  const auto named = agent::footage_file_facts(f, {"20230101_090000.mp4", 123});
  ASSERT_TRUE(named) << named.error();
  EXPECT_EQ(named.value().file, "20230101_090000.mp4");
  EXPECT_EQ(named.value().size_bytes, 123u);
  EXPECT_EQ(named.value().width, 64u);
  EXPECT_EQ(named.value().height, 36u);
  EXPECT_NEAR(named.value().duration_sec, 1.0, 0.05);
  EXPECT_EQ(named.value().capture_seconds, agent::capture_key_seconds("20230101090000"));

  const auto embedded = agent::footage_file_facts(f, {"embedded_20230101.mkv", 1});
  ASSERT_TRUE(embedded) << embedded.error();
  EXPECT_EQ(embedded.value().capture_seconds, agent::capture_key_seconds("20240501080000"))
      << "the embedded time wins over the name";
  EXPECT_EQ(embedded.value().width, 48u);

  const auto plain = agent::footage_file_facts(f, {"plain.mp4", 1});
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain.value().capture_seconds, std::nullopt);

  EXPECT_FALSE(agent::footage_file_facts(f, {"broken.mp4", 11}));
}

TEST(FootageFacts, AFolderListsItsReadableVideosAndNamesTheOthers) {
  TempDir folder;
  const fs::path& f = folder.path();
  make_test_clip(f / "b.mp4", 0.5, "64x36");
  make_clip(f / "voice.mp4", "-f lavfi -i sine=duration=0.5 -c:a aac");
  write_text(f / "a_broken.mp4", "garbage");

  const auto listing = agent::footage_files_with_keys(f);
  ASSERT_TRUE(listing) << listing.error();
  ASSERT_EQ(listing.value().videos.size(), 1u);
  EXPECT_EQ(listing.value().videos[0].file, "b.mp4");
  EXPECT_EQ(listing.value().videos[0].width, 64u);
  const auto& skipped = listing.value().skipped;
  ASSERT_EQ(skipped.size(), 2u);
  EXPECT_EQ(skipped[0]["file"], "a_broken.mp4");
  EXPECT_NE(skipped[0]["error"].get<std::string>().find("a_broken.mp4"), std::string::npos)
      << "ffprobe's own text: " << skipped[0];
  EXPECT_EQ(skipped[1], (Json{{"error", "No video stream"}, {"file", "voice.mp4"}}));

  fs::remove(f / "b.mp4");
  const auto none = agent::footage_files_with_keys(f);
  ASSERT_FALSE(none);
  EXPECT_TRUE(none.error().starts_with("None of the videos in this folder could be read ("))
      << none.error();
  fs::remove(f / "voice.mp4");
  fs::remove(f / "a_broken.mp4");
  const auto empty = agent::footage_files_with_keys(f);
  ASSERT_TRUE(empty) << "a folder without videos is no error here";
  EXPECT_TRUE(empty.value().videos.empty());
}

}  // namespace
}  // namespace lq::test
