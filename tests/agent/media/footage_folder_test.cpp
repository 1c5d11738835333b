// Footage folders and the pure rules under the look tools: which files count, capture order,
// plain names, the clip arguments, the viewing record's spans, the comparison grid, orientation
// suspects and the similarity scoring.
#include "media/footage_folder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "analysis/lookups.h"
#include "footage_fixtures.h"
#include "media/inspection.h"
#include "media/orientation.h"
#include "media/similarity.h"
#include "scoped_env.h"
#include "temp_dir.h"

namespace lq::test {
namespace {

namespace fs = std::filesystem;
using agent::Json;

TEST(FootageFolder, MoreThan300VideosOrNoneAreRefusedBeforeAnyProbe) {
  TempDir folder;
  for (int i = 0; i < 301; ++i)
    write_text(folder.path() / ("clip" + std::to_string(i) + ".mp4"), "");
  EXPECT_EQ(agent::list_footage_folder(folder.path()).error(),
            "Choose a folder with 1 to 300 video files");
  TempDir other;
  write_text(other.path() / "notes.txt", "x");
  write_text(other.path() / "still.jpg", "x");
  EXPECT_EQ(agent::list_footage_folder(other.path()).error(),
            "Choose a folder with 1 to 300 video files");
}

TEST(FootageFolder, CaptureOrderFollowsOneKeyRuleForTheFolder) {
  TempDir folder;
  const fs::path& f = folder.path();
  make_test_clip(f / "b_20230101_090000.mkv", 0.3, "64x36",
                 "-metadata creation_time=2024-05-01T08:00:00Z");
  make_test_clip(f / "a_20230101_100000.MP4", 0.3, "64x36", "-f mp4");
  std::error_code ec;
  fs::copy_file(f / "a_20230101_100000.MP4", f / "c.Mov", ec);
  write_text(f / "broken.mkv", "not a video");

  auto listing = agent::list_footage_folder(f);
  ASSERT_TRUE(listing) << listing.error();
  std::vector<std::string> order;
  for (const Json& s : listing.value().sources) {
    order.push_back(fs::path(s["sourcePath"].get<std::string>()).filename().string() + "/" +
                    s.value("captureTimeSource", "-"));
  }
  // Neither rule covers every clip, so each takes what it has; c.Mov has neither and comes last.
  EXPECT_EQ(order, (std::vector<std::string>{"a_20230101_100000.MP4/filename",
                                             "b_20230101_090000.mkv/embedded", "c.Mov/-"}));
  EXPECT_EQ(listing.value().sources[0]["id"], "s1");
  EXPECT_GE(listing.value().sources[1]["addedAt"].get<std::uint64_t>(),
            listing.value().sources[0]["addedAt"].get<std::uint64_t>() + 1);
  ASSERT_EQ(listing.value().skipped.size(), 1u);
  EXPECT_EQ(listing.value().skipped[0]["file"], "broken.mkv");

  fs::remove(f / "c.Mov");
  fs::remove(f / "broken.mkv");
  listing = agent::list_footage_folder(f);
  ASSERT_TRUE(listing);
  // Every name holds a date: all keys switch to the names.
  EXPECT_EQ(listing.value().sources[0]["captureOrderKey"], "20230101090000");
  EXPECT_EQ(listing.value().sources[0]["captureTimeSource"], "filename");
  EXPECT_EQ(agent::footage_capture_order(f).value().at("a_20230101_100000.MP4"), 1u);
}

TEST(FootageFolder, NamedFilesMustBePlainNamesInTheFolder) {
  TempDir folder;
  write_text(folder.path() / "notes.txt", "x");
  const std::string dir = folder.path().string();
  for (const std::string name : {"..", "clip.mp4/", "sub/clip.mp4", "", "..\\other.mp4"}) {
    EXPECT_EQ(agent::footage_file_entry(dir, name).error(),
              agent::write_json(Json(name)) +
                  " is not a plain file name; pass the name inside the footage folder")
        << name;
  }
  EXPECT_EQ(agent::footage_file_entry(dir, "missing.mp4").error(),
            "missing.mp4 is not in the footage folder");
  EXPECT_FALSE(agent::footage_file_entry(dir, "notes.txt")) << "probed and refused by ffprobe";
}

TEST(ClipArguments, ResolveByFolderOrProject) {
  TempDir data;
  ScopedEnv env("LUMENQUILL_APP_DATA_DIR", data.path().c_str());
  fs::create_directories(data.path() / "projects");
  write_text(data.path() / "projects" / "p1.json",
             Json{{"id", "p1"},
                  {"transcript",
                   {{"sources",
                     {{{"id", "s1"}, {"sourcePath", "/media/a.mp4"}},
                      {{"id", "s1"}, {"sourcePath", "/media/second.mp4"}},
                      {{"id", "s2"}, {"sourcePath", "/media/dir/"}}}}}}}
                 .dump());
  EXPECT_EQ(agent::resolve_clip_arg(nullptr).error(),
            "Pass folder and file (or projectId and sourceId)");
  EXPECT_EQ(agent::resolve_clip_arg({{"folder", 3}}).error(),
            "Pass folder and file (or projectId and sourceId)");
  EXPECT_EQ(agent::resolve_clip_arg({{"folder", "/x"}}).error(), "Missing file");
  EXPECT_EQ(agent::resolve_clip_arg({{"projectId", "nope"}}).error().find("Missing sourceId"),
            std::string::npos)
      << "the project is loaded first";
  EXPECT_EQ(agent::resolve_clip_arg({{"projectId", "p1"}}).error(), "Missing sourceId");
  EXPECT_EQ(agent::resolve_clip_arg({{"projectId", "p1"}, {"sourceId", "s9"}}).error(),
            "Unknown source");
  EXPECT_EQ(agent::resolve_clip_arg({{"projectId", "p1"}, {"sourceId", "s1"}}).value()["file"],
            "a.mp4");
  EXPECT_EQ(agent::resolve_clips_arg({{"projectId", "p1"}, {"sourceIds", {"s9"}}}, true).error(),
            "Unknown source \"s9\"");
  const auto twice =
      agent::resolve_clips_arg({{"projectId", "p1"}, {"sourceIds", {"s2", "s2"}}}, false);
  ASSERT_EQ(twice.value().size(), 2u);
  EXPECT_EQ(twice.value()[0]["file"], "dir");
  EXPECT_EQ(agent::resolve_clips_arg({{"projectId", "p1"}}, true).value().size(), 3u);
  EXPECT_EQ(agent::resolve_clips_arg({{"projectId", "p1"}}, false).error(), "Pass sourceIds");
  EXPECT_EQ(agent::resolve_clips_arg({{"folder", "/x"}}, false).error(),
            "Pass files: plain file names in the footage folder");
  EXPECT_EQ(agent::resolve_clips_arg({{"folder", "/x"}, {"files", {7}}}, false).error(),
            "files are plain file names");
  EXPECT_TRUE(agent::resolve_clips_arg({{"folder", "/x"}, {"files", Json::array()}}, false)
                  .value()
                  .empty());
}

TEST(ViewingRecord, SpansMergeAndCoverTheClip) {
  using agent::Span;
  const auto merge = [](std::vector<Span> spans, Span added) {
    return agent::merge_time_spans(std::move(spans), added);
  };
  EXPECT_EQ(merge({{0, 3}}, {3, 5}), (std::vector<Span>{{0, 5}}));
  EXPECT_EQ(merge({{0, 2.9999995}}, {3, 5}), (std::vector<Span>{{0, 5}}));
  EXPECT_EQ(merge({{0, 2.99}}, {3, 5}), (std::vector<Span>{{0, 2.99}, {3, 5}}));

  const auto store = [](Json viewed, double duration) {
    return Json{
        {"files", {{"a.mp4", {{"durationSec", duration}, {"sizeBytes", 7}, {"viewed", viewed}}}}},
        {"version", 1}};
  };
  EXPECT_TRUE(agent::viewed_coverage(store({{0, 9}}, 10), "a.mp4", 7));
  EXPECT_FALSE(agent::viewed_coverage(store({{0, 8.9}}, 10), "a.mp4", 7));
  EXPECT_FALSE(agent::viewed_coverage(store({{0.5, 10}}, 10), "a.mp4", 7));
  EXPECT_TRUE(agent::viewed_coverage(store({{0, 0.75}}, 1.5), "a.mp4", 7));
  EXPECT_FALSE(agent::viewed_coverage(store({{0, 9}}, 10), "a.mp4", 8)) << "another size";

  TempDir folder;
  const std::string clip = (folder.path() / "a.mp4").string();
  write_text(clip, "1234567");
  agent::record_viewed_span(clip, 8, 15, 10);
  agent::record_viewed_span(clip, -2, 4, 10);
  Json record = agent::read_inspection_store(folder.path());
  EXPECT_EQ(record["files"]["a.mp4"]["viewed"], Json::parse("[[0.0,4.0],[8.0,10.0]]"));
  write_text(clip, "12345678");
  agent::record_viewed_span(clip, 12, 15, 10);
  record = agent::read_inspection_store(folder.path());
  EXPECT_EQ(record["files"]["a.mp4"]["viewed"], Json::parse("[[12.0,12.0]]")) << "size changed";
  EXPECT_EQ(record["files"]["a.mp4"]["sizeBytes"], 8);
}

TEST(ComparisonGrid, CellsPerClipAndTheNextWindow) {
  auto grid = agent::quantize_to_grid({10, 2.5, 0.4, 40}, 0, 1, 8);
  EXPECT_EQ(grid.counts, (std::vector<std::uint64_t>{8, 2, 0, 8}));
  EXPECT_EQ(grid.end, 8);
  EXPECT_TRUE(grid.beyond_end);
  EXPECT_EQ(agent::quantize_to_grid({4.5}, 0, 1, 8).counts, (std::vector<std::uint64_t>{4}));
  EXPECT_FALSE(agent::quantize_to_grid({8.4, 3}, 0, 1, 8).beyond_end);
}

TEST(Orientation, SuspectsByFolderMajorityAndNeighbours) {
  using agent::ClipShapeFacts;
  const auto land = [](const char* f, std::optional<double> t = std::nullopt) {
    return ClipShapeFacts{t, f, 1, 1920, 1080};
  };
  const auto port = [](const char* f, std::optional<double> t = std::nullopt) {
    return ClipShapeFacts{t, f, 1, 1080, 1920};
  };
  auto suspects =
      agent::orientation_suspects({land("a"), land("b"), land("c"), port("d"), port("e")});
  EXPECT_EQ(suspects["d"], "a portrait file in a folder of mostly landscape files (2 of 5)");
  EXPECT_EQ(suspects.size(), 2u);
  EXPECT_TRUE(agent::orientation_suspects({land("a"), land("b"), port("c"), port("d")}).empty());
  suspects = agent::orientation_suspects({land("A", 0), port("B", 300), land("C", 601)});
  EXPECT_EQ(suspects["B"],
            "a portrait file in a folder of mostly landscape files (1 of 3); filmed between A "
            "and C, both landscape files, within 6 min");
  EXPECT_EQ(agent::orientation_suspects({land("A", 0), land("B", 601), port("X")}).count("B"), 0u);

  const Json entry{{"orientationCheck", {{"shape", "portrait"}, {"turnClockwise", -90}}},
                   {"sizeBytes", 10}};
  EXPECT_EQ(agent::clip_orientation_check(entry, 10)->turn_clockwise, -90);
  EXPECT_FALSE(agent::clip_orientation_check(entry, 11));
}

TEST(Orientation, SavedTurnsOfProjectSources) {
  TempDir folder;
  const fs::path clip = folder.path() / "a.mp4";
  write_text(clip, "12345");
  fs::create_directories(folder.path() / ".lumenquill");
  const auto save = [&](Json check, int size) {
    write_text(folder.path() / ".lumenquill" / "analysis.json",
               Json{{"clips", {{"a.mp4", {{"orientationCheck", check}, {"sizeBytes", size}}}}},
                    {"version", 1}}
                   .dump());
  };
  const Json source{{"sourcePath", clip.string()}};
  save({{"shape", "portrait"}, {"turnClockwise", 90}}, 5);
  EXPECT_EQ(agent::saved_orientation_check(source), 90);
  save({{"shape", "portrait"}, {"turnClockwise", 90}}, 6);
  EXPECT_EQ(agent::saved_orientation_check(source), 0) << "made for another size";
  save({{"shape", "portrait"}}, 5);
  EXPECT_EQ(agent::saved_orientation_check(source), 0);
  save({{"shape", "portrait"}, {"turnClockwise", -90}}, 5);
  fs::remove(clip);
  EXPECT_EQ(agent::saved_orientation_check(source), 0) << "the file is gone";
}

TEST(AnalysisLookups, NoteTextOrdersAndSequenceOrders) {
  const Json clips{{"a",
                    {{"scene", "Kitchen"},
                     {"notes", "Pan across COUNTER"},
                     {"cameraMotion", "pan"},
                     {"shotType", 3},
                     {"captureTime", "2024-05-01 10:00"}}},
                   {"b", {{"captureTime", "2024-05-01 9:00"}, {"subject", "ΟΔΟΣ"}}},
                   {"c", Json::object()}};
  EXPECT_EQ(agent::clip_note_keyword_text(clips, "a"), "kitchen pan across counter pan");
  EXPECT_EQ(agent::clip_note_keyword_text(clips, "b"), "οδος");
  EXPECT_EQ(agent::clip_note_keyword_text(clips, "none"), "");
  EXPECT_TRUE(agent::clip_capture_time_less(clips, "c", "a"));
  EXPECT_TRUE(agent::clip_capture_time_less(clips, "a", "b")) << "times sort as text";
  for (const Json& order : {Json("Recorded"), Json("STORY"), Json(1), Json(nullptr)}) {
    EXPECT_TRUE(agent::is_invalid_sequence_order(order)) << order;
  }
  EXPECT_FALSE(agent::is_invalid_sequence_order("story"));
}

TEST(Similarity, CoversKindsAndGroups) {
  using agent::ClipFingerprints;
  using agent::FrameFingerprint;
  const auto print = [](std::uint64_t hash, double value) {
    FrameFingerprint f;
    f.hash = hash;
    f.values.fill(value);
    return f;
  };
  std::vector<FrameFingerprint> ten;
  for (int i = 0; i < 10; ++i) ten.push_back(print(i % 2 ? ~0ull : 0ull, i * 40.0));
  const std::vector<FrameFingerprint> three(ten.begin(), ten.begin() + 3);
  const Json result = agent::find_similar_clips_tool(
      {{std::nullopt, "a", three}, {std::nullopt, "b", ten}, {std::nullopt, "c", ten}}, false, 0);
  ASSERT_EQ(result["groups"].size(), 1u);
  // a lies inside b and c, which are copies: all three are strong pairs of one group.
  EXPECT_EQ(result["groups"][0]["sources"], Json::parse(R"(["a","b","c"])"));
  std::vector<std::string> kinds;
  for (const Json& pair : result["groups"][0]["pairs"]) kinds.push_back(pair["kind"]);
  EXPECT_EQ(kinds, (std::vector<std::string>{"contained", "contained", "near-duplicate"}));
  const Json limited =
      agent::find_similar_clips_tool({{0.0, "a", three}, {181.0, "b", ten}}, true, 180);
  EXPECT_TRUE(limited["groups"].empty()) << "filmed too far apart to compare";
  const Json contained =
      agent::find_similar_clips_tool({{0.0, "a", three}, {180.0, "b", ten}}, true, 180);
  EXPECT_EQ(contained["groups"][0]["pairs"][0]["kind"], "contained");
  EXPECT_EQ(contained["groups"][0]["pairs"][0]["coverBinA"], 0.3);
}

TEST(Similarity, BlankFramesGiveNoFingerprint) {
  std::string flat(agent::kFingerprintFrameBytes * 2 + 232, '\x40');
  EXPECT_TRUE(agent::fingerprints_of(flat).empty());
  for (std::size_t i = 0; i < agent::kFingerprintFrameBytes; ++i)
    flat[i] = (i / 48) % 2 ? '\xF0' : '\x10';
  EXPECT_EQ(agent::fingerprints_of(flat).size(), 1u);
  EXPECT_TRUE(agent::fingerprints_of(std::string(700, '\x10')).empty());
}

}  // namespace
}  // namespace lq::test
