// The tiling of JPEG cells into one sheet, from files and from pictures already in memory: the
// same sheet either way, each picture at its cell's top left and cut to the cell, the background
// around and between the cells and in the cells left empty, and the cell's file name in the text
// of a picture that cannot be read. Cells are made by ffmpeg, and the sheet is read back by it.
#include "media/frames.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "footage_fixtures.h"
#include "media/tiling.h"
#include "media/work_folder.h"
#include "temp_dir.h"
#include "workflow_fixtures.h"

namespace lq::test {
namespace {

namespace fs = std::filesystem;
using Rgb = std::array<int, 3>;

// The sheet's pixels as rows of 8-bit RGB.
std::string decoded_rgb(const fs::path& folder, const std::string& jpeg) {
  write_text(folder / "sheet.jpg", jpeg);
  make_clip(folder / "sheet.rgb",
            "-i '" + (folder / "sheet.jpg").string() + "' -f rawvideo -pix_fmt rgb24");
  return file_text(folder / "sheet.rgb");
}

// Whether the pixel at (x, y) of a sheet `width` wide is near the colour (JPEG moves colours a
// little, most at edges, so the points looked at lie inside flat areas).
::testing::AssertionResult near(const std::string& rgb, std::size_t width, std::size_t x,
                                std::size_t y, Rgb expected) {
  const std::size_t at = (y * width + x) * 3;
  if (at + 2 >= rgb.size()) return ::testing::AssertionFailure() << "outside the sheet";
  for (std::size_t k = 0; k < 3; ++k) {
    const int value = static_cast<unsigned char>(rgb[at + k]);
    if (std::abs(value - expected[k]) > 24) {
      return ::testing::AssertionFailure() << "(" << x << ", " << y << ") channel " << k << " is "
                                           << value << ", not about " << expected[k];
    }
  }
  return ::testing::AssertionSuccess();
}

class Tiling : public ::testing::Test {
 protected:
  fs::path picture(const std::string& name, const std::string& colour, int w, int h) {
    const fs::path path = dir_.path() / name;
    make_clip(path, "-f lavfi -i color=c=" + colour + ":s=" + std::to_string(w) + "x" +
                        std::to_string(h) + " -frames:v 1 -q:v 2");
    return path;
  }
  TempDir dir_;
};

TEST_F(Tiling, FilesAndPicturesInMemoryGiveOneSheet) {
  // Cells 40 x 30 in a 3 x 2 grid, 4 pixels apart and 6 from the edge: 140 x 76.
  const agent::TileGrid grid{3, 2, 40, 30, 4, 6, {40, 200, 120}};
  const std::vector<fs::path> files{picture("fits.jpg", "red", 40, 30),
                                    picture("small.jpg", "blue", 16, 12), fs::path(),
                                    picture("large.jpg", "yellow", 64, 48)};
  const auto from_files = agent::tile_jpegs(files, grid);
  ASSERT_TRUE(from_files) << from_files.error();
  std::vector<std::string> bytes;
  for (const fs::path& file : files) bytes.push_back(file.empty() ? "" : file_text(file));
  std::vector<agent::TileCell> cells;
  for (std::size_t k = 0; k < files.size(); ++k) {
    cells.push_back({files[k].empty() ? nullptr : &bytes[k], files[k].filename().string()});
  }
  const auto from_memory = agent::tile_jpeg_bytes(cells, grid);
  ASSERT_TRUE(from_memory) << from_memory.error();
  EXPECT_TRUE(from_files.value() == from_memory.value()) << "one sheet either way";
  EXPECT_EQ(jpeg_size(from_memory.value()), (std::pair{140, 76}));

  const std::string rgb = decoded_rgb(dir_.path(), from_memory.value());
  ASSERT_EQ(rgb.size(), 140u * 76u * 3u);
  const Rgb background{40, 200, 120};
  EXPECT_TRUE(near(rgb, 140, 2, 2, background)) << "the margin";
  EXPECT_TRUE(near(rgb, 140, 26, 21, {255, 0, 0})) << "a picture that fits fills its cell";
  EXPECT_TRUE(near(rgb, 140, 57, 11, {0, 0, 255})) << "a smaller one sits at the top left";
  EXPECT_TRUE(near(rgb, 140, 80, 30, background)) << "and the rest of its cell stays";
  EXPECT_TRUE(near(rgb, 140, 110, 20, background)) << "an empty cell";
  EXPECT_TRUE(near(rgb, 140, 20, 55, {255, 255, 0})) << "a larger picture is cut to its cell";
  EXPECT_TRUE(near(rgb, 140, 56, 55, background)) << "and reaches no further";
  EXPECT_TRUE(near(rgb, 140, 20, 73, background)) << "nor into the margin below";
}

TEST_F(Tiling, APictureThatCannotBeReadIsNamed) {
  const agent::TileGrid grid{2, 1, 40, 30};
  const fs::path good = picture("frame-001.jpg", "red", 40, 30);
  const fs::path bad = dir_.path() / "frame-002.jpg";
  write_text(bad, "not a picture");
  const auto from_files = agent::tile_jpegs({good, bad}, grid);
  ASSERT_FALSE(from_files);
  EXPECT_TRUE(from_files.error().starts_with("Could not read frame frame-002.jpg: "))
      << from_files.error();
  const std::string good_bytes = file_text(good);
  const std::string bad_bytes = file_text(bad);
  const auto from_memory =
      agent::tile_jpeg_bytes({{&good_bytes, "frame-001.jpg"}, {&bad_bytes, "frame-002.jpg"}}, grid);
  ASSERT_FALSE(from_memory);
  EXPECT_EQ(from_memory.error(), from_files.error());
}

TEST(Base64, EncodesAsRfc4648) {
  struct Case {
    std::string bytes;
    const char* text;
  };
  const Case cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {std::string("\xff\xfe\x00\xfb\xef", 5), "//4A++8="},
  };
  for (const auto& c : cases) EXPECT_EQ(agent::base64_encode(c.bytes), c.text) << c.text;
}

// Sampling keyframes once a second where they come once a second (or only once) gives one print
// per keyframe, as ffprobe counts them; a clip of one flat tone gives none.
TEST(Fingerprints, EachKeyframeAtTheIntervalGivesAPrintAndOnlyFlatPicturesNone) {
  TempDir dir;
  struct Case {
    const char* file;
    const char* source;
    const char* keyframes;
    bool blank;
  };
  const std::vector<Case> cases = {
      {"one_key.mp4", "testsrc2=size=160x90:rate=60:duration=2.5", "-g 250", false},
      {"each_second.mp4", "testsrc2=size=160x90:rate=10:duration=4", "-g 10", false},
      {"flat.mp4", "color=c=gray:size=160x90:rate=30:duration=2", "-g 250", true},
  };
  for (const auto& c : cases) {
    const fs::path clip = dir.path() / c.file;
    make_clip(clip, std::string("-f lavfi -i ") + c.source + " -c:v libx264 -preset ultrafast " +
                        c.keyframes + " -pix_fmt yuv420p");
    const auto keyframes = agent::keyframe_times_cached(clip.string());
    ASSERT_TRUE(keyframes) << keyframes.error();
    const auto prints = agent::fingerprint_worker(clip.string(), 1.0, 4);
    ASSERT_TRUE(prints) << prints.error();
    EXPECT_EQ(prints.value().size(), c.blank ? 0 : keyframes.value()->size()) << c.file;
  }
}

}  // namespace
}  // namespace lq::test
