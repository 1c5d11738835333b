// The frames decoded in this process against the pictures of the ffmpeg commands they stand for:
// each command is run by the real ffmpeg program beside the in-process road, on clips made to trip
// the differences (keyframes far apart, a rotated full-range phone clip with sound and B-frames, an
// odd picture size in 4:4:4, a clip shorter than the strip), and the JPEG files must be the same
// bytes.
#include "media/libav.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "footage_fixtures.h"
#include "media/frames.h"
#include "media/media.h"
#include "temp_dir.h"

extern char** environ;

namespace lq::test::in_process_frames {

namespace fs = std::filesystem;
namespace agent = lq::agent;

std::string read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Runs the ffmpeg program with exactly these arguments (no shell between), as the tool server
// did; true when it exits with 0.
bool run_ffmpeg(std::vector<std::string> args) {
  args.insert(args.begin(), "ffmpeg");
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, "ffmpeg", nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The folder's JPEG files by name, with their bytes.
std::vector<std::pair<std::string, std::string>> pictures_in(const fs::path& folder) {
  std::vector<std::pair<std::string, std::string>> pictures;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().extension() == ".jpg") {
      pictures.emplace_back(entry.path().filename().string(), read_bytes(entry.path()));
    }
  }
  std::sort(pictures.begin(), pictures.end());
  return pictures;
}

void expect_same_pictures(const fs::path& program, const fs::path& ours, const std::string& what) {
  const auto expected = pictures_in(program);
  const auto got = pictures_in(ours);
  ASSERT_FALSE(expected.empty()) << what << ": the program wrote nothing";
  ASSERT_EQ(got.size(), expected.size()) << what;
  for (std::size_t k = 0; k < got.size(); ++k) {
    EXPECT_EQ(got[k].first, expected[k].first) << what;
    EXPECT_TRUE(got[k].second == expected[k].second) << what << ": " << got[k].first << " differs";
  }
}

const std::string kBox =
    "scale=320:180:force_original_aspect_ratio=decrease,pad=320:180:(ow-iw)/2:(oh-ih)/2";

struct Clip {
  std::string name;
  std::string make;  // ffmpeg's arguments that make it
  // Whether ffmpeg's decoding of keyframes alone gives a picture of every keyframe: not where they
  // are not fresh starts (past the first), nor of the last in these transport streams.
  bool keyframe_pictures = true;
};

class InProcessFrames : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new TempDir();
    for (const Clip& clip : clips()) make_clip(folder_->path() / clip.name, clip.make);
  }
  static void TearDownTestSuite() {
    delete folder_;
    folder_ = nullptr;
  }

  static std::vector<Clip> clips() {
    return {
        // One keyframe every five seconds, the picture alone in its file.
        {"sparse.mp4",
         "-f lavfi -i testsrc2=size=640x360:rate=30:duration=12 -c:v libx264 -preset ultrafast "
         "-g 150 -pix_fmt yuv420p"},
        // A phone's clip: filmed turned (its display matrix says so), full range, with sound and
        // B-frames.
        {"phone.mp4",
         "-f lavfi -i testsrc2=size=480x270:rate=25:duration=6 -f lavfi -i sine=duration=6 "
         "-c:v libx264 -preset veryfast -g 50 -pix_fmt yuvj420p -c:a aac -shortest "
         "-metadata:s:v:0 rotate=90"},
        // Sound beside a picture without B-frames: frames left undecoded, with the output clock of
        // a file of several streams.
        {"talk.mp4",
         "-f lavfi -i testsrc2=size=320x240:rate=30:duration=5 -f lavfi -i sine=duration=5 "
         "-c:v libx264 -preset ultrafast -g 45 -pix_fmt yuv420p -c:a aac -shortest"},
        // Keyframes that are not fresh starts: each marks where a refresh across the picture ends,
        // and the frames after it still refer to those before.
        {"refresh.mp4",
         "-f lavfi -i testsrc2=size=320x240:rate=30:duration=5 -c:v libx264 -preset ultrafast "
         "-x264-params keyint=30:intra-refresh=1 -pix_fmt yuv420p",
         false},
        // The same in a transport stream, its units between start codes.
        {"refresh.ts",
         "-f lavfi -i testsrc2=size=320x240:rate=30:duration=5 -c:v libx264 -preset ultrafast "
         "-x264-params keyint=30:intra-refresh=1 -pix_fmt yuv420p -f mpegts",
         false},
        // Fresh keyframes between start codes, and in HEVC.
        {"gop.ts",
         "-f lavfi -i testsrc2=size=320x240:rate=30:duration=4 -c:v libx264 -preset ultrafast "
         "-g 30 -pix_fmt yuv420p -f mpegts",
         false},
        {"hevc.mp4",
         "-f lavfi -i testsrc2=size=320x240:rate=30:duration=4 -c:v libx265 -preset ultrafast "
         "-x265-params keyint=30:bframes=0:log-level=error -pix_fmt yuv420p"},
        // An odd picture size in 4:4:4 with B-frames, in a container that seeks by decoding time.
        {"odd.mkv",
         "-f lavfi -i testsrc2=size=333x187:rate=24:duration=3 -c:v libx264 -preset veryfast "
         "-g 24 -pix_fmt yuv444p"},
        // A screen recording's frames, 3 and 5 ticks of 1/120 s apart in turn, in WebM: the file
        // names only its finest step as the rate.
        {"screen.webm",
         "-f lavfi -i testsrc2=size=320x180:rate=120:duration=3 -vf "
         "\"select='eq(mod(n\\,8)\\,0)+eq(mod(n\\,8)\\,3)'\" -fps_mode vfr -c:v libvpx-vp9 "
         "-deadline realtime -cpu-used 8 -g 30"},
    };
  }

  static std::string path(const std::string& name) { return (folder_->path() / name).string(); }

  static std::string stream_of(const std::string& clip) {
    const auto stream = agent::probe_video_stream_index(path(clip));
    EXPECT_TRUE(stream) << stream.error();
    return "0:" + std::to_string(stream ? stream.value().index : 0);
  }

  TempDir work_;
  static TempDir* folder_;
};

TempDir* InProcessFrames::folder_ = nullptr;

TEST_F(InProcessFrames, ExactStripsAreTheProgramsPictures) {
  struct Case {
    std::string clip;
    double start;
    std::uint64_t count;
    double interval;
    std::string filter;
    unsigned threads;
    std::uint64_t first_number;
  };
  // From the start, from inside a stretch between keyframes, a spacing that falls between frames,
  // a turn of the clip's own, more frames than the clip holds, and numbering from inside a page.
  // On more than one thread, a clip without B-frames has its stretches decoded side by side: from
  // inside a stretch, with frames left out inside stretches, ending before the clip does, and
  // reaching its end; in a transport stream and in HEVC. Keyframes that are not fresh starts
  // bound no stretch, on one thread or more.
  const std::vector<Case> cases{
      {"sparse.mp4", 0, 12, 1.0, kBox, 2, 1},
      {"sparse.mp4", 7.0, 4, 2.0 / 3, kBox, 1, 13},
      {"sparse.mp4", 7.0, 4, 2.0 / 3, kBox, 3, 13},
      {"talk.mp4", 0.5, 8, 0.5, kBox, 3, 1},
      {"talk.mp4", 0, 2, 1.0, kBox, 4, 1},
      {"talk.mp4", 0, 24, 1.0, kBox, 3, 1},
      {"refresh.mp4", 0, 5, 1.0, kBox, 1, 1},
      {"refresh.mp4", 0.5, 8, 0.5, kBox, 3, 1},
      {"refresh.ts", 0, 4, 1.0, kBox, 3, 1},
      {"gop.ts", 0.5, 6, 0.5, kBox, 3, 1},
      {"hevc.mp4", 0, 4, 1.0, kBox, 3, 1},
      {"phone.mp4", 0, 24, 1.0, kBox, 2, 1},
      {"phone.mp4", 2.5, 3, 0.4, "transpose=2," + kBox, 4, 1},
      {"talk.mp4", 0.5, 8, 0.5, kBox, 1, 1},
      {"odd.mkv", 0, 24, 1.0, kBox, 1, 1},
      {"odd.mkv", 1.2, 5, 1.0 / 3, "hflip,vflip," + kBox, 2, 1},
      {"screen.webm", 0.4, 8, 0.25, kBox, 1, 1},
      {"screen.webm", 0, 12, 0.2, kBox, 3, 1},
  };
  for (std::size_t k = 0; k < cases.size(); ++k) {
    const Case& c = cases[k];
    const std::string what = c.clip + " case " + std::to_string(k);
    const fs::path program = work_.path() / ("program" + std::to_string(k));
    const fs::path ours = work_.path() / ("ours" + std::to_string(k));
    fs::create_directories(program);
    fs::create_directories(ours);
    std::vector<std::string> args{"-hide_banner",
                                  "-loglevel",
                                  "error",
                                  "-filter_threads",
                                  "1",
                                  "-threads",
                                  std::to_string(std::max(c.threads, 1u))};
    if (c.start > 0) args.insert(args.end(), {"-ss", agent::fixed(c.start, 3)});
    args.insert(args.end(),
                {"-i", agent::ffmpeg_file_input(path(c.clip)), "-map", stream_of(c.clip), "-an",
                 "-vf", "fps=" + agent::fixed(1.0 / c.interval, 6) + ":round=near," + c.filter,
                 "-frames:v", std::to_string(c.count), "-threads", "1", "-q:v", "4", "-y"});
    if (c.first_number != 1) {
      args.insert(args.end(), {"-start_number", std::to_string(c.first_number)});
    }
    args.push_back((program / "f-%03d.jpg").string());
    ASSERT_TRUE(run_ffmpeg(args)) << what;
    ASSERT_EQ(agent::extract_frame_exact(path(c.clip), c.start, c.count, c.interval, c.filter,
                                         ours / "f-%03d.jpg", c.threads, {}, c.first_number),
              std::nullopt)
        << what;
    expect_same_pictures(program, ours, what);
  }
  EXPECT_EQ(pictures_in(work_.path() / "ours14").size(), 3u) << "a 3 s clip at 1 s gives 3 frames";
}

// A run asked to stop while its stretches decode side by side ends as stopped, or, where it was
// done first, with every picture of a run left alone: never with a stretch cut short.
TEST_F(InProcessFrames, AStoppedRunNeverGivesPicturesOfAStretchCutShort) {
  const fs::path whole = work_.path() / "whole";
  fs::create_directories(whole);
  ASSERT_EQ(
      agent::extract_frame_exact(path("sparse.mp4"), 0, 12, 1.0, kBox, whole / "f-%03d.jpg", 3),
      std::nullopt);
  for (const int delay_ms : {0, 5, 15, 30, 60, 120}) {
    const fs::path ours = work_.path() / ("stopped" + std::to_string(delay_ms));
    fs::create_directories(ours);
    std::stop_source stop;
    std::jthread asker([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
      stop.request_stop();
    });
    const auto problem = agent::extract_frame_exact(path("sparse.mp4"), 0, 12, 1.0, kBox,
                                                    ours / "f-%03d.jpg", 3, stop.get_token());
    asker.join();
    const std::string what = "stopped after " + std::to_string(delay_ms) + " ms";
    if (problem) {
      EXPECT_EQ(*problem, agent::kStoppedRun) << what;
    } else {
      expect_same_pictures(whole, ours, what);
    }
  }
}

TEST_F(InProcessFrames, KeyframePicksAreTheProgramsPictures) {
  for (const Clip& clip : clips()) {
    if (!clip.keyframe_pictures) continue;
    const auto keyframes = agent::keyframe_times_cached(path(clip.name));
    ASSERT_TRUE(keyframes) << keyframes.error();
    const std::vector<double>& k = *keyframes.value();
    ASSERT_GE(k.size(), 2u) << clip.name;
    // The last keyframe, the first twice, and one between.
    const std::vector<double> picks{k.back(), k.front(), k[k.size() / 2], k.front()};
    std::vector<double> unique = picks;
    std::sort(unique.begin(), unique.end());
    unique.erase(std::unique(unique.begin(), unique.end()), unique.end());
    std::string select;
    for (const double t : unique) {
      if (!select.empty()) select += "+";
      select += "lt(abs(t-" + agent::fixed(t, 6) + ")\\,0.002)";
    }
    const fs::path program = work_.path() / ("program-" + clip.name);
    const fs::path ours = work_.path() / ("ours-" + clip.name);
    fs::create_directories(program);
    fs::create_directories(ours);
    const double seek = std::max(0.0, unique.front() - 1.0);
    ASSERT_TRUE(run_ffmpeg({"-hide_banner",
                            "-loglevel",
                            "error",
                            "-filter_threads",
                            "1",
                            "-threads",
                            "1",
                            "-skip_frame",
                            "nokey",
                            "-skip_loop_filter",
                            "all",
                            "-copyts",
                            "-ss",
                            agent::fixed(seek, 3),
                            "-i",
                            agent::ffmpeg_file_input(path(clip.name)),
                            "-map",
                            stream_of(clip.name),
                            "-an",
                            "-vf",
                            "select='" + select + "'," + kBox,
                            "-fps_mode",
                            "passthrough",
                            "-frames:v",
                            std::to_string(unique.size()),
                            "-threads",
                            "1",
                            "-q:v",
                            "4",
                            "-y",
                            (program / "k-%03d.jpg").string()}))
        << clip.name;
    const auto files = agent::extract_keyframe_picks(path(clip.name), picks, kBox, ours);
    ASSERT_TRUE(files) << clip.name << ": " << files.error();
    ASSERT_EQ(files.value().size(), picks.size());
    EXPECT_EQ(files.value()[1], files.value()[3]) << "one picture for a repeated pick";
    expect_same_pictures(program, ours, clip.name);
  }
}

TEST_F(InProcessFrames, NearestKeyframePicturesAreTheProgramsPictures) {
  for (const Clip& clip : clips()) {
    if (!clip.keyframe_pictures) continue;
    const auto keyframes = agent::keyframe_times_cached(path(clip.name));
    ASSERT_TRUE(keyframes) << keyframes.error();
    const std::vector<double>& k = *keyframes.value();
    // On a keyframe (to the millisecond below it, as the thumbnails seek), between two, at the
    // start, and with the other quality the orientation sheet asks for.
    const std::vector<std::pair<double, int>> asks{
        {std::floor(k.back() * 1000) / 1000, 4}, {(k.front() + k.back()) / 2, 4}, {0.0, 5}};
    for (std::size_t a = 0; a < asks.size(); ++a) {
      const std::string what = clip.name + " ask " + std::to_string(a);
      const fs::path program = work_.path() / ("program-" + clip.name + std::to_string(a));
      const fs::path ours = work_.path() / ("ours-" + clip.name + std::to_string(a));
      fs::create_directories(program);
      fs::create_directories(ours);
      ASSERT_TRUE(run_ffmpeg({"-hide_banner",
                              "-loglevel",
                              "error",
                              "-threads",
                              "1",
                              "-skip_frame",
                              "nokey",
                              "-skip_loop_filter",
                              "all",
                              "-noaccurate_seek",
                              "-ss",
                              agent::fixed(asks[a].first, 3),
                              "-i",
                              agent::ffmpeg_file_input(path(clip.name)),
                              "-map",
                              stream_of(clip.name),
                              "-vf",
                              "transpose=1," + kBox,
                              "-frames:v",
                              "1",
                              "-q:v",
                              std::to_string(asks[a].second),
                              "-y",
                              (program / "0001.jpg").string()}))
          << what;
      ASSERT_EQ(agent::extract_frame_nearest_keyframe(path(clip.name), asks[a].first,
                                                      "transpose=1," + kBox, asks[a].second,
                                                      ours / "0001.jpg"),
                std::nullopt)
          << what;
      expect_same_pictures(program, ours, what);
    }
  }
}

TEST_F(InProcessFrames, KeyframeTimesAreFfprobesList) {
  for (const Clip& clip : clips()) {
    const auto stream = agent::probe_video_stream_index(path(clip.name));
    ASSERT_TRUE(stream) << stream.error();
    const auto listed = agent::sidecar_tool(
        "ffprobe",
        {"-v", "error", "-select_streams", std::to_string(stream.value().index), "-show_entries",
         "packet=pts_time,flags", "-of", "csv=p=0", agent::ffmpeg_file_input(path(clip.name))});
    ASSERT_TRUE(listed) << listed.error();
    // ffprobe's lines "<pts_time>,<flags>", keyframes flagged K.
    std::vector<double> expected;
    std::istringstream lines(listed.value());
    for (std::string line; std::getline(lines, line);) {
      const auto comma = line.find(',');
      if (comma != std::string::npos && line.find('K', comma) != std::string::npos) {
        expected.push_back(std::stod(line.substr(0, comma)));
      }
    }
    std::sort(expected.begin(), expected.end());
    const auto read = lq::agent::libav::keyframe_packet_times(path(clip.name), stream.value().index,
                                                              std::chrono::seconds(90));
    ASSERT_TRUE(read) << read.error();
    std::vector<double> ours = read.value();
    std::sort(ours.begin(), ours.end());
    EXPECT_EQ(ours, expected) << clip.name;
    EXPECT_GE(ours.size(), 2u) << clip.name;
  }
}

TEST_F(InProcessFrames, FirstPacketTimesAreFfprobesList) {
  for (const Clip& clip : clips()) {
    const auto stream = agent::probe_video_stream_index(path(clip.name));
    ASSERT_TRUE(stream) << stream.error();
    // Fewer packets than the clip holds, and more.
    for (const std::uint64_t packets : {std::uint64_t{7}, std::uint64_t{100000}}) {
      const auto listed = agent::sidecar_tool(
          "ffprobe", {"-v", "error", "-select_streams", std::to_string(stream.value().index),
                      "-show_entries", "packet=pts_time", "-of", "csv=p=0", "-read_intervals",
                      "%+#" + std::to_string(packets), agent::ffmpeg_file_input(path(clip.name))});
      ASSERT_TRUE(listed) << listed.error();
      std::vector<double> expected;
      std::istringstream lines(listed.value());
      for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line != "N/A") expected.push_back(std::stod(line));
      }
      const auto read = lq::agent::libav::packet_times(path(clip.name), stream.value().index,
                                                       packets, std::chrono::seconds(90));
      ASSERT_TRUE(read) << read.error();
      EXPECT_EQ(read.value(), expected) << clip.name << ", " << packets << " packets";
      if (packets == 7) {
        EXPECT_EQ(expected.size(), 7u) << clip.name << " holds more packets";
      }
    }
  }
}

TEST_F(InProcessFrames, FailuresReadAsTheProgramsDo) {
  const fs::path text = work_.path() / "notes.mp4";
  std::ofstream(text) << "not a video";
  const auto broken = lq::agent::libav::encode_frames({text.string(), 0}, {kBox, 1, 4, false});
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().rfind(agent::ffmpeg_file_input(text.string()) + ": ", 0), 0u)
      << broken.error();
  const fs::path fifo = work_.path() / "pipe.mp4";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const auto piped = lq::agent::libav::encode_frames({fifo.string(), 0}, {kBox, 1, 4, false});
  ASSERT_FALSE(piped);
  EXPECT_EQ(piped.error(), fifo.string() + " is not a regular file");
  const auto probed = lq::agent::libav::probe_report(fifo.string(), std::chrono::seconds(90));
  ASSERT_FALSE(probed);
  EXPECT_EQ(probed.error(), fifo.string() + " is not a regular file");
  // A read that outlasts its bound is ended, not waited for.
  const auto late = lq::agent::libav::probe_report(path("sparse.mp4"), std::chrono::seconds(0));
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error(), "ffprobe did not finish within 0 seconds and was stopped");
}

// The members of an ffprobe report that MediaInfo is condensed from, as probe_report keeps them:
// of the side data, only the elements that carry a rotation, and only that.
agent::Json probe_members(const agent::Json& report) {
  const auto pick = [](const agent::Json& from, std::initializer_list<const char*> keys) {
    agent::Json out = agent::Json::object();
    for (const char* key : keys) {
      if (from.contains(key)) out[key] = from[key];
    }
    return out;
  };
  agent::Json streams = agent::Json::array();
  for (const agent::Json& stream : report.value("streams", agent::Json::array())) {
    agent::Json kept = pick(
        stream, {"index", "codec_type", "codec_name", "width", "height", "sample_aspect_ratio",
                 "color_range", "color_space", "color_transfer", "color_primaries", "sample_rate",
                 "channels", "r_frame_rate", "avg_frame_rate", "duration", "tags"});
    kept["disposition"] =
        pick(stream.value("disposition", agent::Json::object()), {"default", "attached_pic"});
    agent::Json rotations = agent::Json::array();
    for (const agent::Json& side : stream.value("side_data_list", agent::Json::array())) {
      if (side.contains("rotation")) rotations.push_back({{"rotation", side["rotation"]}});
    }
    if (!rotations.empty()) kept["side_data_list"] = rotations;
    streams.push_back(std::move(kept));
  }
  return {{"format", pick(report.value("format", agent::Json::object()),
                          {"format_name", "duration", "size", "tags"})},
          {"streams", streams}};
}

// Every fact the footage tools take from a probe, read in this process, against what the ffprobe
// program reports of the same file, and the MediaInfo both condense to; a file ffprobe cannot
// read fails in the program's words.
TEST_F(InProcessFrames, ProbeReportsAreFfprobesReports) {
  const fs::path extra = work_.path() / "extra";
  fs::create_directories(extra);
  const std::vector<Clip> more{
      // Sound alone.
      {"song.m4a", "-f lavfi -i sine=frequency=440:sample_rate=22050:duration=1 -c:a aac"},
      // Anamorphic pixels, named colours, a filming time with its zone, a second sound stream
      // marked as the default, and sound in a camera's uncompressed form.
      {"tagged.mov",
       "-f lavfi -i testsrc=size=144x108:rate=10:duration=1,setsar=4/3 -f lavfi -i "
       "sine=duration=1 -f lavfi -i anoisesrc=duration=1:sample_rate=32000 -map 0 -map 1 -map 2 "
       "-c:v libx264 -preset ultrafast -color_primaries bt709 -color_trc arib-std-b67 -colorspace "
       "bt709 -c:a pcm_s16le -disposition:a:0 0 -disposition:a:1 default "
       "-metadata creation_time=2024-04-30T22:00:00-02:00"},
      // A transport stream: no duration in any header, so it is taken from the packets' times.
      {"camera.mts",
       "-f lavfi -i testsrc2=size=320x240:rate=25:duration=2 -f lavfi -i sine=duration=2 -c:v "
       "libx264 -preset ultrafast -c:a mp2 -f mpegts"},
  };
  for (const Clip& clip : more) make_clip(extra / clip.name, clip.make);
  // A phone's portrait clip: stored 320x240, its display matrix turning it a quarter.
  make_clip(extra / "turned.mp4",
            "-i '" + path("talk.mp4") + "' -c copy -metadata:s:v:0 rotate=270");
  // Written to a pipe, a Matroska file has no duration at all.
  ASSERT_EQ(std::system(("ffmpeg -hide_banner -loglevel error -f lavfi -i "
                         "testsrc2=size=160x90:rate=10:duration=1 -c:v libx264 -preset ultrafast "
                         "-f matroska - > '" +
                         (extra / "streamed.mkv").string() + "'")
                            .c_str()),
            0);
  // A clip cut short before its index, and a text named like a video.
  const std::string talk = read_bytes(folder_->path() / "talk.mp4");
  std::ofstream(extra / "cut.mp4", std::ios::binary) << talk.substr(0, talk.size() / 2);
  std::ofstream(extra / "notes.mp4") << "not a video";

  std::vector<std::string> files;
  for (const Clip& clip : clips()) files.push_back(path(clip.name));
  for (const char* name :
       {"song.m4a", "tagged.mov", "camera.mts", "streamed.mkv", "cut.mp4", "notes.mp4"}) {
    files.push_back((extra / name).string());
  }
  std::size_t failures = 0;
  for (const std::string& file : files) {
    const auto program =
        agent::sidecar_tool("ffprobe", {"-v", "error", "-print_format", "json", "-show_format",
                                        "-show_streams", agent::ffmpeg_file_input(file)});
    const auto ours = lq::agent::libav::probe_report(file, std::chrono::seconds(90));
    if (!program) {
      ++failures;
      ASSERT_FALSE(ours) << file;
      EXPECT_EQ(ours.error(), program.error()) << file;
      continue;
    }
    ASSERT_TRUE(ours) << file << ": " << ours.error();
    const agent::Json expected = probe_members(agent::Json::parse(program.value()));
    EXPECT_EQ(ours.value(), expected) << file;
    const auto from_program = agent::media_info_from_report(expected);
    const auto from_ours = agent::media_info_from_report(ours.value());
    ASSERT_EQ(bool(from_ours), bool(from_program)) << file;
    if (!from_program) {
      EXPECT_EQ(from_ours.error(), from_program.error()) << file;
      continue;
    }
    EXPECT_EQ(from_ours.value().info, from_program.value().info) << file;
    EXPECT_EQ(from_ours.value().capture_key, from_program.value().capture_key) << file;
  }
  EXPECT_EQ(failures, 2u) << "the cut clip and the text are the files ffprobe refuses";

  // What the tools rely on, beside the program's agreement.
  const auto turned = agent::probe_media((extra / "turned.mp4").string());
  ASSERT_TRUE(turned) << turned.error();
  EXPECT_EQ(turned.value().info["rotation"], 270);
  EXPECT_EQ(turned.value().info["width"], 240);
  EXPECT_EQ(turned.value().info["height"], 320);
  EXPECT_EQ(turned.value().info["codedWidth"], 320);
  EXPECT_EQ(turned.value().info["hasAudio"], true);
  const auto phone = agent::probe_media(path("phone.mp4"));
  ASSERT_TRUE(phone) << phone.error();
  EXPECT_EQ(phone.value().info["colorRange"], "pc");
  const auto tagged = agent::probe_media((extra / "tagged.mov").string());
  ASSERT_TRUE(tagged) << tagged.error();
  EXPECT_EQ(tagged.value().info["width"], 192);
  EXPECT_EQ(tagged.value().info["audioStreamIndex"], 2);
  EXPECT_EQ(tagged.value().info["audioSampleRate"], 32000);
  EXPECT_EQ(tagged.value().info["colorTransfer"], "arib-std-b67");
  EXPECT_EQ(tagged.value().capture_key, "20240501000000");
  const auto camera = agent::probe_media((extra / "camera.mts").string());
  ASSERT_TRUE(camera) << camera.error();
  EXPECT_NEAR(camera.value().info["duration"].get<double>(), 2.0, 0.1);
  EXPECT_EQ(agent::probe_media((extra / "song.m4a").string()).error(), "No video stream");
  EXPECT_EQ(agent::probe_media((extra / "streamed.mkv").string()).error(), "No duration");
  EXPECT_EQ(agent::probe_media((extra / "cut.mp4").string()).error(),
            "[mov,mp4,m4a,3gp,3g2,mj2] moov atom not found\n" +
                agent::ffmpeg_file_input((extra / "cut.mp4").string()) +
                ": Invalid data found when processing input");
}

}  // namespace lq::test::in_process_frames
