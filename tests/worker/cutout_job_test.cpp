// The worker's background removal, run for real: the converted model on the package that ships
// it, and the built worker's "cutout" job on a clip of a filled ellipse moving over ffmpeg's test
// pattern, whose matte is checked against the ellipse drawn.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cutout.h"
#include "os/process.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;

const fs::path kWorker = fs::path(LQ_SPEECH_WORKER_DIR) / "offline-speech-host";
const fs::path kModel = fs::path(LQ_SPEECH_WORKER_DIR) / "cutout" / "cutout_768_fp16.onnx";
const fs::path kFfmpeg = "/usr/bin/ffmpeg";

constexpr int kWidth = 640;
constexpr int kHeight = 360;
constexpr int kFrames = 6;  // one second at 6 frames a second

// The figure of frame n: an ellipse of semi-axes 90 and 140 whose centre moves 30 pixels a frame.
bool inside_figure(int n, int x, int y) {
  const double dx = (x - (200.0 + 30.0 * n)) / 90.0;
  const double dy = (y - 180.0) / 140.0;
  return dx * dx + dy * dy <= 1.0;
}

std::string figure_filter() {
  const std::string inside = "lte(pow((X-(200+30*N))/90,2)+pow((Y-180)/140,2),1)";
  return "format=rgb24,geq=r='if(" + inside + ",220,r(X,Y))':g='if(" + inside +
         ",170,g(X,Y))':b='if(" + inside + ",140,b(X,Y))'";
}

void run_ffmpeg(const std::vector<std::string>& args) {
  const auto run = lq::os::run_program(kFfmpeg, args, 120s);
  ASSERT_TRUE(run.succeeded()) << run.err;
}

std::vector<std::string> job_arguments(const fs::path& model, const fs::path& input,
                                       const fs::path& output) {
  return {"cutout",
          "--model",
          model.string(),
          "--ffmpeg",
          kFfmpeg.string(),
          "--input",
          input.string(),
          "--output",
          output.string(),
          "--width",
          std::to_string(kWidth),
          "--height",
          std::to_string(kHeight),
          "--fps",
          "6/1",
          "--duration",
          "1"};
}

std::vector<json> lines_of(const std::string& out) {
  std::vector<json> lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) lines.push_back(json::parse(line));
  return lines;
}

class CutoutJob : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new lq::test::TempDir("lq-cutout-");
    clip_ = folder_->path() / "figure.mp4";
    run_ffmpeg({"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                "testsrc2=size=640x360:rate=6:duration=1", "-vf", figure_filter(), "-c:v",
                "libx264", "-pix_fmt", "yuv444p", "-crf", "10", clip_.string()});
  }
  static void TearDownTestSuite() { delete folder_; }

  static lq::test::TempDir* folder_;
  static fs::path clip_;
};
lq::test::TempDir* CutoutJob::folder_ = nullptr;
fs::path CutoutJob::clip_;

TEST_F(CutoutJob, TheMatteCoversTheFigureOnEveryFrame) {
  const fs::path output = folder_->path() / "cutout-a.part.webm";
  const auto run = lq::os::run_program(kWorker, job_arguments(kModel, clip_, output), 20min);
  ASSERT_TRUE(run.succeeded()) << run.out;
  const auto lines = lines_of(run.out);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), json({{"type", "done"}}));
  double last = -1;
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    ASSERT_EQ(lines[i]["type"], "progress");
    EXPECT_GE(lines[i]["fraction"].get<double>(), last);
    last = lines[i]["fraction"].get<double>();
  }
  EXPECT_DOUBLE_EQ(last, 1.0);
  // Nothing but the output was left in its folder.
  for (const auto& entry : fs::directory_iterator(output.parent_path())) {
    EXPECT_TRUE(entry.path() == output || entry.path() == clip_) << entry.path();
  }

  // The WebM's alpha plane, read back by the decoder that keeps it.
  const auto decoded = lq::os::run_program(
      kFfmpeg,
      {"-hide_banner", "-loglevel", "error", "-c:v", "libvpx-vp9", "-i", output.string(), "-vf",
       "alphaextract,format=gray", "-f", "rawvideo", "pipe:1"},
      120s);
  ASSERT_TRUE(decoded.succeeded()) << decoded.err;
  const std::size_t frame_bytes = std::size_t{kWidth} * kHeight;
  ASSERT_EQ(decoded.out.size(), frame_bytes * kFrames);
  for (int n = 0; n < kFrames; ++n) {
    std::size_t both = 0;
    std::size_t either = 0;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        const auto alpha =
            static_cast<unsigned char>(decoded.out[n * frame_bytes + std::size_t(y) * kWidth + x]);
        const bool matte = alpha >= 128;
        const bool figure = inside_figure(n, x, y);
        both += matte && figure;
        either += matte || figure;
      }
    }
    EXPECT_GE(static_cast<double>(both) / static_cast<double>(either), 0.9) << "frame " << n;
  }
}

TEST_F(CutoutJob, ACancelMidwayLeavesNoFileBehind) {
  // A folder of its own: the first case leaves its finished cut-out beside the clip.
  const fs::path output = folder_->path() / "cancel" / "cutout-b.part.webm";
  fs::create_directories(output.parent_path());
  // Started as the application starts it: in a group of its own, which the cancel ends whole.
  auto child = lq::os::start_job_program(kWorker, job_arguments(kModel, clip_, output));
  ASSERT_EQ(child.start_error, 0);
  std::string seen;
  char buffer[4096];
  bool midway = false;
  while (!midway) {
    const ssize_t n = ::read(child.output.get(), buffer, sizeof buffer);
    if (n <= 0) break;
    seen.append(buffer, static_cast<std::size_t>(n));
    for (const auto& line : lines_of(seen.substr(0, seen.rfind('\n') + 1))) {
      const double fraction = line.value("fraction", 0.0);
      midway = midway || (line["type"] == "progress" && fraction > 0 && fraction < 1);
    }
  }
  ASSERT_TRUE(midway) << seen;
  lq::os::kill_process_group(child.pid);
  lq::os::reap_child(child.pid);
  // Not the output, nor any part of it under another name.
  for (const auto& entry : fs::directory_iterator(output.parent_path())) {
    EXPECT_NE(entry.path().extension(), ".webm") << entry.path();
  }
  // Nothing of the group, its ffmpeg processes included, runs on.
  for (int i = 0; i < 100 && ::kill(static_cast<pid_t>(-child.pid), 0) == 0; ++i) {
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_NE(::kill(static_cast<pid_t>(-child.pid), 0), 0);
}

TEST_F(CutoutJob, AMissingOrDamagedModelGivesItsSentence) {
  const fs::path damaged = folder_->path() / "damaged.onnx";
  std::ofstream(damaged, std::ios::binary) << "not a network";
  const struct {
    fs::path model;
    const char* sentence;
  } cases[] = {
      {folder_->path() / "absent.onnx", "Download the background removal model first"},
      {damaged, "The background removal model could not be loaded. Download it again."},
  };
  for (const auto& c : cases) {
    const fs::path output = folder_->path() / "cutout-c.part.webm";
    const auto run = lq::os::run_program(kWorker, job_arguments(c.model, clip_, output), 60s);
    EXPECT_TRUE(run.exited);
    EXPECT_EQ(run.exit_code, 1);
    const auto lines = lines_of(run.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), json({{"type", "error"}, {"message", c.sentence}})) << c.model;
    EXPECT_FALSE(fs::exists(output));
  }
}

// The converter on the installed package: every chunk is checked, and what it writes loads.
TEST(CutoutModelConversion, ThePackageConvertsToAGraphThatLoadsAndABadChunkStopsIt) {
  lq::test::TempDir folder("lq-cutout-model-");
  const fs::path converted = folder.path() / "model.onnx";
  const auto run = lq::os::run_program(
      "/usr/bin/python3",
      {LQ_CUTOUT_CONVERTER, "--package", LQ_CUTOUT_PACKAGE, "--output", converted.string()}, 300s);
  ASSERT_TRUE(run.succeeded()) << run.err;
  auto loaded = lq::worker::Matte::load(converted);
  ASSERT_TRUE(std::holds_alternative<lq::worker::Matte>(loaded)) << std::get<std::string>(loaded);

  // A copy of the package whose first chunk of the model has one byte changed.
  const fs::path copy = folder.path() / "package";
  fs::create_directories(copy / "dist");
  const fs::path dist = fs::path(LQ_CUTOUT_PACKAGE) / "dist";
  const json listing = json::parse(std::ifstream(dist / "resources.json"));
  const std::string first = listing["/models/medium"]["chunks"][0]["hash"];
  for (const auto& entry : fs::directory_iterator(dist)) {
    if (entry.path().filename() != first) {
      fs::create_symlink(entry.path(), copy / "dist" / entry.path().filename());
    }
  }
  fs::copy_file(dist / first, copy / "dist" / first);
  {
    std::fstream chunk(copy / "dist" / first, std::ios::in | std::ios::out | std::ios::binary);
    chunk.seekg(1000);
    const char byte = static_cast<char>(chunk.get());
    chunk.seekp(1000);
    chunk.put(static_cast<char>(~byte));
  }
  const fs::path refused = folder.path() / "refused.onnx";
  const auto bad = lq::os::run_program(
      "/usr/bin/python3",
      {LQ_CUTOUT_CONVERTER, "--package", copy.string(), "--output", refused.string()}, 300s);
  EXPECT_FALSE(bad.succeeded());
  EXPECT_NE(bad.err.find("chunk " + first + " does not match its SHA-256"), std::string::npos)
      << bad.err;
  EXPECT_FALSE(fs::exists(refused));
}

}  // namespace
