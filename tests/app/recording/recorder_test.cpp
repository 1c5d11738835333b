// Whole takes: the real ffmpeg grabbing a display of the suite's own Xvfb, started, watched,
// stopped, killed and discarded through the recorder as the commands drive it.
#include "recording/recorder.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "camera/camera_image_codec.h"
#include "eventually.h"
#include "ffmpeg_child.h"
#include "os/process.h"
#include "outcome.h"
#include "platform/cameras.h"
#include "platform/trash.h"
#include "temp_dir.h"

namespace lq::recording {
namespace {

namespace fs = std::filesystem;
using lq::test::eventually;
using nlohmann::json;
using namespace std::chrono_literals;

constexpr int kWidth = 320;
constexpr int kHeight = 240;

struct Event {
  std::string name;
  json payload;
  std::chrono::steady_clock::time_point at;
};

// The events the recorder sent, in order, with a wait for the next one of a name.
class EventLog {
 public:
  void add(std::string_view name, const json& payload) {
    const std::lock_guard guard(lock_);
    events_.push_back({std::string(name), payload, std::chrono::steady_clock::now()});
    changed_.notify_all();
  }
  // The first event of `name` after the first `skip` of them; fails the test after `limit`.
  Event wait_for(const std::string& name, std::size_t skip = 0, std::chrono::seconds limit = 20s) {
    std::unique_lock guard(lock_);
    std::optional<Event> found;
    changed_.wait_for(guard, limit, [&] {
      std::size_t seen = 0;
      for (const auto& event : events_) {
        if (event.name == name && seen++ == skip) {
          found = event;
          return true;
        }
      }
      return false;
    });
    if (!found) ADD_FAILURE() << "no " << name << " event";
    return found.value_or(Event{});
  }
  std::vector<Event> named(const std::string& name) {
    const std::lock_guard guard(lock_);
    std::vector<Event> list;
    for (const auto& event : events_) {
      if (event.name == name) list.push_back(event);
    }
    return list;
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<Event> events_;
};

class RecorderTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // An X server of the suite's own on a free display: -displayfd names the one it took.
    xvfb_ = new os::SupervisedChild(os::start_supervised_program(
        "/usr/bin/Xvfb",
        {"-displayfd", "1", "-screen", "0",
         std::to_string(kWidth) + "x" + std::to_string(kHeight) + "x24", "-nolisten", "tcp"}));
    ASSERT_EQ(xvfb_->start_error, 0);
    std::string number;
    char c = 0;
    while (::read(xvfb_->output.get(), &c, 1) == 1 && c != '\n') number += c;
    ASSERT_FALSE(number.empty()) << "Xvfb gave no display";
    display_ = ":" + number;
  }
  static void TearDownTestSuite() {
    if (xvfb_ != nullptr && xvfb_->pid > 0) {
      os::kill_process_group(xvfb_->pid);
      os::reap_child(xvfb_->pid);
    }
    delete xvfb_;
    xvfb_ = nullptr;
  }

  void SetUp() override {
    // The trash of this test's own: the freedesktop Trash lives under XDG_DATA_HOME.
    ::setenv("XDG_DATA_HOME", (dir_.path() / "data").c_str(), 1);
    fs::create_directories(dir_.path() / "data");
    fs::create_directories(dir_.path() / "takes");
    host_ = std::make_shared<RecorderHost>();
    auto& host = host_;
    host->send_event = [this](std::string_view name, const json& payload) {
      events_.add(name, payload);
    };
    host->ffmpeg = [] { return fs::path("/usr/bin/ffmpeg"); };
    host->window_exists = [](std::string_view) { return false; };
    host->focus_main_window = []() -> Result<void> { return {}; };
    host->move_to_trash = [this](const fs::path& path) {
      ++trash_moves_;
      return platform::move_to_trash(path);
    };
    host->warn = [this](std::string_view line) {
      const std::lock_guard guard(warnings_lock_);
      warnings_.emplace_back(line);
    };
    // The camera of these takes is the test camera.
    ::setenv(std::string(platform::kTestCameraVariable).c_str(), "1", 1);
    host->camera = std::make_shared<camera::CameraCapture>(
        [this](const json& status) { events_.add(camera::kCameraCaptureStatusEvent, status); });
    recorder_ = Recorder::create(host_);
  }

  void TearDown() override {
    // A take a failed test left running is finished, not left behind.
    recorder_->finish_for_exit();
    const std::lock_guard guard(warnings_lock_);
    for (const auto& line : warnings_) {
      const bool expected =
          std::any_of(allowed_warnings_.begin(), allowed_warnings_.end(),
                      [&](const auto& prefix) { return line.starts_with(prefix); });
      EXPECT_TRUE(expected) << line;
    }
  }

  std::vector<std::string> warnings() {
    const std::lock_guard guard(warnings_lock_);
    return warnings_;
  }

  // The screen of the suite's display into an MKV at 30 frames a second; the capture graph prints
  // the start marker for the first picture and one stall report of 3 frames for the second.
  StartRequest screen_request(const std::string& name) {
    const std::string output = (dir_.path() / "takes" / name).string();
    return {.ffmpeg_args = mkv_take_args(
                {"-f", "x11grab", "-framerate", "30", "-video_size",
                 std::to_string(kWidth) + "x" + std::to_string(kHeight), "-i", display_ + "+0,0",
                 "-filter_complex",
                 "[0:v]setpts=PTS+0*if(eq(N\\,0)\\,print(9090909)\\,0)+0*if(eq(N\\,1)\\,"
                 "print(-12003)\\,0),fps=30,format=yuv420p[v]"},
                output),
            .output_path = output,
            .usage_mode = "screen"};
  }

  // An encoder's arguments around its input and graph: progress on standard output, no
  // overwriting, and the graph's [v] as H.264 into the Matroska file `output`.
  static std::vector<std::string> mkv_take_args(std::vector<std::string> input,
                                                const std::string& output) {
    std::vector<std::string> args = {"-hide_banner", "-nostats", "-loglevel", "info",
                                     "-progress",    "pipe:1",   "-n"};
    args.insert(args.end(), input.begin(), input.end());
    args.insert(args.end(), {"-map", "[v]", "-c:v", "libx264", "-preset", "ultrafast", "-tune",
                             "zerolatency", "-g", "30", "-f", "matroska", output});
    return args;
  }

  fs::path trash_files() const { return dir_.path() / "data" / "Trash" / "files"; }

  // The test camera's 640 x 480 at 30 mode, captured until a picture of it has arrived.
  camera::CaptureRequest capture_test_camera() {
    const camera::CaptureRequest request{
        .id = "testsrc2", .name = "Lumenquill Test Camera", .width = 640, .height = 480, .fps = 30};
    host_->camera->set_camera_capture(request);
    EXPECT_TRUE(
        eventually([&] { return host_->camera->ready_session_for(request).has_value(); }, 20s));
    return request;
  }

  // The camera's raw pictures from the prepared input into an MKV.
  StartRequest camera_request(const std::string& name, const std::string& input) {
    const std::string output = (dir_.path() / "takes" / name).string();
    return {.ffmpeg_args = mkv_take_args(
                {"-thread_queue_size", "8", "-probesize", "32", "-analyzeduration", "0", "-f",
                 "rawvideo", "-pixel_format", "bgra", "-video_size", "640x480", "-framerate", "30",
                 "-i", input, "-filter_complex", "[0:v]format=yuv420p[v]"},
                output),
            .output_path = output,
            .usage_mode = "camera"};
  }

  // Where a report places the encoder's clock at zero, from its progress until `seconds` in.
  std::chrono::steady_clock::time_point progress_origin(std::chrono::seconds seconds) {
    // A busy machine only delays reports, so the earliest origin is the best (reports before the
    // first picture say 0).
    std::optional<std::chrono::steady_clock::time_point> origin;
    for (std::size_t i = 0; !origin || std::chrono::steady_clock::now() < *origin + seconds; ++i) {
      const Event report = events_.wait_for("recording-progress", i);
      if (report.name.empty()) break;
      const double elapsed = report.payload["elapsedSec"].get<double>();
      if (elapsed <= 0) continue;
      const auto seen = report.at - std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                        std::chrono::duration<double>(elapsed));
      origin = origin ? std::min(*origin, seen) : seen;
    }
    return origin.value_or(std::chrono::steady_clock::now());
  }

  static os::SupervisedChild* xvfb_;
  static std::string display_;
  test::TempDir dir_;
  EventLog events_;
  int trash_moves_ = 0;
  std::shared_ptr<RecorderHost> host_;
  std::shared_ptr<Recorder> recorder_;
  std::mutex warnings_lock_;
  std::vector<std::string> warnings_;
  std::vector<std::string> allowed_warnings_;
};

os::SupervisedChild* RecorderTest::xvfb_ = nullptr;
std::string RecorderTest::display_;

json probe(const std::string& path) {
  const auto run = os::run_program(
      "/usr/bin/ffprobe",
      {"-v", "error", "-count_packets", "-select_streams", "v:0", "-show_entries",
       "stream=codec_name,width,height,nb_read_packets:format=duration", "-of", "json", path},
      30s);
  EXPECT_TRUE(run.succeeded()) << run.err;
  json answer = json::parse(run.out);
  json stream = answer["streams"][0];
  stream["duration"] = answer["format"]["duration"];
  return stream;
}

TEST_F(RecorderTest, FiveSecondScreenTakeIsFinishedWithItsFrames) {
  const StartRequest request = screen_request("Recording 5s.mkv");
  ASSERT_EQ(test::error_of(recorder_->start_recording(request, "main")), std::nullopt);
  events_.wait_for("recording-started");
  EXPECT_TRUE(recorder_->recording_active()->load());

  // The take is stopped 5 seconds after capture began, less the 100 ms in which ffmpeg looks at
  // its keyboard commands once, so that the "q" is read about when the fifth second ends.
  const auto origin = progress_origin(4s);
  std::this_thread::sleep_until(origin + 5s - 100ms);
  const auto stopped = recorder_->stop_recording(false);
  ASSERT_TRUE(stopped) << stopped.error();
  EXPECT_TRUE(stopped.value());
  EXPECT_FALSE(recorder_->recording_active()->load());

  const Event finished = events_.wait_for("recording-finished");
  EXPECT_EQ(finished.payload["path"], request.output_path);
  // A loaded machine reads the "q" late, so the take may run a little past five seconds; what
  // must hold is that it lasts them and that every frame of it is in the file at 30 a second.
  const auto frames = finished.payload["stats"]["frames"].get<std::int64_t>();
  EXPECT_GE(frames, 147);
  EXPECT_EQ(finished.payload["stats"]["missedFrames"], 3);

  // Progress at most once a whole second: about five reports, never two within a second.
  const auto progress = events_.named("recording-progress");
  EXPECT_GE(progress.size(), 4u);
  EXPECT_LE(progress.size(), 7u);
  for (std::size_t i = 1; i < progress.size(); ++i) {
    EXPECT_GE(progress[i].at - progress[i - 1].at, 1s);
  }

  const json stream = probe(request.output_path);
  EXPECT_EQ(stream["codec_name"], "h264");
  EXPECT_EQ(stream["width"], kWidth);
  EXPECT_EQ(stream["height"], kHeight);
  const int packets = std::stoi(stream["nb_read_packets"].get<std::string>());
  EXPECT_NEAR(packets, frames, 1);
  EXPECT_NEAR(packets, 30 * std::stod(stream["duration"].get<std::string>()), 3);

  const auto usage = events_.named("recording-usage-attempt");
  ASSERT_EQ(usage.size(), 2u);
  EXPECT_EQ(usage[0].payload["detail"], "started");
  EXPECT_EQ(usage[1].payload["detail"], "completed");
  EXPECT_EQ(usage[1].payload["mode"], "screen");
}

TEST_F(RecorderTest, KilledEncoderFailsTheTakeAndFreesTheRecorder) {
  ASSERT_EQ(test::error_of(recorder_->start_recording(screen_request("Killed.mkv"), "main")),
            std::nullopt);
  events_.wait_for("recording-started");
  const auto pid = ffmpeg_child_pid();
  ASSERT_TRUE(pid);
  ASSERT_EQ(::kill(*pid, SIGKILL), 0);

  const Event failed = events_.wait_for("recording-failed");
  EXPECT_FALSE(failed.payload["message"].get<std::string>().empty());
  EXPECT_TRUE(eventually([&] { return !recorder_->recording_active()->load(); }));
  const auto usage = events_.named("recording-usage-attempt");
  ASSERT_EQ(usage.size(), 2u);
  EXPECT_EQ(usage[1].payload["detail"], "failed");
  EXPECT_EQ(usage[1].payload["reason"], "recorder_error");
  // Nothing is left to stop, and the next take may start.
  EXPECT_FALSE(recorder_->stop_recording(false).value());
  EXPECT_TRUE(events_.named("recording-finished").empty());
}

TEST_F(RecorderTest, DiscardMovesTheFileToTheTrash) {
  const StartRequest request = screen_request("Discarded.mkv");
  ASSERT_EQ(test::error_of(recorder_->start_recording(request, "main")), std::nullopt);
  events_.wait_for("recording-started");
  // One take at a time, even for a request that would pass.
  EXPECT_EQ(test::error_of(recorder_->start_recording(screen_request("Second.mkv"), "main")),
            "A recording is already running.");
  // A second report comes a second after the first: by then the file holds pictures.
  events_.wait_for("recording-progress", 1);

  const auto discarded = recorder_->stop_recording(true);
  ASSERT_TRUE(discarded) << discarded.error();
  EXPECT_TRUE(discarded.value());
  events_.wait_for("recording-discarded");
  EXPECT_FALSE(fs::exists(request.output_path));
  EXPECT_TRUE(fs::exists(trash_files() / "Discarded.mkv"));
  EXPECT_TRUE(events_.named("recording-finished").empty());
  EXPECT_TRUE(events_.named("recording-failed").empty());
  EXPECT_EQ(events_.named("recording-usage-attempt").back().payload["detail"], "cancelled");
  EXPECT_FALSE(recorder_->recording_active()->load());
  EXPECT_FALSE(recorder_->stop_recording(true).value());
}

TEST_F(RecorderTest, DiscardWithoutAFileTouchesNoTrash) {
  const StartRequest request = screen_request("Gone.mkv");
  ASSERT_EQ(test::error_of(recorder_->start_recording(request, "main")), std::nullopt);
  events_.wait_for("recording-started");
  ASSERT_TRUE(eventually([&] { return fs::exists(request.output_path); }));
  fs::remove(request.output_path);

  EXPECT_TRUE(recorder_->stop_recording(true).value());
  events_.wait_for("recording-discarded");
  EXPECT_EQ(trash_moves_, 0);
  EXPECT_FALSE(fs::exists(trash_files()));
}

TEST_F(RecorderTest, StopThatBreaksOffStillFreesTheRecorder) {
  ASSERT_EQ(test::error_of(recorder_->start_recording(screen_request("Broken.mkv"), "main")),
            std::nullopt);
  events_.wait_for("recording-progress", 1);
  host_->move_to_trash = [](const fs::path&) -> Result<void> {
    throw std::runtime_error("the trash folder went away");
  };
  const auto stopped = recorder_->stop_recording(true);
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error(), "the trash folder went away");
  EXPECT_FALSE(recorder_->recording_active()->load());
  // The next take is admitted rather than refused as "already running".
  ASSERT_EQ(test::error_of(recorder_->start_recording(screen_request("After.mkv"), "main")),
            std::nullopt);
  events_.wait_for("recording-started", 1);
  events_.wait_for("recording-progress", events_.named("recording-progress").size() + 1);
  EXPECT_TRUE(recorder_->stop_recording(false).value());
}

// Takes stopped from the moment they start to a second and a half in: each one is either a file
// that plays, with as many pictures as its finished event says, or a failure that leaves no file.
TEST_F(RecorderTest, AStartStopStormLeavesOnlyTakesThatPlay) {
  const std::vector<int> delays_ms = {0, 0, 150, 400, 0, 700, 1000, 0, 1500};
  std::size_t failed = 0;
  for (std::size_t round = 0; round < delays_ms.size(); ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const StartRequest request = screen_request("Storm " + std::to_string(round) + ".mkv");
    const auto finished_before = events_.named("recording-finished").size();
    ASSERT_EQ(test::error_of(recorder_->start_recording(request, "main")), std::nullopt);
    events_.wait_for("recording-started", round);
    std::this_thread::sleep_for(std::chrono::milliseconds(delays_ms[round]));
    const auto stopped = recorder_->stop_recording(false);
    EXPECT_FALSE(recorder_->recording_active()->load());
    if (!stopped) {
      ++failed;
      EXPECT_EQ(stopped.error(), "Nothing was recorded.");
      EXPECT_FALSE(fs::exists(request.output_path));
      EXPECT_EQ(events_.named("recording-finished").size(), finished_before);
      continue;
    }
    const Event finished = events_.wait_for("recording-finished", finished_before);
    EXPECT_EQ(finished.payload["path"], request.output_path);
    const auto frames = finished.payload["stats"]["frames"].get<std::int64_t>();
    EXPECT_GE(frames, 1);
    const json probed = probe(request.output_path);
    EXPECT_NEAR(std::stoll(probed["nb_read_packets"].get<std::string>()), frames, 1);
  }
  // Stopped at once, a take has no picture yet: the empty ones were met and failed.
  EXPECT_GE(failed, 1u);
  EXPECT_LT(failed, delays_ms.size());
}

TEST_F(RecorderTest, RefusedStartsLeaveTheRecorderFree) {
  StartRequest request = screen_request("Exists.mkv");
  std::ofstream(request.output_path) << "x";
  EXPECT_EQ(test::error_of(recorder_->start_recording(request, "main")),
            "A recording with this name already exists. Please try again.");
  EXPECT_FALSE(recorder_->recording_active()->load());

  StartRequest overwrite = screen_request("Overwrite.mkv");
  overwrite.ffmpeg_args.insert(overwrite.ffmpeg_args.begin() + 1, "-y");
  EXPECT_EQ(test::error_of(recorder_->start_recording(overwrite, "main")),
            "Recording arguments must not overwrite existing files.");
  EXPECT_FALSE(recorder_->recording_active()->load());
  const auto usage = events_.named("recording-usage-attempt");
  ASSERT_EQ(usage.size(), 4u);
  EXPECT_EQ(usage[3].payload["detail"], "failed");
  EXPECT_EQ(usage[3].payload["reason"], "startup_error");
  EXPECT_TRUE(events_.named("recording-started").empty());
  EXPECT_FALSE(recorder_->stop_recording(false).value());
}

TEST_F(RecorderTest, TenSecondCameraTakeHasThirtyPicturesASecondByTheWallClock) {
  const auto camera = capture_test_camera();
  const auto prepared = recorder_->prepare_recording(false, false, false, camera);
  ASSERT_TRUE(prepared) << prepared.error();
  ASSERT_TRUE(prepared.value().camera_input);
  const StartRequest request = camera_request("Camera 10s.mkv", *prepared.value().camera_input);
  // The prepared input must be read exactly once.
  StartRequest twice = request;
  twice.ffmpeg_args.insert(twice.ffmpeg_args.begin() + 7,
                           {"-f", "rawvideo", "-pixel_format", "bgra", "-video_size", "640x480",
                            "-i", *prepared.value().camera_input});
  EXPECT_EQ(test::error_of(recorder_->start_recording(twice, "main")),
            "Recording must read the prepared camera input once.");
  const auto again = recorder_->prepare_recording(false, false, false, camera);
  ASSERT_TRUE(again) << again.error();
  const StartRequest take = camera_request("Camera 10s.mkv", *again.value().camera_input);
  ASSERT_EQ(test::error_of(recorder_->start_recording(take, "main")), std::nullopt);
  events_.wait_for("recording-started");

  // Stopped 10 s after the first picture, less the 100 ms in which ffmpeg reads its keyboard.
  const auto origin = progress_origin(9s);
  std::this_thread::sleep_until(origin + 10s - 100ms);
  const auto stopped = recorder_->stop_recording(false);
  // A loaded machine may read the "q" late; every picture until then is in the file.
  const double late = std::max(
      0.0,
      std::chrono::duration<double>(std::chrono::steady_clock::now() - (origin + 10s)).count());
  ASSERT_TRUE(stopped) << stopped.error();
  events_.wait_for("recording-finished");
  const json stream = probe(take.output_path);
  EXPECT_EQ(stream["width"], 640);
  EXPECT_EQ(stream["height"], 480);
  const int packets = std::stoi(stream["nb_read_packets"].get<std::string>());
  EXPECT_GE(packets, 297);
  EXPECT_LE(packets, 303 + static_cast<int>(std::ceil(late * 30)));
  EXPECT_NEAR(packets, 30 * std::stod(stream["duration"].get<std::string>()), 3);
  EXPECT_TRUE(warnings().empty());
}

TEST_F(RecorderTest, ACameraThatStopsMidTakeEndsTheCameraInputWithItsReason) {
  allowed_warnings_ = {"[recorder] native camera input ended: "};
  const auto camera = capture_test_camera();
  const auto prepared = recorder_->prepare_recording(false, false, false, camera);
  ASSERT_TRUE(prepared) << prepared.error();
  const StartRequest take = camera_request("Camera stops.mkv", *prepared.value().camera_input);
  ASSERT_EQ(test::error_of(recorder_->start_recording(take, "main")), std::nullopt);
  events_.wait_for("recording-started");
  progress_origin(2s);
  EXPECT_EQ(host_->camera->set_camera_capture(std::nullopt), 0u);
  ASSERT_TRUE(eventually([&] { return !warnings().empty(); }));
  EXPECT_EQ(warnings(),
            std::vector<std::string>{
                "[recorder] native camera input ended: The camera stopped sending frames."});
  // Its input ended, the encoder finishes and the recorder is free again.
  EXPECT_TRUE(eventually([&] { return !recorder_->recording_active()->load(); }, 20s));
}

TEST_F(RecorderTest, ScreenAndCameraTakeWritesTwoFilesAndTheLayoutRecord) {
  // No camera device here: the camera encoder grabs the display as its camera, and sends its
  // preview back over the prepared listener.
  const auto prepared = recorder_->prepare_dual_recording(false, false, true);
  ASSERT_TRUE(prepared) << prepared.error();
  const std::string preview = *prepared.value().camera_preview;
  DualStartRequest request{.screen = screen_request("Take.mkv"),
                           .camera = screen_request("Take Camera.mkv")};
  auto& camera_args = request.camera.ffmpeg_args;
  const auto graph = std::find(camera_args.begin(), camera_args.end(), "-filter_complex") + 1;
  *graph =
      "[0:v]fps=30,split=2[rec][pv0];[pv0]fps=30,scale=640:-2:flags=fast_bilinear,"
      "format=yuvj420p[pv];[rec]format=yuv420p[v]";
  camera_args.insert(camera_args.end(),
                     {"-map", "[pv]", "-c:v", "mjpeg", "-q:v", "5", "-f", "image2pipe", preview});
  std::mutex lock;
  std::vector<std::string> frames;
  host_->camera->subscribers()->add(9, [&](std::string_view jpeg) {
    const std::lock_guard guard(lock);
    frames.emplace_back(jpeg);
    return true;
  });
  {
    const std::lock_guard guard(recorder_->card_layout_slot().lock);
    recorder_->card_layout_slot().layout = CardLayout{.display_width = kWidth,
                                                      .display_height = kHeight,
                                                      .card_x = 200,
                                                      .card_y = 140,
                                                      .card_width = 96,
                                                      .card_height = 54,
                                                      .corner_radius = 8,
                                                      .shape = OverlayShape::kRectangle,
                                                      .mirror = true};
  }
  ASSERT_EQ(test::error_of(recorder_->start_dual_recording(request, "main")), std::nullopt);
  events_.wait_for("recording-started");
  progress_origin(3s);
  ASSERT_TRUE(eventually([&] { return host_->camera->pictures()->read() != nullptr; }));
  const auto stopped = recorder_->stop_recording(false);
  ASSERT_TRUE(stopped) << stopped.error();

  events_.wait_for("recording-finished", 1);
  const auto finished = events_.named("recording-finished");
  ASSERT_EQ(finished.size(), 2u);
  EXPECT_EQ(finished[0].payload["path"], request.screen.output_path);
  EXPECT_EQ(finished[1].payload["path"], request.camera.output_path);
  for (const auto& path : {request.screen.output_path, request.camera.output_path}) {
    EXPECT_EQ(probe(path)["codec_name"], "h264") << path;
  }
  const json layout = json::parse(std::ifstream(dir_.path() / "takes" / "Take Camera.layout.json"));
  EXPECT_EQ(layout["mirror"], true);
  const auto usage = events_.named("recording-usage-attempt");
  ASSERT_EQ(usage.size(), 2u);
  EXPECT_EQ(usage[1].payload["mode"], "screen_camera");
  EXPECT_EQ(usage[1].payload["detail"], "completed");
  // The encoder's preview reached the subscriber and the shown picture; its end cleared it.
  const std::lock_guard guard(lock);
  ASSERT_FALSE(frames.empty());
  const auto decoded = camera::decode_camera_jpeg(frames.back());
  ASSERT_TRUE(decoded) << decoded.error();
  EXPECT_EQ(decoded.value().width, 640u);
  EXPECT_EQ(host_->camera->pictures()->read(), nullptr);

  // Two paths that differ only in case are one file.
  DualStartRequest same{.screen = screen_request("Same.mkv"), .camera = screen_request("SAME.mkv")};
  EXPECT_EQ(test::error_of(recorder_->start_dual_recording(same, "main")),
            "Invalid recording output path.");
}

TEST_F(RecorderTest, ClosingTheBarDuringADualTakeKeepsTheCardWhereTheTakeEnded) {
  // Started from the recorder bar, which is open until the end.
  host_->window_exists = [](std::string_view label) { return label == kRecorderWindowLabel; };
  DualStartRequest request{.screen = screen_request("Closed.mkv"),
                           .camera = screen_request("Closed Camera.mkv")};
  recorder_->card_layout_slot().store(CardLayout{.display_width = kWidth,
                                                 .display_height = kHeight,
                                                 .card_x = 160,
                                                 .card_y = 120,
                                                 .card_width = 64,
                                                 .card_height = 36,
                                                 .corner_radius = 8});
  ASSERT_EQ(
      test::error_of(recorder_->start_dual_recording(request, std::string(kRecorderWindowLabel))),
      std::nullopt);
  events_.wait_for("recording-started");
  progress_origin(1s);
  // The bar goes: its take is finished on a thread of its own, and its camera card closes at once.
  recorder_->finish_on_window_close(true);
  recorder_->card_layout_slot().store(std::nullopt);
  events_.wait_for("recording-finished", 1);
  const json layout =
      json::parse(std::ifstream(dir_.path() / "takes" / "Closed Camera.layout.json"));
  EXPECT_EQ(layout["card"]["x"], 160.0 / kWidth);
  EXPECT_EQ(layout["card"]["width"], 0.2);
}

}  // namespace
}  // namespace lq::recording
