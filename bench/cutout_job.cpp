// Background removal: the worker's whole "cutout" job (decode, matte, encode) on a 720p clip of
// ffmpeg's test pattern, beside a bare OpenCV dnn forward loop over the same frames with the same
// number of networks in flight, the two taking turns round by round. Prints frames per second of
// each from the medians of the rounds and the ratio of those medians (goal: at most 1.2).
//   cutout_job <worker> <model> [seconds] [frames per second] [rounds]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <opencv2/dnn.hpp>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "cutout.h"
#include "median.h"
#include "os/process.h"
#include "rounds.h"
#include "temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kWidth = 1280;
constexpr int kHeight = 720;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: cutout_job <worker> <model> [seconds] [fps] [rounds]\n");
    return 2;
  }
  const std::filesystem::path worker = argv[1];
  const std::filesystem::path model = argv[2];
  const std::string seconds = argc > 3 ? argv[3] : "10";
  const std::string fps = argc > 4 ? argv[4] : "10";
  const int rounds = lq::bench::rounds_of(argc > 5 ? std::atoi(argv[5]) : lq::bench::kMinRounds);
  const std::filesystem::path ffmpeg = "/usr/bin/ffmpeg";
  lq::test::TempDir folder("lq-bench-cutout-");
  const auto clip = folder.path() / "clip.mp4";
  const auto made =
      lq::os::run_program(ffmpeg,
                          {"-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
                           "testsrc2=size=1280x720:rate=" + fps + ":duration=" + seconds, "-c:v",
                           "libx264", "-pix_fmt", "yuv420p", clip.string()},
                          300s);
  if (!made.succeeded()) {
    std::fprintf(stderr, "could not make the clip: %s\n", made.err.c_str());
    return 1;
  }

  // The bare loop's frames, decoded before its clock starts.
  const auto decoded =
      lq::os::run_program(ffmpeg,
                          {"-hide_banner", "-loglevel", "error", "-i", clip.string(), "-f",
                           "rawvideo", "-pix_fmt", "rgb24", "pipe:1"},
                          300s);
  const std::size_t frame_bytes = std::size_t{kWidth} * kHeight * 3;
  const std::size_t frames = decoded.out.size() / frame_bytes;
  if (!decoded.succeeded() || frames == 0) {
    std::fprintf(stderr, "could not decode the clip\n");
    return 1;
  }
  const unsigned nets = lq::worker::default_cutout_nets();
  const auto bare_loop = [&] {
    const auto start = Clock::now();
    std::vector<std::jthread> threads;
    for (unsigned k = 0; k < nets; ++k) {
      threads.emplace_back([&, k] {
        cv::dnn::Net net = cv::dnn::readNetFromONNX(model.string());
        for (std::size_t i = k; i < frames; i += nets) {
          const cv::Mat rgb(kHeight, kWidth, CV_8UC3,
                            const_cast<char*>(decoded.out.data() + i * frame_bytes));
          net.setInput(cv::dnn::blobFromImage(rgb, 1.0 / 255.0, cv::Size(1024, 1024),
                                              cv::Scalar(127.5, 127.5, 127.5), false, false));
          net.forward("output");
        }
      });
    }
    threads.clear();  // joins them
    return seconds_since(start);
  };
  const auto job_run = [&] {
    const auto start = Clock::now();
    const auto job = lq::os::run_program(
        worker,
        {"cutout", "--model", model.string(), "--ffmpeg", ffmpeg.string(), "--input", clip.string(),
         "--output", (folder.path() / "cutout.part.webm").string(), "--width",
         std::to_string(kWidth), "--height", std::to_string(kHeight), "--fps", fps + "/1",
         "--duration", seconds},
        24h);
    const double took = seconds_since(start);
    if (!job.succeeded()) throw std::runtime_error("the job failed: " + job.out);
    return took;
  };
  std::vector<double> job_times;
  std::vector<double> bare_times;
  try {
    lq::bench::alternate(
        rounds, [&](int) { job_times.push_back(job_run()); },
        [&](int) { bare_times.push_back(bare_loop()); });
  } catch (const std::runtime_error& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
  const double whole = lq::bench::median(job_times);
  const double bare = lq::bench::median(bare_times);
  const double ratio = whole / bare;
  std::printf("cutout job, %zu frames of 720p with %u networks, medians of %d alternating rounds\n",
              frames, nets, rounds);
  std::printf("  whole job: %.3f frames/s (%.2f s a frame)\n", frames / whole, whole / frames);
  std::printf("  bare dnn forward loop: %.3f frames/s (%.2f s a frame)\n", frames / bare,
              bare / frames);
  std::printf("  ratio %.3f\n", ratio);
  // A few frames only show that both roads run; the network's first-run setup then dominates.
  if (frames < 20) return 0;
  return lq::bench::judge(ratio <= 1.2, "the whole job at most 1.2x the bare forward loop");
}
