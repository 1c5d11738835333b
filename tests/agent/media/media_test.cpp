// The media layer of the footage tools: capture order keys, the probe's condensing of ffprobe
// reports and of real clips made by ffmpeg, the frame rates the tool server reads from footage in
// the forms recorders write, its per-file cache, and the bounded program runner.
#include "media/media.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <functional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "footage_fixtures.h"
#include "media/frames.h"
#include "scoped_env.h"
#include "speech_check_table.h"
#include "temp_dir.h"
#include "tools/project_creation/creation_fixtures.h"

namespace lq::test {
namespace {

namespace fs = std::filesystem;
using agent::Json;

TEST(CaptureKeys, FoundInTextsAsTheFilmingMoment) {
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"VID_20230517_142210", "20230517142210"},
      {"clip_20230517_2561", "20230517000000"},
      {"IMG_1234_20190101", "20190101000000"},
      {"IMG_2023-05-17 14.22.10", "20230517142210"},
      {"19891231 235959", std::nullopt},
      {"21010101", std::nullopt},
      {"2100-12-31 23:59:59", "21001231235959"},
      {"20231305", std::nullopt},
      {"x20231301 20230405", "20230405000000"},
      {"20230517", "20230517000000"},
      {"clip", std::nullopt},
  };
  for (const auto& [text, key] : cases) EXPECT_EQ(agent::capture_key_from_text(text), key) << text;
}

TEST(CaptureKeys, FileNamesUseTheirStemAndAProbeKeyWins) {
  EXPECT_EQ(agent::capture_key_or_filename(std::nullopt, "20230517.mp4")->key, "20230517000000")
      << "the 4 of the extension is not read";
  const auto named = agent::capture_key_or_filename(std::nullopt, "VID_20230506_123456.mp4");
  EXPECT_EQ(named->key, "20230506123456");
  EXPECT_EQ(named->source, "filename");
  const auto embedded = agent::capture_key_or_filename("20200101000000", "VID_20230506_123456.mp4");
  EXPECT_EQ(embedded->key, "20200101000000");
  EXPECT_EQ(embedded->source, "embedded");
  EXPECT_EQ(agent::file_stem(".20230506"), ".20230506");
  EXPECT_EQ(agent::file_stem("trip.2023.07.01.mov"), "trip.2023.07.01");
  EXPECT_EQ(agent::file_stem(".."), "..");
}

TEST(CaptureKeys, SecondsUseThe31DayMonthScale) {
  const auto seconds = [](const char* key) { return *agent::capture_key_seconds(key); };
  EXPECT_EQ(seconds("20240201000000") - seconds("20240131000000"), 86400);
  EXPECT_EQ(seconds("20240301000000") - seconds("20240228000000"), 4 * 86400);
  EXPECT_EQ(seconds("20230506123456") - seconds("20230506123400"), 56);
  EXPECT_FALSE(agent::capture_key_seconds("2024013100000"));
  EXPECT_FALSE(agent::capture_key_seconds("2024013100000x"));
}

TEST(CaptureKeys, TextHelpers) {
  EXPECT_EQ(agent::ascii_digits("2023-05-06 12:34"), "202305061234");
  EXPECT_EQ(agent::ascii_digits("clip"), "");
  EXPECT_EQ(agent::digits_number_at("2023-05-06T07:08:09", 5, 7), 5);
  EXPECT_FALSE(agent::digits_number_at("2023-5-06T07:08:09", 5, 7));
  EXPECT_FALSE(agent::digits_number_at("2023-05-06", 7, 7));
  EXPECT_EQ(agent::parse_two_chars("07"), 7);
  EXPECT_EQ(agent::parse_two_chars("+5"), 5);
  EXPECT_EQ(agent::parse_two_chars("-5"), -5);
  EXPECT_FALSE(agent::parse_two_chars("5:"));
  EXPECT_FALSE(agent::parse_two_chars("ab"));
}

// A minimal ffprobe report around one video stream.
Json report(Json video, Json format = {{"duration", "10.000000"}}) {
  video["codec_type"] = "video";
  video["index"] = 0;
  return Json{{"format", std::move(format)}, {"streams", Json::array({std::move(video)})}};
}

TEST(MediaProbe, ReportsCondenseIntoMediaInfo) {
  const auto info = [](const Json& r) { return agent::media_info_from_report(r).value().info; };
  const Json rotated = info(
      report({{"width", 1920},
              {"height", 1080},
              {"side_data_list", {{{"side_data_type", "Display Matrix"}}, {{"rotation", -90}}}}}));
  EXPECT_EQ(rotated["width"], 1080);
  EXPECT_EQ(rotated["height"], 1920);
  EXPECT_EQ(rotated["codedWidth"], 1920);
  EXPECT_EQ(rotated["codedHeight"], 1080);
  EXPECT_EQ(rotated["rotation"], 270);

  const Json anamorphic =
      info(report({{"width", 1440}, {"height", 1080}, {"sample_aspect_ratio", "4:3"}}));
  EXPECT_EQ(anamorphic["width"], 1920);
  EXPECT_EQ(anamorphic["sampleAspectRatio"], 4.0 / 3.0);
  const Json no_ratio =
      info(report({{"width", 1440}, {"height", 1080}, {"sample_aspect_ratio", "0:1"}}));
  EXPECT_EQ(no_ratio["width"], 1440);
  EXPECT_FALSE(no_ratio.contains("sampleAspectRatio"));

  EXPECT_EQ(info(report({{"avg_frame_rate", "0/0"}, {"r_frame_rate", "25/1"}}))["frameRate"], 25.0);
  EXPECT_EQ(info(report({{"avg_frame_rate", "0/0"}, {"r_frame_rate", "0/0"}}))["frameRate"], 30.0);
  EXPECT_EQ(info(report({{"avg_frame_rate", "-30/-1"}}))["frameRate"], 30.0);

  EXPECT_EQ(info(report({{"duration", "10.5"}}, {{"duration", "N/A"}}))["duration"], 10.5);
  EXPECT_EQ(agent::media_info_from_report(report({}, {{"duration", "0.000000"}})).error(),
            "Invalid duration");
  EXPECT_EQ(
      agent::media_info_from_report(report({{"duration", "4"}}, {{"duration", "0.0"}})).error(),
      "Invalid duration")
      << "a zero from the format is not replaced by the stream's";
  EXPECT_EQ(agent::media_info_from_report(report({}, Json::object())).error(), "No duration");

  const Json colours = info(report({{"color_transfer", "bt709 "},
                                    {"color_primaries", "unknown"},
                                    {"color_space", "BT709"},
                                    {"color_range", "pc"}}));
  EXPECT_FALSE(colours.contains("colorTransfer"));
  EXPECT_FALSE(colours.contains("colorPrimaries"));
  EXPECT_FALSE(colours.contains("colorSpace"));
  EXPECT_EQ(colours["colorRange"], "pc");
}

TEST(MediaProbe, StreamChoiceSkipsCoverPicturesAndPrefersTheDefaultAudio) {
  Json r{{"format", {{"duration", "3.0"}}},
         {"streams",
          {{{"codec_type", "video"}, {"index", 0}, {"disposition", {{"attached_pic", 1}}}},
           {{"codec_type", "video"}, {"index", 1}, {"width", 64}},
           {{"codec_type", "audio"}, {"index", 2}, {"sample_rate", "0"}},
           {{"codec_type", "audio"},
            {"index", 3},
            {"disposition", {{"default", 1}}},
            {"sample_rate", "+48000"}}}}};
  const Json info = agent::media_info_from_report(r).value().info;
  EXPECT_EQ(info["videoStreamIndex"], 1);
  EXPECT_EQ(info["audioStreamIndex"], 3);
  EXPECT_EQ(info["audioSampleRate"], 48000);
  r["streams"].erase(1);
  EXPECT_EQ(agent::media_info_from_report(r).error(), "No video stream");
  EXPECT_EQ(agent::media_info_from_report(Json{{"format", Json::object()}}).error(),
            "No media streams");
}

TEST(MediaProbe, CreationTimesBecomeUtcCaptureKeys) {
  const std::vector<std::pair<Json, std::optional<std::string>>> cases = {
      {{{"creation_time", "2024-03-05T14:07:09.000000Z"}}, "20240305140709"},
      {{{"date", "2024-03-05 23:30:00+0200"}}, "20240305213000"},
      {{{"creation_time", "2024-03-05T01:30:00-05:30"}}, "20240305070000"},
      {{{"creation_time", "2024-01-01T00:30:00+01:00"}}, "20231231233000"},
      {{{"creation_time", "2024-04-31T10:00:00Z"}}, "20240501100000"},
      {{{"creation_time", "2024-13-05T10:00:00Z"}}, std::nullopt},
      {{{"CREATION_TIME", "2023-07-01T09:15:00.000000Z"}}, "20230701091500"},
      {{{"creation_time", "1980-01-01T00:00:00Z"}}, std::nullopt},
      {{{"creation_time", "1980-01-01T00:00:00Z"}, {"date", "2022-02-02T02:02:02Z"}},
       "20220202020202"},
      {{{"com.apple.quicktime.creationdate", "2021-06-01T12:00:00+0100"},
        {"creation_time", "2024-01-01T00:00:00Z"}},
       "20210601110000"},
  };
  for (const auto& [tags, key] : cases) {
    const Json r = report({{"tags", tags}});
    EXPECT_EQ(agent::media_info_from_report(r).value().capture_key, key) << tags;
  }
}

class RealClips : public ::testing::Test {
 protected:
  TempDir dir_;
};

TEST_F(RealClips, ProbeReadsWhatFfmpegWrote) {
  const fs::path upright = dir_.path() / "upright.mp4";
  make_clip(upright,
            "-f lavfi -i testsrc=size=1920x1080:rate=10:duration=0.3 -c:v libx264 -preset "
            "ultrafast");
  // A phone's portrait clip: stored 1920x1080, its display matrix saying rotation -90.
  const fs::path rotated = dir_.path() / "rotated.mp4";
  make_clip(rotated, "-i '" + upright.string() +
                         "' -c copy -metadata:s:v:0 rotate=270 -metadata "
                         "creation_time=2024-04-30T22:00:00-02:00");
  const auto probe = agent::probe_media(rotated.string());
  ASSERT_TRUE(probe) << probe.error();
  EXPECT_EQ(probe.value().info["width"], 1080);
  EXPECT_EQ(probe.value().info["height"], 1920);
  EXPECT_EQ(probe.value().info["rotation"], 270) << probe.value().info;
  EXPECT_TRUE(probe.value().info["sourceVersion"].is_string());
  EXPECT_EQ(probe.value().capture_key, "20240501000000") << "moved to UTC across a month end";

  const fs::path anamorphic = dir_.path() / "anamorphic.mkv";
  make_clip(anamorphic,
            "-f lavfi -i testsrc=size=144x108:rate=10:duration=0.3,setsar=4/3 -c:v libx264 -preset "
            "ultrafast");
  const auto wide = agent::probe_media(anamorphic.string());
  ASSERT_TRUE(wide) << wide.error();
  EXPECT_EQ(wide.value().info["width"], 192);
  EXPECT_EQ(wide.value().info["codedWidth"], 144);

  const fs::path cover = dir_.path() / "cover.png";
  make_clip(cover, "-f lavfi -i color=c=red:s=32x32 -frames:v 1");
  const fs::path movie = dir_.path() / "movie.mp4";
  make_test_clip(movie, 0.5);
  const fs::path with_cover = dir_.path() / "with_cover.mp4";
  make_clip(with_cover, "-i '" + cover.string() + "' -i '" + movie.string() +
                            "' -map 0 -map 1 -c copy -disposition:v:0 attached_pic");
  const auto covered = agent::probe_media(with_cover.string());
  ASSERT_TRUE(covered) << covered.error();
  EXPECT_EQ(covered.value().info["width"], 160) << "the movie, not its cover picture";
  const fs::path song = dir_.path() / "song.m4a";
  make_clip(song, "-f lavfi -i sine=duration=0.3 -i '" + cover.string() +
                      "' -map 0 -map 1 -c:a aac -c:v copy -disposition:v:0 attached_pic");
  EXPECT_EQ(agent::probe_media(song.string()).error(), "No video stream");
}

TEST_F(RealClips, CacheProbesAgainOnlyWhenTheFileChanges) {
  const fs::path clip = dir_.path() / "clip.mkv";
  make_test_clip(clip, 0.5);
  const auto before = agent::probe_run_count();
  ASSERT_TRUE(agent::probe_media_cached(clip.string()));
  ASSERT_TRUE(agent::probe_media_cached(clip.string()));
  EXPECT_EQ(agent::probe_run_count() - before, 1u);
  std::ofstream(clip, std::ios::app | std::ios::binary) << "appended";
  ASSERT_TRUE(agent::probe_media_cached(clip.string()));
  EXPECT_EQ(agent::probe_run_count() - before, 2u);
}

TEST_F(RealClips, ASeekPastTheLastKeyframeIsAFailureNotAMissingPicture) {
  const fs::path clip = dir_.path() / "sparse.mp4";
  make_clip(clip,
            "-f lavfi -i testsrc2=size=160x90:rate=30:duration=2 -c:v libx264 -preset ultrafast "
            "-g 600 -pix_fmt yuv420p");
  const fs::path out = dir_.path() / "frame.jpg";
  EXPECT_EQ(agent::extract_frame_nearest_keyframe(clip.string(), 1.0, "scale=32:18", 4, out),
            "Could not extract frames from this video");
  EXPECT_EQ(agent::extract_frame_nearest_keyframe(clip.string(), 0.0, "scale=32:18", 4, out),
            std::nullopt);
  EXPECT_TRUE(fs::exists(out));
}

TEST_F(RealClips, StoredPathsReachFfmpegOnlyAsLocalFiles) {
  const fs::path clip = dir_.path() / "clip.mkv";
  make_test_clip(clip, 0.5);
  EXPECT_EQ(agent::ffmpeg_file_input("/a/b.mp4"), "file:/a/b.mp4");
  const std::string concat = "concat:" + clip.string() + "|" + clip.string();
  EXPECT_FALSE(agent::probe_media(concat)) << "a protocol name must not open the clip";
  EXPECT_TRUE(agent::ffmpeg_file_input("http://x/y").starts_with("file:/"));
}

// The frame rate the real tool server reads from footage in the forms phones, cameras and
// browsers write, made by ffmpeg with frames at times known by construction: a 29.97 fps MP4,
// steady Matroska, and WebM and Matroska recordings whose frames come unevenly, whose files name
// only their finest time step (120 a second) as the rate.
// Frames picked from a 120 a second source: ticks of 1/120 s apart in turn.
std::string uneven_frames(const std::string& picks, int frames) {
  return "-f lavfi -i testsrc2=size=320x180:rate=120:duration=4 -vf \"select='" + picks +
         "'\" -fps_mode vfr -frames:v " + std::to_string(frames);
}

struct Form {
  std::string file;
  std::string make;
  double frame_rate;  // the frames' own rate, by construction
  double duration;
};

const std::vector<Form>& forms() {
  static const std::vector<Form> all{
      {"ntsc.mp4",
       "-f lavfi -i testsrc2=size=320x180:rate=30000/1001:duration=3 -c:v libx264 -preset "
       "ultrafast -pix_fmt yuv420p",
       30000.0 / 1001, 3.003},
      {"steady.mkv",
       "-f lavfi -i testsrc2=size=320x180:rate=25:duration=3 -c:v libx264 -preset ultrafast "
       "-pix_fmt yuv420p",
       25, 3.0},
      // A screen recorder's: 3 and 5 ticks apart, 30 a second over the 90 steps of 91 frames.
      {"screen.webm",
       uneven_frames("eq(mod(n\\,8)\\,0)+eq(mod(n\\,8)\\,3)", 91) +
           " -c:v libvpx-vp9 -deadline realtime -cpu-used 8 -b:v 300k",
       30, 3.033},
      // A camera's: 4 and 5 ticks apart (26.67 a second over 60 steps), with B-frames, so its
      // packets come out of time order.
      {"camera.mkv",
       uneven_frames("eq(mod(n\\,9)\\,0)+eq(mod(n\\,9)\\,4)", 61) +
           " -c:v libx264 -preset veryfast -bf 2 -pix_fmt yuv420p",
       120.0 / 4.5, 2.292},
  };
  return all;
}

class FootageForms : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    clips_ = new TempDir("lq-forms-");
    for (const Form& form : forms()) make_clip(clips_->path() / form.file, form.make);
  }
  static void TearDownTestSuite() {
    delete clips_;
    clips_ = nullptr;
  }

  // A folder of its own holding copies of the forms named.
  fs::path folder_of(const std::vector<std::string>& files) {
    const fs::path folder = footage_.path() / "Forms";
    fs::create_directories(folder);
    for (const std::string& file : files) fs::copy_file(clips_->path() / file, folder / file);
    return folder;
  }

  static TempDir* clips_;
  TempDir footage_{"lq-forms-folder-"};
  TempDir data_;
  FootageAgent agent_{LQ_AGENT_BINARY, data_.path()};
};

TempDir* FootageForms::clips_ = nullptr;

TEST_F(FootageForms, EachFormReadsAtTheRateItsFramesComeAt) {
  std::vector<std::string> files;
  for (const Form& form : forms()) files.push_back(form.file);
  const Json scanned =
      creation::tool_reply(agent_, "scan_folder", {{"folder", folder_of(files).string()}});
  ASSERT_EQ(scanned["sources"].size(), forms().size()) << scanned.dump();
  for (const Json& source : scanned["sources"]) {
    const std::string file = fs::path(source["sourcePath"].get<std::string>()).filename().string();
    for (const Form& form : forms()) {
      if (form.file != file) continue;
      const Json& info = source["info"];
      EXPECT_NEAR(info["frameRate"].get<double>(), form.frame_rate, form.frame_rate * 1e-3) << file;
      EXPECT_NEAR(info["duration"].get<double>(), form.duration, 0.05) << file;
    }
  }
}

TEST_F(FootageForms, AProjectMadeFromAnUnevenRecordingIsMadeAtItsFramesRate) {
  const fs::path folder = folder_of({"screen.webm"});
  creation::prepare_folder(folder, {{"screen.webm", "landscape", 0, 3.0}});
  const Json imported = creation::tool_reply(agent_, "import_folder",
                                             {{"edgeTrimSec", 0}, {"folder", folder.string()}});
  const Json body = creation::read_json_file(
      creation::project_file(data_.path(), imported["projectId"]))["transcript"];
  EXPECT_NEAR(body["output"]["fps"].get<double>(), 30, 0.03) << body["output"].dump();
  EXPECT_NEAR(body["sources"][0]["info"]["frameRate"].get<double>(), 30, 0.03);
}

// A camera records each microphone as a sound stream of its own, and the voice may be on any of
// them: the folder scan of a tool server installed beside the speech worker hears it on either.
TEST_F(FootageForms, ACamerasVoiceIsHeardOnWhicheverSoundStreamItIsOn) {
  const fs::path sounds = footage_.path() / "sounds";
  fs::create_directories(sounds);
  write_text(sounds / "said.txt",
             "We drove up to the lake on the second morning, and I want to tell you what happened "
             "when the weather turned.");
  run_shell("text2wave -eval '(voice_cmu_us_slt_arctic_hts)' -o '" +
            (sounds / "voice.wav").string() + "' '" + (sounds / "said.txt").string() + "'");
  run_shell("sox -n -r 48000 -c 2 -b 16 '" + (sounds / "off.wav").string() + "' trim 0 8");
  run_shell("sox -n -r 48000 -c 1 -b 16 '" + (sounds / "hum.wav").string() +
            "' synth 8 sine 220 gain -n -6");
  struct Camera {
    std::string file;
    std::string first;
    std::string second;
    std::string label;
  };
  const std::vector<Camera> cameras{{"voice-second.mkv", "off", "voice", "talking"},
                                    {"voice-first.mkv", "voice", "off", "talking"},
                                    {"hum-second.mkv", "off", "hum", "none"}};
  const fs::path folder = folder_of({});
  for (const Camera& camera : cameras) {
    make_clip(folder / camera.file,
              "-f lavfi -i testsrc=size=64x36:rate=5:duration=8 -i '" +
                  (sounds / (camera.first + ".wav")).string() + "' -i '" +
                  (sounds / (camera.second + ".wav")).string() +
                  "' -map 0:v -map 1:a -map 2:a -c:v libx264 -preset ultrafast -pix_fmt yuv420p "
                  "-c:a aac -t 8");
  }
  TempDir program{"lq-forms-program-"};
  fs::copy_file(LQ_AGENT_BINARY, program.path() / "lumenquill_agent");
  write_text(
      program.path() / "install.json",
      Json{{"sidecarDir", fs::path(LQ_SPEECH_WORKER_DIR).parent_path().parent_path().string()}}
          .dump());
  FootageAgent installed{program.path() / "lumenquill_agent", data_.path()};
  const Json scanned =
      creation::tool_reply(installed, "scan_folder", {{"folder", folder.string()}});
  ASSERT_FALSE(scanned.contains("speechCheckError")) << scanned.dump();
  for (const Camera& camera : cameras) {
    const Json& heard = scanned["speech"]["clips"][camera.label];
    EXPECT_NE(std::find(heard.begin(), heard.end(), camera.file), heard.end())
        << camera.file << " is not " << camera.label << ": " << scanned["speech"].dump();
  }
}

class Runner : public ::testing::Test {
 protected:
  void fake(const std::string& name, const std::string& script) {
    const fs::path path = bin_.path() / name;
    write_text(path, "#!/bin/sh\n" + script + "\n");
    ::chmod(path.c_str(), 0755);
  }
  TempDir bin_;
  TempDir work_;
  ScopedEnv path_{"PATH", bin_.path().c_str()};
};

// The plain run and the one that can be stopped, while nobody asks it to stop, answer alike.
TEST_F(Runner, ExitCodesAndErrorOutput) {
  std::stop_source never;
  const std::vector<
      std::function<lq::Result<std::string>(std::string_view, const std::vector<std::string>&)>>
      forms{[](std::string_view tool, const std::vector<std::string>& args) {
              return agent::sidecar_tool(tool, args);
            },
            [&](std::string_view tool, const std::vector<std::string>& args) {
              return agent::sidecar_tool(tool, args, agent::kDefaultRunLimit, never.get_token());
            }};
  for (std::size_t form = 0; form < forms.size(); ++form) {
    const auto& run = forms[form];
    fake("ffmpeg", "printf '  it broke  \\n' >&2; exit 1");
    EXPECT_EQ(run("ffmpeg", {}).error(), "it broke") << form;
    fake("ffmpeg", "exit 1");
    EXPECT_EQ(run("ffmpeg", {}).error(), "") << form;
    fake("ffmpeg", "echo \"$1|$2\"; echo noise >&2");
    EXPECT_EQ(run("ffmpeg", {"a b", "c"}).value(), "a b|c\n") << form;
    fake("ffmpeg", "exec /bin/cat");
    EXPECT_EQ(run("ffmpeg", {}).value(), "") << "standard input is empty, form " << form;
    EXPECT_EQ(run("ffprobe", {}).error(),
              "Bundled ffprobe was not found. Open Lumenquill once so it can refresh its MCP "
              "server, then retry.")
        << form;
  }
}

// A failed run's report keeps its last meaningful lines, without the heap addresses ffmpeg puts
// in its prefixes and without the noise above them.
TEST_F(Runner, AFailedRunReportsItsLastMeaningfulLines) {
  fake("ffprobe",
       "for i in 1 2 3 4 5; do printf '[mov,mp4 @ 0x55d0c1a2b3c%s] line %s\\n\\n  \\n' $i $i >&2; "
       "done; printf 'file:/x: Invalid data found when processing input\\r\\n' >&2; exit 1");
  EXPECT_EQ(
      agent::sidecar_tool("ffprobe", {}).error(),
      "[mov,mp4] line 4\n[mov,mp4] line 5\nfile:/x: Invalid data found when processing input");
  fake("ffprobe", "printf 'kept @ 0xZZ and @ 0x' >&2; exit 1");
  EXPECT_EQ(agent::sidecar_tool("ffprobe", {}).error(), "kept @ 0xZZ and @ 0x");
  fake("ffprobe", "/usr/bin/head -c 5000 /dev/zero | /usr/bin/tr '\\0' e >&2; exit 1");
  EXPECT_EQ(agent::sidecar_tool("ffprobe", {}).error(), std::string(200, 'e') + "\u2026");
}

// An input named as a file that is no regular file never reaches the program, which would wait on
// a FIFO until its limit.
TEST_F(Runner, OnlyRegularFilesAreHandedOverAsInputs) {
  fake("ffmpeg", "echo ran");
  const fs::path fifo = work_.path() / "pipe.mp4";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  write_text(work_.path() / "plain.mp4", "x");
  EXPECT_EQ(agent::sidecar_tool("ffmpeg", {"-i", agent::ffmpeg_file_input(fifo.string())}).error(),
            fifo.string() + " is not a regular file");
  EXPECT_EQ(agent::sidecar_tool("ffmpeg", {"-i", agent::ffmpeg_file_input(work_.path().string())})
                .error(),
            work_.path().string() + " is not a regular file");
  EXPECT_EQ(
      agent::sidecar_tool("ffmpeg", {"-i", agent::ffmpeg_file_input(work_ / "plain.mp4")}).value(),
      "ran\n");
}

// A run past its limit, and a run asked to stop (once its program has started a child), end at
// once with everything they started.
TEST_F(Runner, AHungRunIsStoppedWithItsWholeProcessGroup) {
  const fs::path pid_file = work_.path() / "child.pid";
  fake("ffmpeg", "/bin/sleep 60 & echo $! > '" + pid_file.string() + ".part'; /bin/mv '" +
                     pid_file.string() + ".part' '" + pid_file.string() + "'; wait");
  for (const bool asked : {false, true}) {
    fs::remove(pid_file);
    std::stop_source stop;
    std::jthread asker;
    if (asked) {
      asker = std::jthread([&] {
        while (!fs::exists(pid_file)) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        stop.request_stop();
      });
    }
    const auto started = std::chrono::steady_clock::now();
    const auto result =
        asked ? agent::sidecar_tool("ffmpeg", {}, std::chrono::seconds(60), stop.get_token())
              : agent::sidecar_tool("ffmpeg", {}, std::chrono::seconds(1));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
    EXPECT_EQ(result.error(), asked ? std::string(agent::kStoppedRun)
                                    : "ffmpeg did not finish within 1 seconds and was stopped");
    std::ifstream in(pid_file);
    pid_t child = 0;
    ASSERT_TRUE(in >> child) << asked;
    bool gone = false;
    for (int i = 0; i < 50 && !gone; ++i) {
      // A killed child that nobody has reaped yet counts as gone.
      std::ifstream stat("/proc/" + std::to_string(child) + "/stat");
      std::string pid_field, name, state;
      gone = ::kill(child, 0) != 0 || ((stat >> pid_field >> name >> state) && state == "Z");
      if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(gone) << "the child of the stopped run was left running, asked " << asked;
  }
  std::stop_source already;
  already.request_stop();
  fake("ffmpeg", "echo ran > '" + pid_file.string() + "'");
  fs::remove(pid_file);
  EXPECT_EQ(agent::sidecar_tool("ffmpeg", {}, std::chrono::seconds(1), already.get_token()).error(),
            agent::kStoppedRun);
  EXPECT_FALSE(fs::exists(pid_file)) << "a run asked to stop before it starts never starts";
}

TEST(FixedDecimals, ZeroIsNeverNegative) {
  const std::vector<std::pair<double, std::string>> cases = {
      {-0.0, "0.00"},  {-0.004, "0.00"}, {0.0, "0.00"},        {-0.005001, "-0.01"},
      {-2.5, "-2.50"}, {1.005, "1.00"},  {12.345678, "12.35"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(agent::fixed(value, 2), text) << value;
}

TEST(RunLimits, GrowWithTheClip) {
  EXPECT_EQ(agent::run_limit_for(0), agent::kDefaultRunLimit);
  EXPECT_EQ(agent::run_limit_for(600), agent::kDefaultRunLimit + std::chrono::seconds(600));
  EXPECT_EQ(agent::run_limit_for(-1), agent::kDefaultRunLimit);
}

}  // namespace
}  // namespace lq::test
