#include "recording/recording_checks.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "outcome.h"
#include "temp_dir.h"

namespace lq::recording {
namespace {

using Args = std::vector<std::string>;

const std::string kPrepared = "tcp://127.0.0.1:41234";
const std::string kGraph =
    "[0:v]setpts=PTS+0*if(eq(N\\,0)\\,print(9090909)\\,0),fps=30,format=nv12,"
    "setparams=color_primaries=bt709:color_trc=bt709[v]";

// A screen take as the recorder's builders emit it: x11grab of display :99 into a Matroska file.
Args screen_args(const std::string& output) {
  return {"-hide_banner",
          "-nostats",
          "-loglevel",
          "info",
          "-progress",
          "pipe:1",
          "-n",
          "-f",
          "x11grab",
          "-framerate",
          "30",
          "-video_size",
          "320x240",
          "-i",
          ":99+0,0",
          "-filter_complex",
          kGraph,
          "-map",
          "[v]",
          "-max_muxing_queue_size",
          "4096",
          "-c:v",
          "libx264",
          "-preset",
          "veryfast",
          "-x264-params",
          "me=umh:merange=64",
          "-crf",
          "18",
          "-g",
          "30",
          "-bf",
          "2",
          "-colorspace",
          "bt709",
          "-bsf:v",
          "h264_metadata=colour_primaries=1:transfer_characteristics=1:matrix_coefficients=1",
          "-flush_packets",
          "1",
          "-cluster_time_limit",
          "1000",
          "-f",
          "matroska",
          output};
}

// `args` with `extra` inserted before the output path.
Args before_output(Args args, const Args& extra) {
  args.insert(args.end() - 1, extra.begin(), extra.end());
  return args;
}

Args with_graph(const std::string& output, const std::string& graph) {
  Args args = screen_args(output);
  for (std::size_t i = 0; i + 1 < args.size(); ++i) {
    if (args[i] == "-filter_complex") args[i + 1] = graph;
  }
  return args;
}

struct RequestCase {
  const char* name;
  std::function<StartRequest(const std::string& output)> request;
  std::optional<std::string> expected;
};

StartRequest plain(Args args, std::string output) {
  return {.ffmpeg_args = std::move(args), .output_path = std::move(output)};
}

TEST(RecordingChecks, RequestsAreHeldToTheRecorderCommandLines) {
  test::TempDir dir;
  const std::string output = dir / "Recording 1.mkv";
  const std::string unsupported = "Recording arguments contain an unsupported filter.";
  const std::string unexpected_input = "Recording arguments contain an unexpected input.";
  const std::string invalid = "Invalid recording arguments.";
  const std::vector<RequestCase> cases = {
      {"the builders' screen take", [](auto& o) { return plain(screen_args(o), o); }, {}},
      {"the same path again",
       [](auto& o) {
         return plain(before_output(screen_args(o), {"-map", "[v]", o}), o);
       },
       "Recording output does not match the requested file."},
      {"libaom's encoder",
       [](auto& o) {
         return plain(before_output(screen_args(o), {"-c:v", "libaom-av1"}), o);
       },
       {}},
      {"an encoder name with another hyphen",
       [](auto& o) {
         return plain(before_output(screen_args(o), {"-c:v", "lib-x264"}), o);
       },
       invalid},
      {"the avfoundation pointer switch",
       [](auto& o) {
         return plain(before_output(screen_args(o), {"-capture_cursor", "1"}), o);
       },
       {}},
      {"-capture_cursor 2",
       [](auto& o) {
         return plain(before_output(screen_args(o), {"-capture_cursor", "2"}), o);
       },
       invalid},
      {"-y", [](auto& o) { return plain(before_output(screen_args(o), {"-y"}), o); },
       "Recording arguments must not overwrite existing files."},
      {"a relative path", [](auto&) { return plain(screen_args("take.mkv"), "take.mkv"); },
       "Recording output path must be absolute."},
      {",zmq in the graph", [](auto& o) { return plain(with_graph(o, kGraph + ",zmq"), o); },
       unsupported},
      {"-f concat -i video=x",
       [](auto& o) {
         Args args = screen_args(o);
         args.insert(args.begin() + 7, {"-f", "concat", "-i", "video=x"});
         return plain(args, o);
       },
       unexpected_input},
      // A camera by name is a device only to the named-camera input; after any other format the
      // encoder would read a file "video=x" from its working folder into the take.
      {"-f dshow -i video=x",
       [](auto& o) {
         Args args = screen_args(o);
         args.insert(args.begin() + 7, {"-f", "dshow", "-i", "video=Cam Link 4K"});
         return plain(args, o);
       },
       {}},
      {"-f rawvideo -i video=x",
       [](auto& o) {
         Args args = screen_args(o);
         args.insert(args.begin() + 7, {"-f", "rawvideo", "-i", "video=x"});
         return plain(args, o);
       },
       unexpected_input},
      {"-f v4l2 -i video=x",
       [](auto& o) {
         Args args = screen_args(o);
         args.insert(args.begin() + 7, {"-f", "v4l2", "-i", "video=x"});
         return plain(args, o);
       },
       unexpected_input},
      {"-i video=x without -f",
       [](auto& o) {
         Args args = screen_args(o);
         args.insert(args.begin() + 7, {"-i", "video=x"});
         return plain(args, o);
       },
       unexpected_input},
      {"9 arguments",
       [](auto& o) {
         return plain(
             {"-hide_banner", "-n", "-progress", "pipe:1", "-f", "x11grab", "-i", ":99", o}, o);
       },
       invalid},
      {"401 arguments",
       [](auto& o) {
         Args args = screen_args(o);
         args.insert(args.begin() + 1, 401 - args.size(), "-nostats");
         return plain(args, o);
       },
       invalid},
      {"400 arguments",
       [](auto& o) {
         Args args = screen_args(o);
         args.insert(args.begin() + 1, 400 - args.size(), "-nostats");
         return plain(args, o);
       },
       {}},
      {"AMOVIE= in the graph",
       [](auto& o) { return plain(with_graph(o, "AMOVIE=x[a];" + kGraph), o); }, unsupported},
      {"an unprepared tcp:// URL",
       [](auto& o) {
         Args args = screen_args(o);
         args.insert(args.begin() + 7, {"-f", "f32le", "-i", "tcp://127.0.0.1:5000"});
         return plain(args, o);
       },
       "Recording arguments contain an unexpected network address."},
      {"ladspa in the graph",
       [](auto& o) { return plain(with_graph(o, kGraph + ";anullsrc,ladspa=f=amp[x]"), o); },
       unsupported},
      {"lv2 in the graph", [](auto& o) { return plain(with_graph(o, "[0:v]lv2=p=x[v]"), o); },
       unsupported},
      {"frei0r in the graph",
       [](auto& o) { return plain(with_graph(o, "[0:v]frei0r=filter_name=x[v]"), o); },
       unsupported},
      {"drawtext textfile=",
       [](auto& o) { return plain(with_graph(o, "[0:v]drawtext=textfile=secrets[v]"), o); },
       unsupported},
      {"metadata file=",
       [](auto& o) { return plain(with_graph(o, "[0:v]metadata=mode=print:file=log[v]"), o); },
       unsupported},
      {"an escaped amovie= in the graph",
       [](auto& o) { return plain(with_graph(o, "[0:v]a\\movie=x[v]"), o); }, unsupported},
      {"an unknown option of an allowed filter",
       [](auto& o) { return plain(with_graph(o, "[0:v]scale=w=2:size=x[v]"), o); }, unsupported},
      {"-attach",
       [](auto& o) {
         return plain(before_output(screen_args(o), {"-attach", "x"}), o);
       },
       invalid},
      {"-vstats_file",
       [](auto& o) {
         return plain(before_output(screen_args(o), {"-vstats_file", "x"}), o);
       },
       invalid},
      {"a second, relative output",
       [](auto& o) {
         Args args = screen_args(o);
         args.insert(args.end(), {"-map", "[v]", "-f", "matroska", "copy.ts"});
         return plain(args, o);
       },
       "Recording arguments contain an unexpected output file."},
      {"x11grab of another machine's display",
       [](auto& o) {
         Args args = screen_args(o);
         for (auto& a : args)
           if (a == ":99+0,0") a = "example.net:0+0,0";
         return plain(args, o);
       },
       unexpected_input},
      {"a -progress to a file",
       [](auto& o) {
         return plain(before_output(screen_args(o), {"-progress", "log"}), o);
       },
       invalid},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(test::error_of(check_recording_request(c.request(output), {kPrepared})), c.expected);
  }
}

TEST(RecordingChecks, LaterBuildersFormsPass) {
  test::TempDir dir;
  const std::string mp4 = dir / "Recording 2.mp4";
  const StartRequest camera =
      plain({"-hide_banner",
             "-nostats",
             "-loglevel",
             "info",
             "-progress",
             "pipe:1",
             "-n",
             "-thread_queue_size",
             "512",
             "-f",
             "v4l2",
             "-input_format",
             "mjpeg",
             "-video_size",
             "1280x720",
             "-framerate",
             "30",
             "-i",
             "/dev/video0",
             "-thread_queue_size",
             "4096",
             "-f",
             "f32le",
             "-ar",
             "48000",
             "-ac",
             "2",
             "-i",
             kPrepared,
             "-f",
             "pulse",
             "-i",
             "alsa_output.pci-0000_00_1f.3.analog-stereo.monitor",
             "-init_hw_device",
             "vaapi=va:/dev/dri/renderD128",
             "-filter_hw_device",
             "va",
             "-filter_complex",
             "[0:v]fps=30,crop=640:360:10:20,hflip,split=2[rec][pv];[rec]scale=w=1280:h=720:flags="
             "bicubic,format=nv12,hwupload[v];[pv]fps=30,scale=640:-2:flags=fast_bilinear,format="
             "yuvj420p[pv];[1:a][2:a]amix=inputs=2:normalize=0:duration=longest[a]",
             "-map",
             "[v]",
             "-map",
             "[a]",
             "-c:v",
             "h264_vaapi",
             "-c:a",
             "aac",
             "-b:a:0",
             "320k",
             "-metadata:s:a:0",
             "title=Microphone",
             "-movflags",
             "+frag_keyframe+empty_moov+default_base_moof",
             "-frag_duration",
             "1000000",
             "-f",
             "mp4",
             mp4,
             "-map",
             "[pv]",
             "-c:v",
             "mjpeg",
             "-q:v",
             "5",
             "-f",
             "image2pipe",
             "tcp://127.0.0.1:41235"},
            mp4);
  EXPECT_EQ(test::error_of(check_recording_request(camera, {kPrepared, "tcp://127.0.0.1:41235"})),
            std::nullopt);
  // The desktop-duplication graph with its stall reports, downloaded, rotated and scaled.
  const std::string windows_screen = dir / "Windows.mkv";
  const StartRequest duplication = plain(
      {"-hide_banner",
       "-nostats",
       "-loglevel",
       "info",
       "-progress",
       "pipe:1",
       "-n",
       "-init_hw_device",
       "d3d11va=cap:0",
       "-init_hw_device",
       "cuda=nv",
       "-filter_hw_device",
       "cap",
       "-thread_queue_size",
       "4096",
       "-f",
       "f32le",
       "-ar",
       "48000",
       "-ac",
       "2",
       "-i",
       kPrepared,
       "-filter_complex",
       "ddagrab=output_idx=0:framerate=500:draw_mouse=1,setpts=PTS+0*st(1\\,time(0))+0*if(eq(N\\,"
       "0)\\,print(9090909)+st(2\\,ld(1))\\,0)+0*st(3\\,ld(1)-ld(0))+0*st(0\\,ld(1))+0*if(gt("
       "N\\,0)*gt(ld(1)-ld(2)\\,1)*gt(ld(3)*60\\,1.5)\\,print(-(N*1000+min((round(ld(3)*60)-1)"
       "\\,999)))\\,0),fps=60,hwdownload,format=bgra,transpose=clock,scale=w=1920:h=1080:flags="
       "bicubic:out_color_matrix=bt709:out_range=tv,format=nv12,setparams=color_primaries=bt709:"
       "color_trc=bt709[v];[0:a]pan=mono|c0=0.5*c0+0.5*c1[m]",
       "-map",
       "[v]",
       "-map",
       "[m]",
       "-c:v",
       "h264_nvenc",
       "-preset",
       "p5",
       "-tune",
       "hq",
       "-rc",
       "vbr",
       "-cq",
       "24",
       "-b:v",
       "0",
       "-c:a",
       "flac",
       "-sample_fmt",
       "s32",
       "-bits_per_raw_sample",
       "24",
       "-ar",
       "48000",
       "-f",
       "matroska",
       windows_screen},
      windows_screen);
  EXPECT_EQ(test::error_of(check_recording_request(duplication, {kPrepared})), std::nullopt);
  const StartRequest overlay = plain({"-hide_banner",
                                      "-nostats",
                                      "-loglevel",
                                      "info",
                                      "-progress",
                                      "pipe:1",
                                      "-n",
                                      "-f",
                                      "x11grab",
                                      "-i",
                                      ":0.0+1920,0",
                                      "-f",
                                      "rawvideo",
                                      "-pixel_format",
                                      "bgra",
                                      "-video_size",
                                      "320x180",
                                      "-i",
                                      kPrepared,
                                      "-filter_complex",
                                      "[0:v][1:v]overlay=x=10:y=20[v]",
                                      "-map",
                                      "[v]",
                                      "-c:v",
                                      "libx264",
                                      "-f",
                                      "matroska",
                                      dir / "Overlay.mkv"},
                                     dir / "Overlay.mkv");
  EXPECT_EQ(test::error_of(check_recording_request(overlay, {kPrepared})), std::nullopt);
}

TEST(RecordingChecks, OutputPathsAndDevices) {
  test::TempDir dir;
  const struct {
    std::string path;
    std::optional<std::string> expected;
  } paths[] = {
      {dir / "Take.MP4", std::nullopt},
      {"", "Invalid recording output path."},
      {"Take.mp4", "Recording output path must be absolute."},
      {"C:take.mp4", "Recording output path must be absolute."},
      {dir / ".mp4", "Unsupported recording file type."},
      {dir / "Take.wav", "Unsupported recording file type."},
      {dir / "Take", "Unsupported recording file type."},
      {dir / "missing/Take.mkv", "Recording folder does not exist."},
      {"C:\\Videos\\Take.mkv", "Recording folder does not exist."},
  };
  for (const auto& c : paths) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(test::error_of(check_recording_output_path(c.path)), c.expected);
  }
  EXPECT_EQ(test::error_of(check_audio_device_id(std::string(512, 'a'))), std::nullopt);
  EXPECT_EQ(test::error_of(check_audio_device_id(std::string("mic\r"))), std::nullopt);
  EXPECT_EQ(test::error_of(check_audio_device_id(std::string(513, 'a'))), "Invalid audio device.");
  EXPECT_EQ(test::error_of(check_audio_device_id(std::string("mic\n"))), "Invalid audio device.");
}

}  // namespace
}  // namespace lq::recording
