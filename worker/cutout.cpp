#include "cutout.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <exception>
#include <opencv2/core.hpp>
#include <opencv2/dnn.hpp>
#include <opencv2/imgproc.hpp>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "os/process.h"

namespace lq::worker {
namespace {

namespace fs = std::filesystem;

// The network's input and output are fixed at this square size.
constexpr int kSide = 1024;
constexpr const char* kMissingModel = "Download the background removal model first";
constexpr const char* kDamagedModel =
    "The background removal model could not be loaded. Download it again.";

bool parse_count(std::string_view text, std::uint32_t& value) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

// Reads exactly `size` bytes; false at the end of the stream before them.
bool read_full(int fd, unsigned char* data, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::read(fd, data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

std::string rate_text(const CutoutRequest& request) {
  return std::to_string(request.fps_num) + "/" + std::to_string(request.fps_den);
}

std::vector<std::string> decoder_arguments(const CutoutRequest& request) {
  const std::string filter = "fps=" + rate_text(request) +
                             ",scale=" + std::to_string(request.width) + ":" +
                             std::to_string(request.height) + ":flags=bicubic,format=rgb24";
  char duration[64];
  const auto written = std::to_chars(duration, duration + sizeof duration, request.duration,
                                     std::chars_format::fixed);
  return {"-hide_banner", "-nostdin",
          "-loglevel",    "error",
          "-i",           request.input.string(),
          "-t",           std::string(duration, written.ptr),
          "-an",          "-sn",
          "-vf",          filter,
          "-f",           "rawvideo",
          "-pix_fmt",     "rgb24",
          "pipe:1"};
}

std::vector<std::string> encoder_arguments(const CutoutRequest& request, const fs::path& file) {
  // VP9 is the codec that carries an alpha plane in WebM; realtime speed keeps the encoder far
  // ahead of the matte, which is the slow part.
  return {"-hide_banner",
          "-loglevel",
          "error",
          "-y",
          "-f",
          "rawvideo",
          "-pix_fmt",
          "rgba",
          "-s",
          std::to_string(request.width) + "x" + std::to_string(request.height),
          "-framerate",
          rate_text(request),
          "-i",
          "pipe:0",
          "-c:v",
          "libvpx-vp9",
          "-pix_fmt",
          "yuva420p",
          "-b:v",
          "0",
          "-crf",
          "30",
          "-deadline",
          "realtime",
          "-cpu-used",
          "8",
          "-row-mt",
          "1",
          "-auto-alt-ref",
          "0",
          "-f",
          "webm",
          file.string()};
}

// A started ffmpeg that is ended and reaped however the job leaves.
struct Ffmpeg {
  os::PipedChild child;
  ~Ffmpeg() {
    if (child.pid <= 0) return;
    os::kill_process(child.pid);
    os::reap_child(child.pid);
  }
  // Closes its input and waits for it: whether it finished its work.
  bool finish() {
    child.input = FileDescriptor(-1);
    const auto exit = os::wait_for_child_exit(child.pid);
    os::reap_child(child.pid);
    child.pid = -1;
    return exit.exited && exit.exit_code == 0;
  }
};

}  // namespace

std::variant<CutoutRequest, std::string> parse_cutout_arguments(int argc, char** argv, int first) {
  CutoutRequest request;
  std::string fps;
  std::string duration;
  std::string nets;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  for (int i = first; i + 1 < argc; i += 2) {
    const std::string_view flag = argv[i];
    const char* value = argv[i + 1];
    if (flag == "--model") request.model = value;
    if (flag == "--ffmpeg") request.ffmpeg = value;
    if (flag == "--input") request.input = value;
    if (flag == "--output") request.output = value;
    if (flag == "--width" && !parse_count(value, width)) width = 0;
    if (flag == "--height" && !parse_count(value, height)) height = 0;
    if (flag == "--fps") fps = value;
    if (flag == "--duration") duration = value;
    if (flag == "--nets") nets = value;
  }
  if (request.model.empty() || request.ffmpeg.empty() || request.input.empty() ||
      request.output.empty()) {
    return std::string("Background removal was started without its files.");
  }
  request.width = width;
  request.height = height;
  const auto slash = fps.find('/');
  if (slash == std::string::npos ||
      !parse_count(std::string_view(fps).substr(0, slash), request.fps_num) ||
      !parse_count(std::string_view(fps).substr(slash + 1), request.fps_den) ||
      request.fps_num == 0 || request.fps_den == 0) {
    return std::string("Background removal needs a frame rate");
  }
  if (width < 4 || height < 4 || width > 4096 || height > 4096 || width % 4 || height % 4) {
    return std::string(
        "Background removal needs a frame size between 4 and 4096 pixels, in multiples of 4");
  }
  const auto [end, error] =
      std::from_chars(duration.data(), duration.data() + duration.size(), request.duration);
  if (error != std::errc() || end != duration.data() + duration.size() ||
      !std::isfinite(request.duration) || !(request.duration > 0)) {
    return std::string("Background removal needs a duration");
  }
  std::uint32_t count = 0;
  if (!nets.empty() && parse_count(nets, count)) request.nets = count;
  return request;
}

struct Matte::Net {
  cv::dnn::Net net;
};

Matte::Matte(std::unique_ptr<Net> net) : net_(std::move(net)) {}
Matte::Matte(Matte&&) noexcept = default;
Matte& Matte::operator=(Matte&&) noexcept = default;
Matte::~Matte() = default;

std::variant<Matte, std::string> Matte::load(const fs::path& model) {
  std::error_code error;
  if (!fs::is_regular_file(model, error)) return std::string(kMissingModel);
  auto net = std::make_unique<Net>();
  try {
    net->net = cv::dnn::readNetFromONNX(model.string());
  } catch (const cv::Exception&) {
    return std::string(kDamagedModel);
  }
  const auto outputs = net->net.getUnconnectedOutLayersNames();
  if (net->net.empty() || std::find(outputs.begin(), outputs.end(), "output") == outputs.end()) {
    return std::string(kDamagedModel);
  }
  return Matte(std::move(net));
}

cv::Mat Matte::alpha_of(const cv::Mat& rgb) {
  // The model takes RGB in 0..1 centred on 0.5, and gives the foreground's share in 0..1.
  const cv::Mat blob = cv::dnn::blobFromImage(rgb, 1.0 / 255.0, cv::Size(kSide, kSide),
                                              cv::Scalar(127.5, 127.5, 127.5), false, false);
  net_->net.setInput(blob);
  cv::Mat out = net_->net.forward("output");
  const cv::Mat square(kSide, kSide, CV_32F, out.ptr<float>());
  cv::Mat sized;
  cv::resize(square, sized, rgb.size(), 0, 0, cv::INTER_LINEAR);
  cv::Mat alpha;
  sized.convertTo(alpha, CV_8U, 255.0);
  return alpha;
}

unsigned default_cutout_nets() {
  // OpenCV's own threads leave cores idle between layers, which a second frame in flight can use.
  // Each copy of the network holds about 0.9 GB while it runs; on a busy 15-core machine eight
  // 720p frames took 37 s with one or two copies and 41 s with three, so no more than two.
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  return cores >= 8 ? 2 : 1;
}

std::string run_cutout(const CutoutRequest& request, const std::function<void(double)>& progress) {
  if (request.ffmpeg.empty() || !os::is_executable(request.ffmpeg)) {
    return "Background removal needs ffmpeg, which was not found.";
  }
  const unsigned count = request.nets == 0 ? default_cutout_nets() : request.nets;
  std::vector<Matte> nets;
  for (unsigned i = 0; i < count; ++i) {
    auto loaded = Matte::load(request.model);
    if (auto* failure = std::get_if<std::string>(&loaded)) return *failure;
    nets.push_back(std::move(std::get<Matte>(loaded)));
  }

  // The encoder writes into a file without a name in the output's folder, which takes the output's
  // name only when complete: a job ended midway, even by a kill, leaves nothing behind.
  std::error_code error;
  FileDescriptor unnamed(
      ::open(request.output.parent_path().c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0644));
  if (unnamed.get() < 0)
    return "The cutout could not be written: " + std::generic_category().message(errno);
  const fs::path writing = "/proc/self/fd/" + std::to_string(unnamed.get());

  Ffmpeg decoder{os::start_piped_program(request.ffmpeg, decoder_arguments(request))};
  if (decoder.child.start_error != 0) return "ffmpeg could not start to read the clip.";
  decoder.child.input = FileDescriptor(-1);
  // ffmpeg reopens the unnamed file through the worker's descriptor, so it can seek to finish it.
  const fs::path reopened =
      "/proc/" + std::to_string(::getpid()) + "/fd/" + std::to_string(unnamed.get());
  Ffmpeg encoder{os::start_piped_program(request.ffmpeg, encoder_arguments(request, reopened))};
  if (encoder.child.start_error != 0) return "ffmpeg could not start to write the cutout.";

  const int width = static_cast<int>(request.width);
  const int height = static_cast<int>(request.height);
  const double expected =
      std::max(1.0, std::round(request.duration * request.fps_num / request.fps_den));
  // Two batches of frames take turns: while the networks matte one, this thread hands the one
  // before to the encoder and reads the next from the decoder.
  struct Batch {
    std::vector<cv::Mat> frames;
    std::vector<cv::Mat> rgba;
    std::vector<std::string> failures;
    std::size_t size = 0;
  };
  const auto read_batch = [&](Batch& batch) {
    batch.frames.resize(count);
    batch.rgba.resize(count);
    batch.failures.assign(count, {});
    for (batch.size = 0; batch.size < count; ++batch.size) {
      cv::Mat& frame = batch.frames[batch.size];
      frame.create(height, width, CV_8UC3);
      if (!read_full(decoder.child.output.get(), frame.data, frame.total() * frame.elemSize())) {
        break;
      }
    }
  };
  std::size_t done = 0;
  const auto write_batch = [&](const Batch& batch) -> std::string {
    for (std::size_t i = 0; i < batch.size; ++i) {
      if (!batch.failures[i].empty()) {
        return "Background removal failed on a frame: " + batch.failures[i];
      }
      const std::string_view bytes(reinterpret_cast<const char*>(batch.rgba[i].data),
                                   batch.rgba[i].total() * batch.rgba[i].elemSize());
      if (os::write_to_pipe(encoder.child.input.get(), bytes) != 0) {
        return "ffmpeg stopped while writing the cutout.";
      }
      ++done;
      progress(std::min(1.0, static_cast<double>(done) / expected));
    }
    return {};
  };
  Batch current;
  Batch other;
  read_batch(current);
  while (current.size > 0) {
    std::string failure;
    {
      std::vector<std::jthread> running;
      for (std::size_t i = 0; i < current.size; ++i) {
        running.emplace_back([&, i] {
          try {
            const cv::Mat alpha = nets[i].alpha_of(current.frames[i]);
            std::vector<cv::Mat> channels;
            cv::split(current.frames[i], channels);
            channels.push_back(alpha);
            cv::merge(channels, current.rgba[i]);
          } catch (const cv::Exception& thrown) {
            current.failures[i] = thrown.what();
          }
        });
      }
      failure = write_batch(other);
      if (failure.empty()) read_batch(other);
    }
    if (!failure.empty()) return failure;
    // The matted batch is written next; the frames just read are matted next.
    std::swap(current, other);
  }
  if (const auto failure = write_batch(other); !failure.empty()) return failure;
  const bool decoded = decoder.finish();
  const bool encoded = encoder.finish();
  if (!decoded || done == 0) return "The clip's picture could not be read.";
  if (!encoded) return "ffmpeg could not write the cutout.";
  // A finished cutout of the same name is replaced, as a rename would.
  fs::remove(request.output, error);
  if (::linkat(AT_FDCWD, writing.c_str(), AT_FDCWD, request.output.c_str(), AT_SYMLINK_FOLLOW) !=
      0) {
    return "The cutout could not be saved: " + std::generic_category().message(errno);
  }
  return {};
}

}  // namespace lq::worker
