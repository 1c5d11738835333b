// The footage look tools over stdio, on clips that ffmpeg makes for the suite: sheet sizes,
// filmstrip paging with the live view, comparison and orientation sheets, near-duplicates, where
// the outside programs are found, how stored paths reach them, and that no call leaves its
// temporary folder behind.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include "footage_fixtures.h"
#include "scoped_env.h"
#include "temp_dir.h"
#include "workflow_fixtures.h"

namespace lq::test {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

std::string three_digit(int value) {
  char text[16];
  std::snprintf(text, sizeof text, "%03d", value);
  return text;
}

std::vector<std::string> leftovers(const fs::path& tmp) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(tmp)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("lumenquill-")) names.push_back(name);
  }
  return names;
}

class FootageTools : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    clips_ = new TempDir("lq-footage-");
    const fs::path& f = clips_->path();
    fs::create_directories(f / "one");
    fs::create_directories(f / "six");
    fs::create_directories(f / "long");
    fs::create_directories(f / "trio");
    fs::create_directories(f / "sparse");
    fs::create_directories(f / "strip");
    // One keyframe only, at 0: its middle lies past the last keyframe.
    make_clip(f / "sparse" / "s.mp4",
              "-f lavfi -i testsrc2=size=160x90:rate=30:duration=2 -c:v libx264 -preset "
              "ultrafast -g 600 -pix_fmt yuv420p");
    make_test_clip(f / "trio" / "a.mp4", 4);
    make_clip(f / "trio" / "c.mp4",
              "-f lavfi -i testsrc2=size=90x160:rate=10:duration=3 -c:v libx264 -preset "
              "ultrafast -g 10 -pix_fmt yuv420p");
    fs::copy_file(f / "trio" / "a.mp4", f / "trio" / "b.mp4");
    fs::copy_file(f / "trio" / "a.mp4", f / "one" / "a.mp4");
    for (int i = 1; i <= 6; ++i) {
      fs::copy_file(f / "trio" / "a.mp4", f / "six" / ("clip" + std::to_string(i) + ".mp4"));
    }
    make_test_clip(f / "long" / "minute.mp4", 60);
    // Keyframes too far apart for the filmstrip to use: its frames are decoded exactly.
    make_clip(f / "strip" / "exact.mp4",
              "-f lavfi -i testsrc2=size=160x90:rate=10:duration=50 -c:v libx264 -preset "
              "ultrafast -g 1000 -pix_fmt yuv420p");
    fs::copy_file(f / "trio" / "a.mp4", f / "long" / "short.mp4");
    // The picture ends at 10 s while the sound, and so the clip, goes on to 24 s.
    fs::create_directories(f / "early");
    make_clip(f / "early" / "early.mp4",
              "-f lavfi -i testsrc2=size=160x90:rate=10:duration=10 -f lavfi -i sine=duration=24 "
              "-c:v libx264 -preset ultrafast -g 1000 -pix_fmt yuv420p -c:a aac");
  }
  static void TearDownTestSuite() {
    delete clips_;
    clips_ = nullptr;
  }

  void TearDown() override {
    EXPECT_EQ(leftovers(tmp_.path()), std::vector<std::string>()) << "temporary folders left";
  }

  static std::string folder(const char* name) { return (clips_->path() / name).string(); }
  Json call(const std::string& tool, const Json& args) { return agent_.call(tool, args); }

  static TempDir* clips_;
  TempDir tmp_{"lq-tmp-"};
  ScopedEnv tmpdir_{"TMPDIR", tmp_.path().c_str()};
  TempDir data_;
  FootageAgent agent_{LQ_AGENT_BINARY, data_.path()};
};

TempDir* FootageTools::clips_ = nullptr;

TEST_F(FootageTools, ContactSheetsAreFiveCellsWideAndPageByTwenty) {
  Json one = call("contact_sheet", {{"folder", folder("one")}});
  EXPECT_EQ(first_text(one), "1=a.mp4; left to right, top to bottom");
  EXPECT_EQ(result_image_size(one), (std::pair{1624, 188}));
  Json six = call("contact_sheet", {{"folder", folder("six")}});
  EXPECT_EQ(result_image_size(six), (std::pair{1624, 372}));
  EXPECT_TRUE(first_text(six).starts_with("1=clip1.mp4, 2=clip2.mp4")) << first_text(six);
  Json page = call("contact_sheet", {{"folder", folder("six")}, {"startIndex", 5}, {"count", 50}});
  EXPECT_EQ(first_text(page), "6=clip6.mp4; left to right, top to bottom");
  const Json sparse = call("contact_sheet", {{"folder", folder("sparse")}});
  EXPECT_EQ(first_text(sparse), "1=s.mp4; left to right, top to bottom");
  for (const Json& args : {Json{{"folder", folder("six")}, {"startIndex", 6}},
                           Json{{"folder", folder("six")}, {"count", 0}}}) {
    const Json refused = call("contact_sheet", args);
    EXPECT_EQ(refused["isError"], true);
    EXPECT_EQ(first_text(refused), "Select 1 to 20 videos (startIndex is past the last one)");
  }
}

TEST_F(FootageTools, FilmstripPagesAMinuteAndFeedsTheLiveView) {
  const std::string dir = folder("long");
  std::vector<Json> next;
  std::vector<std::size_t> frames;
  Json first;
  for (const int start : {0, 24, 48}) {
    const Json page =
        call("clip_filmstrip", {{"folder", dir}, {"file", "minute.mp4"}, {"startIndex", start}});
    ASSERT_FALSE(page.contains("isError")) << first_text(page);
    const Json summary = Json::parse(first_text(page));
    next.push_back(summary["nextStartIndex"]);
    frames.push_back(summary["frames"].size());
    if (start == 0) {
      first = summary;
      EXPECT_EQ(result_image_size(page), (std::pair{1300, 1108}));
    }
    if (start == 48) {
      EXPECT_EQ(result_image_size(page), (std::pair{1300, 556}));
    }
  }
  EXPECT_EQ(next, (std::vector<Json>{24, 48, nullptr}));
  EXPECT_EQ(frames, (std::vector<std::size_t>{24, 24, 12}));
  EXPECT_EQ(first["decode"], "keyframes");
  EXPECT_EQ(first["longClip"], true);
  EXPECT_EQ(first["sourceId"], "minute.mp4");
  EXPECT_EQ(first["frames"][1]["approxSecond"], 1.0) << "a tie goes to the earlier keyframe";

  const fs::path live = fs::path(dir) / ".lumenquill" / "live";
  Json view = Json::parse(std::ifstream(live / "live.json"));
  EXPECT_EQ(view["file"], "minute.mp4");
  EXPECT_EQ(view["frameCount"], 60);
  ASSERT_EQ(view["frames"].size(), 60u) << "pages of one clip add up";
  EXPECT_EQ(view["frames"][59]["index"], 59);
  const std::string token = view["token"];
  EXPECT_TRUE(fs::exists(live / (token + "-059.jpg")));

  const Json past =
      call("clip_filmstrip", {{"folder", dir}, {"file", "minute.mp4"}, {"startIndex", 60}});
  EXPECT_EQ(first_text(past), "Filmstrip startIndex is past the source duration");
  const Json talking = call(
      "clip_filmstrip", {{"folder", dir}, {"file", "short.mp4"}, {"workflowId", "talking-video"}});
  EXPECT_EQ(first_text(talking), "Choose a visual editing workflow for a filmstrip");

  ASSERT_FALSE(
      call("clip_filmstrip", {{"folder", dir}, {"file", "short.mp4"}}).contains("isError"));
  view = Json::parse(std::ifstream(live / "live.json"));
  EXPECT_EQ(view["file"], "short.mp4");
  EXPECT_EQ(view["frames"].size(), 4u);
  EXPECT_FALSE(fs::exists(live / (token + "-000.jpg"))) << "the earlier view's pictures go";
  const Json record = Json::parse(std::ifstream(fs::path(dir) / ".lumenquill" / "inspection.json"));
  EXPECT_EQ(record["files"]["minute.mp4"]["viewed"], Json::parse("[[0.0,60.0]]"));
}

TEST_F(FootageTools, AFilmstripPageDecodedAheadIsThePageAskedForAlone) {
  for (const auto& [dir, file, decode] : {std::tuple{folder("long"), "minute.mp4", "keyframes"},
                                          std::tuple{folder("strip"), "exact.mp4", "exact"}}) {
    const Json first = call("clip_filmstrip", {{"folder", dir}, {"file", file}});
    ASSERT_FALSE(first.contains("isError")) << first_text(first);
    // Asked again, the first page is decoded anew while the page after it, still held, waits; the
    // first call started exact runs beside the keyframe listing where the cores allow, and had to
    // stop them and clear what they wrote for the keyframe clip.
    EXPECT_EQ(call("clip_filmstrip", {{"folder", dir}, {"file", file}}), first) << file;
    const Json ahead =
        call("clip_filmstrip", {{"folder", dir}, {"file", file}, {"startIndex", 24}});
    TempDir other_data;
    FootageAgent other(LQ_AGENT_BINARY, other_data.path());
    const Json alone =
        other.call("clip_filmstrip", {{"folder", dir}, {"file", file}, {"startIndex", 24}});
    ASSERT_FALSE(alone.contains("isError")) << first_text(alone);
    EXPECT_EQ(Json::parse(first_text(alone))["decode"], decode) << file;
    EXPECT_EQ(ahead, alone) << file;
  }
}

// However the pages of a clip are decoded together, each frame is the one that the single ffmpeg
// run of its page gives on its own (two decoder threads, as for a page asked for alone), byte for
// byte: the live view's pictures are copies of the frames, and "bytes" their sizes. The first call
// meets the clip's keyframes unknown, so on a machine with cores to spare its runs start beside
// the keyframe listing.
TEST_F(FootageTools, EveryExactFrameIsTheOneOfItsPagesOwnRun) {
  const std::string dir = folder("strip");
  const fs::path clip = fs::path(dir) / "exact.mp4";
  std::vector<Json> entries;
  for (Json next = 0; !next.is_null();) {
    const Json page =
        call("clip_filmstrip", {{"folder", dir}, {"file", "exact.mp4"}, {"startIndex", next}});
    ASSERT_FALSE(page.contains("isError")) << first_text(page);
    const Json summary = Json::parse(first_text(page));
    EXPECT_EQ(summary["decode"], "exact");
    for (const Json& frame : summary["frames"]) entries.push_back(frame);
    next = summary["nextStartIndex"];
  }
  ASSERT_EQ(entries.size(), 50u);
  const fs::path live = fs::path(dir) / ".lumenquill" / "live";
  const Json view = Json::parse(std::ifstream(live / "live.json"));
  ASSERT_EQ(view["frames"].size(), entries.size());

  TempDir alone;
  const std::string box =
      "scale=320:180:force_original_aspect_ratio=decrease,pad=320:180:(ow-iw)/2:(oh-ih)/2";
  for (const auto& [start, count] : {std::pair{0, 24}, std::pair{24, 24}, std::pair{48, 2}}) {
    const fs::path out = alone.path() / std::to_string(start);
    fs::create_directories(out);
    make_clip(out / "frame-%03d.jpg",
              "-threads 2 " + (start > 0 ? "-ss " + std::to_string(start) + ".000 " : "") +
                  "-i 'file:" + clip.string() + "' -map 0:0 -an -vf 'fps=1.000000:round=near," +
                  box + "' -frames:v " + std::to_string(count) + " -q:v 4");
    for (int k = 0; k < count; ++k) {
      const std::size_t index = static_cast<std::size_t>(start + k);
      const std::string expected = file_text(out / ("frame-" + three_digit(k + 1) + ".jpg"));
      ASSERT_FALSE(expected.empty()) << "frame " << index;
      EXPECT_EQ(entries[index]["bytes"], expected.size()) << "frame " << index;
      EXPECT_TRUE(file_text(live / view["frames"][index]["image"].get<std::string>()) == expected)
          << "frame " << index << " differs from its page's own run";
    }
  }
}

// Its frames come from more than one run, the later ones starting where the picture has ended.
TEST_F(FootageTools, APageWhosePictureEndsEarlyIsTheFramesOfOneRunOverIt) {
  const std::string dir = folder("early");
  const Json page = call("clip_filmstrip", {{"folder", dir}, {"file", "early.mp4"}});
  ASSERT_FALSE(page.contains("isError")) << first_text(page);
  const Json summary = Json::parse(first_text(page));
  EXPECT_EQ(summary["decode"], "exact");
  EXPECT_EQ(summary["durationSec"], 24.0);
  EXPECT_EQ(summary["nextStartIndex"], nullptr) << "a short page ends the paging";
  const fs::path live = fs::path(dir) / ".lumenquill" / "live";
  const Json view = Json::parse(std::ifstream(live / "live.json"));

  TempDir alone;
  make_clip(alone.path() / "frame-%03d.jpg",
            "-threads 2 -i 'file:" + (fs::path(dir) / "early.mp4").string() +
                "' -map 0:0 -an -vf 'fps=1.000000:round=near,scale=320:180:force_original_"
                "aspect_ratio=decrease,pad=320:180:(ow-iw)/2:(oh-ih)/2' -frames:v 24 -q:v 4");
  std::vector<std::string> expected;
  for (int k = 1; fs::exists(alone.path() / ("frame-" + three_digit(k) + ".jpg")); ++k) {
    expected.push_back(file_text(alone.path() / ("frame-" + three_digit(k) + ".jpg")));
  }
  ASSERT_GE(expected.size(), 10u);
  ASSERT_EQ(summary["frames"].size(), expected.size());
  ASSERT_EQ(view["frames"].size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(summary["frames"][i]["index"], i);
    EXPECT_TRUE(file_text(live / view["frames"][i]["image"].get<std::string>()) == expected[i])
        << "frame " << i << " differs from the one run over the page";
  }
}

TEST_F(FootageTools, ComparisonAndOrientationSheets) {
  const std::string dir = folder("trio");
  const Json compared = call("compare_clips", {{"folder", dir}, {"files", {"a.mp4", "c.mp4"}}});
  ASSERT_FALSE(compared.contains("isError")) << first_text(compared);
  EXPECT_EQ(result_image_size(compared), (std::pair{2084, 300}));
  const Json text = Json::parse(first_text(compared));
  EXPECT_EQ(text["rows"][0]["frameSeconds"].size(), 4u);
  EXPECT_EQ(text["rows"][1]["frameSeconds"].size(), 3u);
  EXPECT_EQ(text["rows"][1]["sourceId"], "c.mp4");
  EXPECT_EQ(text["nextStartSecond"], nullptr);
  const Json wide =
      call("compare_clips", {{"folder", dir}, {"files", {"a.mp4", "c.mp4"}}, {"columns", 40}});
  EXPECT_EQ(result_image_size(wide), (std::pair{3124, 300}));
  EXPECT_EQ(first_text(call("compare_clips", {{"folder", dir}, {"files", {"a.mp4"}}})),
            "Compare 2 to 6 clips at a time");
  EXPECT_EQ(first_text(call("compare_clips",
                            {{"folder", dir}, {"files", {"a.mp4", "c.mp4"}}, {"startSecond", 20}})),
            "startSecond is past the end of every source");

  const Json sheet = call("orientation_sheet", {{"folder", dir}});
  ASSERT_FALSE(sheet.contains("isError")) << first_text(sheet);
  EXPECT_EQ(result_image_size(sheet), (std::pair{1974, 744}));
  const Json record = Json::parse(first_text(sheet));
  EXPECT_EQ(record["totalVideos"], 3);
  EXPECT_EQ(record["nextStartIndex"], nullptr);
  EXPECT_EQ(record["clips"][2]["displayed"], "90x160");
  EXPECT_EQ(record["clips"][2]["shape"], "portrait");
  EXPECT_EQ(record["clips"][2]["suspect"],
            "a portrait file in a folder of mostly landscape files (1 of 3)");
  const Json viewed = Json::parse(std::ifstream(fs::path(dir) / ".lumenquill" / "inspection.json"));
  for (const char* file : {"a.mp4", "b.mp4", "c.mp4"}) {
    EXPECT_EQ(viewed["files"][file]["orientationSheet"], true) << file;
  }
  EXPECT_EQ(first_text(call("orientation_sheet", {{"folder", dir}, {"startIndex", 3}})),
            "startIndex is past the last video");
}

TEST_F(FootageTools, TwoCopiesOfOneFileAreNearDuplicates) {
  const Json result =
      call("find_similar_clips", {{"folder", folder("trio")}, {"maxMinutesApart", 0}});
  ASSERT_FALSE(result.contains("isError")) << first_text(result);
  const Json found = Json::parse(first_text(result));
  EXPECT_EQ(found["maxMinutesApart"], "no limit");
  EXPECT_EQ(found["compared"], 3);
  ASSERT_EQ(found["groups"].size(), 1u) << found;
  EXPECT_EQ(found["groups"][0]["sources"], Json::parse(R"(["a.mp4","b.mp4"])"));
  EXPECT_EQ(found["groups"][0]["pairs"][0]["kind"], "near-duplicate");
  EXPECT_EQ(found["groups"][0]["pairs"][0]["coverAinB"], 1.0);
}

TEST_F(FootageTools, CopiesOfAOneKeyframeClipAreNearDuplicatesAndOnlyAFlatClipIsBlank) {
  TempDir dir("lq-similar-");
  const fs::path& f = dir.path();
  make_clip(f / "card.mp4",
            "-f lavfi -i testsrc2=size=160x90:rate=60:duration=2.5 -c:v libx264 -preset "
            "ultrafast -g 250 -pix_fmt yuv420p");
  fs::copy_file(f / "card.mp4", f / "card_copy.mp4");
  make_clip(f / "grey.mp4",
            "-f lavfi -i color=c=gray:size=160x90:rate=30:duration=2 -c:v libx264 -preset "
            "ultrafast -g 250 -pix_fmt yuv420p");
  const Json result = call("find_similar_clips", {{"folder", f.string()}, {"maxMinutesApart", 0}});
  ASSERT_FALSE(result.contains("isError")) << first_text(result);
  const Json found = Json::parse(first_text(result));
  EXPECT_EQ(found["compared"], 2);
  EXPECT_EQ(found["onlyBlankFrames"], Json::array({"grey.mp4"}));
  ASSERT_EQ(found["groups"].size(), 1u) << found;
  EXPECT_EQ(found["groups"][0]["sources"], Json::parse(R"(["card.mp4","card_copy.mp4"])"));
  EXPECT_EQ(found["groups"][0]["pairs"][0]["kind"], "near-duplicate");
}

TEST_F(FootageTools, SampleFramesAndTheirRefusals) {
  const std::string dir = folder("trio");
  const Json frame = call("sample_frame", {{"folder", dir}, {"file", "a.mp4"}});
  EXPECT_EQ(first_text(frame), "a.mp4 at 2.00s");
  EXPECT_EQ(result_image_size(frame), (std::pair{640, 360}));
  EXPECT_EQ(first_text(call("sample_frame", {{"folder", dir}, {"file", "a.mp4"}, {"second", 4}})),
            "Frame time outside source");
  EXPECT_EQ(first_text(call("sample_frame", {{"folder", dir}})), "Missing file");
  const Json unknown = call("Sample_frame", {{"folder", dir}, {"file", "a.mp4"}});
  EXPECT_EQ(first_text(unknown), "Unknown tool Sample_frame");
}

TEST_F(FootageTools, StoredProjectPathsCannotNameAProtocol) {
  const std::string clip = folder("one") + "/a.mp4";
  fs::create_directories(data_.path() / "projects");
  write_text(data_.path() / "projects" / "p1.json",
             Json{{"id", "p1"},
                  {"transcript",
                   {{"sources",
                     {{{"id", "s1"},
                       {"sourcePath", "concat:" + clip + "|" + clip},
                       {"info", {{"duration", 8.0}, {"hasVideo", true}}}},
                      {{"id", "s2"},
                       {"sourcePath", clip},
                       {"info", {{"duration", 4.0}, {"hasVideo", true}}}}}}}}}
                 .dump());
  const Json crafted = call("sample_frame", {{"projectId", "p1"}, {"sourceId", "s1"}});
  EXPECT_EQ(crafted["isError"], true);
  EXPECT_EQ(crafted["content"].size(), 1u) << "no picture came from the concatenation";
  const Json plain = call("sample_frame", {{"projectId", "p1"}, {"sourceId", "s2"}, {"second", 1}});
  EXPECT_EQ(first_text(plain), "s2 at 1.00s");
}

// A copy of the tool server in a folder of its own, so the programs beside it and its install
// record can be chosen.
class SidecarLookup : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::copy_file(LQ_AGENT_BINARY, bin_.path() / "lumenquill_agent");
    clip_ = bin_.path() / "clip.mp4";
    make_test_clip(clip_, 2);
  }
  void TearDown() override {
    EXPECT_EQ(leftovers(tmp_.path()), std::vector<std::string>()) << "temporary folders left";
  }

  static void fake(const fs::path& path, const std::string& message) {
    write_text(path, "#!/bin/sh\necho '" + message + "' >&2\nexit 1\n");
    ::chmod(path.c_str(), 0755);
  }
  // The orientation sheet turns its pictures with the ffmpeg program.
  Json sheet() {
    FootageAgent agent(bin_.path() / "lumenquill_agent", data_.path());
    return agent.call("orientation_sheet", {{"folder", bin_.path().string()}});
  }

  TempDir tmp_{"lq-tmp-"};
  ScopedEnv tmpdir_{"TMPDIR", tmp_.path().c_str()};
  TempDir bin_;
  TempDir data_;
  fs::path clip_;
};

TEST_F(SidecarLookup, TheProgramBesideTheServerWinsAndAFailedSheetLeavesNothing) {
  fake(bin_.path() / "ffmpeg-x86_64-linux", "ffmpeg beside the server");
  const Json failed = sheet();
  EXPECT_EQ(failed["isError"], true);
  EXPECT_EQ(first_text(failed), "ffmpeg beside the server");
}

TEST_F(SidecarLookup, OnlyAnAbsoluteSidecarFolderIsSearched) {
  TempDir sidecar;
  fake(sidecar.path() / "ffmpeg", "ffmpeg of the install record");
  write_text(bin_.path() / "install.json", Json{{"sidecarDir", sidecar.path().string()}}.dump());
  EXPECT_EQ(first_text(sheet()), "ffmpeg of the install record");

  const fs::path relative = "lq-sidecar-" + std::to_string(::getpid());
  fs::create_directories(relative);
  fake(relative / "ffmpeg", "relative ffmpeg");
  write_text(bin_.path() / "install.json", Json{{"sidecarDir", relative.string()}}.dump());
  const Json result = sheet();
  fs::remove_all(relative);
  EXPECT_EQ(result.value("isError", false), false) << "the system's ffmpeg ran: " << result;
}

}  // namespace
}  // namespace lq::test
