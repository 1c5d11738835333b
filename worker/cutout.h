// The worker's "cutout" job: the foreground matte of every frame of a clip from the converted
// segmentation model on OpenCV's dnn, written as a VP9 WebM whose alpha is the matte. ffmpeg
// decodes and encodes; the worker feeds it frames through pipes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <variant>

namespace cv {
class Mat;
}

namespace lq::worker {

struct CutoutRequest {
  std::filesystem::path model;
  std::filesystem::path ffmpeg;
  std::filesystem::path input;
  std::filesystem::path output;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t fps_num = 0;
  std::uint32_t fps_den = 0;
  double duration = 0;
  // Frames in flight at once, each on its own copy of the network; 0 picks from the cores.
  unsigned nets = 0;
};

// The request from the command line after "cutout", or the sentence why it cannot be read.
std::variant<CutoutRequest, std::string> parse_cutout_arguments(int argc, char** argv, int first);

// One loaded copy of the segmentation network.
class Matte {
 public:
  // The network, or the sentence for a model that is missing or does not load.
  static std::variant<Matte, std::string> load(const std::filesystem::path& model);
  Matte(Matte&&) noexcept;
  Matte& operator=(Matte&&) noexcept;
  ~Matte();
  // The alpha (8-bit, one channel, the frame's size) of an RGB frame (8-bit, three channels).
  cv::Mat alpha_of(const cv::Mat& rgb);

 private:
  struct Net;
  explicit Matte(std::unique_ptr<Net> net);
  std::unique_ptr<Net> net_;
};

// How many frames to keep in flight when the request leaves it open.
unsigned default_cutout_nets();

// Runs the job, reporting the share done; empty on success, else the sentence for the user. The
// output appears under its name only when complete.
std::string run_cutout(const CutoutRequest& request, const std::function<void(double)>& progress);

}  // namespace lq::worker
