#include "platform/cameras.h"

#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/select.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>

#include "file_io.h"
#include "os/process.h"

namespace lq::platform {
namespace {

constexpr std::uint32_t kBufferCount = 4;

// The formats whose pictures this layer turns into BGRA; modes of any other format are not listed.
bool convertible(std::uint32_t format) {
  switch (format) {
    case V4L2_PIX_FMT_NV12:
    case V4L2_PIX_FMT_YUYV:
    case V4L2_PIX_FMT_MJPEG:
    case V4L2_PIX_FMT_JPEG:
    case V4L2_PIX_FMT_BGR24:
    case V4L2_PIX_FMT_RGB24:
    case V4L2_PIX_FMT_BGR32:
    case V4L2_PIX_FMT_XBGR32:
    case V4L2_PIX_FMT_ABGR32:
      return true;
    default:
      return false;
  }
}

// Bytes of one pixel in the first plane, for a driver that gives no line length.
std::uint32_t packed_pixel_bytes(std::uint32_t format) {
  switch (format) {
    case V4L2_PIX_FMT_NV12:
      return 1;
    case V4L2_PIX_FMT_YUYV:
      return 2;
    case V4L2_PIX_FMT_BGR24:
    case V4L2_PIX_FMT_RGB24:
      return 3;
    default:
      return 4;
  }
}

CameraPixelFormat format_class(std::uint32_t format) {
  switch (format) {
    case V4L2_PIX_FMT_NV12:
      return CameraPixelFormat::kNv12;
    case V4L2_PIX_FMT_YUYV:
      return CameraPixelFormat::kYuy2;
    case V4L2_PIX_FMT_MJPEG:
    case V4L2_PIX_FMT_JPEG:
      return CameraPixelFormat::kMjpg;
    default:
      return CameraPixelFormat::kOther;
  }
}

int xioctl(int fd, unsigned long request, void* argument) {
  int result = 0;
  do {
    result = ioctl(fd, request, argument);
  } while (result < 0 && errno == EINTR);
  return result;
}

std::uint8_t clamp_byte(int value) {
  return static_cast<std::uint8_t>(std::clamp(value, 0, 255));
}

// One pixel from limited-range BT.601 luma and chroma.
void yuv_to_bgra(int y, int u, int v, std::uint8_t* out) {
  const int c = 298 * (y - 16);
  const int d = u - 128;
  const int e = v - 128;
  out[0] = clamp_byte((c + 516 * d + 128) >> 8);
  out[1] = clamp_byte((c - 100 * d - 208 * e + 128) >> 8);
  out[2] = clamp_byte((c + 409 * e + 128) >> 8);
  out[3] = 255;
}

// The picture in one captured buffer; none when the buffer is too short for its format.
std::optional<BgraImage> convert_buffer(std::uint32_t format, std::uint32_t width,
                                        std::uint32_t height, std::uint32_t stride,
                                        const std::uint8_t* data, std::size_t size) {
  if (format == V4L2_PIX_FMT_MJPEG || format == V4L2_PIX_FMT_JPEG) {
    auto decoded = decode_jpeg_bgra(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!decoded || decoded.value().width != width || decoded.value().height != height) {
      return std::nullopt;
    }
    return std::move(decoded).value();
  }
  BgraImage image;
  image.width = width;
  image.height = height;
  image.pixels.resize(static_cast<std::size_t>(width) * height * 4);
  const std::size_t rows = format == V4L2_PIX_FMT_NV12 ? height + (height + 1) / 2 : height;
  if (stride == 0 || size < static_cast<std::size_t>(stride) * rows) return std::nullopt;
  for (std::uint32_t y = 0; y < height; ++y) {
    const std::uint8_t* row = data + static_cast<std::size_t>(y) * stride;
    std::uint8_t* out = image.pixels.data() + static_cast<std::size_t>(y) * width * 4;
    for (std::uint32_t x = 0; x < width; ++x, out += 4) {
      switch (format) {
        case V4L2_PIX_FMT_YUYV: {
          const std::uint8_t* pair = row + (x / 2) * 4;
          yuv_to_bgra(pair[(x % 2) * 2], pair[1], pair[3], out);
          break;
        }
        case V4L2_PIX_FMT_NV12: {
          const std::uint8_t* chroma =
              data + static_cast<std::size_t>(height + y / 2) * stride + (x / 2) * 2;
          yuv_to_bgra(row[x], chroma[0], chroma[1], out);
          break;
        }
        case V4L2_PIX_FMT_BGR24:
          out[0] = row[x * 3], out[1] = row[x * 3 + 1], out[2] = row[x * 3 + 2], out[3] = 255;
          break;
        case V4L2_PIX_FMT_RGB24:
          out[0] = row[x * 3 + 2], out[1] = row[x * 3 + 1], out[2] = row[x * 3], out[3] = 255;
          break;
        default:  // the 32-bit formats in blue, green, red, alpha byte order
          std::memcpy(out, row + x * 4, 3);
          out[3] = 255;
      }
    }
  }
  return image;
}

void add_intervals(int fd, std::uint32_t format, std::uint32_t width, std::uint32_t height,
                   std::vector<CameraMode>& modes) {
  const auto add = [&](const v4l2_fract& interval) {
    if (interval.numerator == 0 || interval.denominator == 0) return;
    const std::uint32_t fps = (interval.denominator + interval.numerator - 1) / interval.numerator;
    modes.push_back({.index = static_cast<std::uint32_t>(modes.size()),
                     .width = width,
                     .height = height,
                     .fps = fps,
                     .format = format_class(format),
                     .fourcc = format,
                     .interval_numerator = interval.numerator,
                     .interval_denominator = interval.denominator});
  };
  v4l2_frmivalenum interval{};
  interval.pixel_format = format;
  interval.width = width;
  interval.height = height;
  for (interval.index = 0; xioctl(fd, VIDIOC_ENUM_FRAMEINTERVALS, &interval) == 0;
       ++interval.index) {
    if (interval.type == V4L2_FRMIVAL_TYPE_DISCRETE) {
      add(interval.discrete);
    } else {
      // A range: its fastest and its slowest rate.
      add(interval.stepwise.min);
      add(interval.stepwise.max);
      break;
    }
  }
}

std::vector<CameraMode> device_modes(int fd) {
  std::vector<CameraMode> modes;
  v4l2_fmtdesc format{};
  format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  for (format.index = 0; xioctl(fd, VIDIOC_ENUM_FMT, &format) == 0; ++format.index) {
    if (!convertible(format.pixelformat)) continue;
    v4l2_frmsizeenum size{};
    size.pixel_format = format.pixelformat;
    for (size.index = 0; xioctl(fd, VIDIOC_ENUM_FRAMESIZES, &size) == 0; ++size.index) {
      if (size.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
        add_intervals(fd, format.pixelformat, size.discrete.width, size.discrete.height, modes);
      } else {
        add_intervals(fd, format.pixelformat, size.stepwise.max_width, size.stepwise.max_height,
                      modes);
        break;
      }
    }
  }
  modes.erase(std::remove_if(modes.begin(), modes.end(),
                             [](const CameraMode& mode) {
                               return mode.width == 0 || mode.height == 0 || mode.fps == 0;
                             }),
              modes.end());
  for (std::size_t i = 0; i < modes.size(); ++i) modes[i].index = static_cast<std::uint32_t>(i);
  return modes;
}

// An open video-capture node and its name; none when it is no capture device.
std::optional<std::pair<FileDescriptor, std::string>> open_capture_node(const std::string& path) {
  FileDescriptor fd(::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
  if (!fd.is_open()) return std::nullopt;
  v4l2_capability capability{};
  if (xioctl(fd.get(), VIDIOC_QUERYCAP, &capability) != 0) return std::nullopt;
  const std::uint32_t caps = (capability.capabilities & V4L2_CAP_DEVICE_CAPS) != 0
                                 ? capability.device_caps
                                 : capability.capabilities;
  if ((caps & V4L2_CAP_VIDEO_CAPTURE) == 0 || (caps & V4L2_CAP_STREAMING) == 0) {
    return std::nullopt;
  }
  const auto* card = reinterpret_cast<const char*>(capability.card);
  return std::pair{std::move(fd), std::string(card, strnlen(card, sizeof capability.card))};
}

std::vector<std::string> video_nodes() {
  std::vector<std::pair<long, std::string>> nodes;
  std::error_code error;
  for (std::filesystem::directory_iterator it("/dev", error), end; !error && it != end;
       it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (name.rfind("video", 0) != 0 || name.size() == 5) continue;
    char* rest = nullptr;
    const long number = std::strtol(name.c_str() + 5, &rest, 10);
    if (*rest != '\0') continue;
    nodes.emplace_back(number, it->path().string());
  }
  std::sort(nodes.begin(), nodes.end());
  std::vector<std::string> paths;
  for (auto& node : nodes) paths.push_back(std::move(node.second));
  return paths;
}

class V4l2Camera final : public OpenCamera {
 public:
  V4l2Camera(FileDescriptor fd) : fd_(std::move(fd)), modes_(device_modes(fd_.get())) {}
  ~V4l2Camera() override {
    if (streaming_) {
      v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
      xioctl(fd_.get(), VIDIOC_STREAMOFF, &type);
    }
    for (const auto& buffer : buffers_) munmap(buffer.start, buffer.length);
  }

  const std::vector<CameraMode>& modes() const override { return modes_; }

  Result<void> start(const CameraMode& mode) override {
    v4l2_format format{};
    format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    format.fmt.pix.width = mode.width;
    format.fmt.pix.height = mode.height;
    format.fmt.pix.pixelformat = mode.fourcc;
    format.fmt.pix.field = V4L2_FIELD_NONE;
    if (xioctl(fd_.get(), VIDIOC_S_FMT, &format) != 0 || format.fmt.pix.width != mode.width ||
        format.fmt.pix.height != mode.height || format.fmt.pix.pixelformat != mode.fourcc) {
      return Failure{std::string(kCameraFormatNotSupported)};
    }
    fourcc_ = mode.fourcc;
    width_ = mode.width;
    height_ = mode.height;
    stride_ = format.fmt.pix.bytesperline;
    if (stride_ == 0) stride_ = mode.width * packed_pixel_bytes(mode.fourcc);
    v4l2_streamparm parameters{};
    parameters.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    parameters.parm.capture.timeperframe = {mode.interval_numerator, mode.interval_denominator};
    xioctl(fd_.get(), VIDIOC_S_PARM, &parameters);  // a camera that keeps its rate still works

    v4l2_requestbuffers request{};
    request.count = kBufferCount;
    request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    request.memory = V4L2_MEMORY_MMAP;
    if (xioctl(fd_.get(), VIDIOC_REQBUFS, &request) != 0 || request.count == 0) {
      return Failure{std::string(kCameraFormatNotSupported)};
    }
    for (std::uint32_t i = 0; i < request.count; ++i) {
      v4l2_buffer buffer{};
      buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
      buffer.memory = V4L2_MEMORY_MMAP;
      buffer.index = i;
      if (xioctl(fd_.get(), VIDIOC_QUERYBUF, &buffer) != 0) {
        return Failure{std::string(kCameraFormatNotSupported)};
      }
      void* start = mmap(nullptr, buffer.length, PROT_READ | PROT_WRITE, MAP_SHARED, fd_.get(),
                         buffer.m.offset);
      if (start == MAP_FAILED) return Failure{std::string(kCameraFormatNotSupported)};
      buffers_.push_back({start, buffer.length});
      if (xioctl(fd_.get(), VIDIOC_QBUF, &buffer) != 0) {
        return Failure{std::string(kCameraFormatNotSupported)};
      }
    }
    v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (xioctl(fd_.get(), VIDIOC_STREAMON, &type) != 0) {
      return Failure{std::string(kCameraFormatNotSupported)};
    }
    streaming_ = true;
    return {};
  }

  Result<CameraRead> read(std::chrono::milliseconds wait) override {
    fd_set ready;
    FD_ZERO(&ready);
    FD_SET(fd_.get(), &ready);
    timeval timeout{.tv_sec = static_cast<time_t>(wait.count() / 1000),
                    .tv_usec = static_cast<suseconds_t>((wait.count() % 1000) * 1000)};
    const int selected = select(fd_.get() + 1, &ready, nullptr, nullptr, &timeout);
    if (selected < 0 && errno != EINTR) return Failure{std::string(kCameraStoppedSendingPictures)};
    if (selected <= 0) return CameraRead{};
    v4l2_buffer buffer{};
    buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    buffer.memory = V4L2_MEMORY_MMAP;
    if (xioctl(fd_.get(), VIDIOC_DQBUF, &buffer) != 0) {
      if (errno == EAGAIN) return CameraRead{};
      return Failure{std::string(kCameraStoppedSendingPictures)};
    }
    CameraRead result{.kind = CameraRead::Kind::kUnusable, .picture = {}};
    if (buffer.index < buffers_.size() && (buffer.flags & V4L2_BUF_FLAG_ERROR) == 0) {
      const auto* data = static_cast<const std::uint8_t*>(buffers_[buffer.index].start);
      const std::size_t used =
          std::min<std::size_t>(buffer.bytesused, buffers_[buffer.index].length);
      if (auto picture = convert_buffer(fourcc_, width_, height_, stride_, data, used)) {
        result = {.kind = CameraRead::Kind::kPicture, .picture = std::move(*picture)};
      }
    }
    if (xioctl(fd_.get(), VIDIOC_QBUF, &buffer) != 0)
      return Failure{std::string(kCameraStoppedSendingPictures)};
    return result;
  }

 private:
  struct Mapped {
    void* start;
    std::size_t length;
  };
  FileDescriptor fd_;
  std::vector<CameraMode> modes_;
  std::vector<Mapped> buffers_;
  bool streaming_ = false;
  std::uint32_t fourcc_ = 0, width_ = 0, height_ = 0, stride_ = 0;
};

// ---- The test camera ---------------------------------------------------------------------------

constexpr std::string_view kTestCameraId = "testsrc2";
constexpr std::string_view kTestCameraName = "Lumenquill Test Camera";
// The test camera's mode whose every sample is unusable, as a camera's whose buffers are too small.
constexpr std::uint32_t kBrokenTestWidth = 160;
constexpr std::uint32_t kBrokenTestHeight = 120;

std::optional<std::string> test_camera_program() {
  const char* value = std::getenv(std::string(kTestCameraVariable).c_str());
  if (value == nullptr || *value == '\0') return std::nullopt;
  if (std::string_view(value) != "1") return std::string(value);
  // The ffmpeg on the search path: the child is started without a search of its own.
  const char* path = std::getenv("PATH");
  std::string_view folders = path != nullptr ? path : "/usr/bin";
  while (!folders.empty()) {
    const auto end = std::min(folders.find(':'), folders.size());
    const std::filesystem::path candidate =
        std::filesystem::path(folders.substr(0, end)) / "ffmpeg";
    if (end > 0 && os::is_executable(candidate)) return candidate.string();
    folders.remove_prefix(std::min(end + 1, folders.size()));
  }
  return std::string("/usr/bin/ffmpeg");
}

CameraMode test_mode(std::uint32_t index, std::uint32_t width, std::uint32_t height,
                     std::uint32_t fps, std::uint32_t format) {
  return {.index = index,
          .width = width,
          .height = height,
          .fps = fps,
          .format = format_class(format),
          .fourcc = format,
          .interval_numerator = 1,
          .interval_denominator = fps};
}

std::vector<CameraMode> test_camera_modes() {
  return {test_mode(0, 640, 480, 30, V4L2_PIX_FMT_YUYV),
          test_mode(1, 1280, 720, 30, V4L2_PIX_FMT_MJPEG),
          test_mode(2, 1280, 720, 30, V4L2_PIX_FMT_YUYV),
          test_mode(3, 1920, 1080, 60, V4L2_PIX_FMT_MJPEG),
          test_mode(4, 1920, 1080, 15, V4L2_PIX_FMT_YUYV),
          test_mode(5, 640, 360, 60, V4L2_PIX_FMT_YUYV),
          test_mode(6, kBrokenTestWidth, kBrokenTestHeight, 30, V4L2_PIX_FMT_YUYV)};
}

// Pictures of the test pattern at the mode's size and rate, paced by ffmpeg in real time.
class TestCamera final : public OpenCamera {
 public:
  explicit TestCamera(std::string program) : program_(std::move(program)) {}
  ~TestCamera() override {
    if (pid_ > 0) {
      os::kill_process_group(pid_);
      os::reap_child(pid_);
    }
  }

  const std::vector<CameraMode>& modes() const override { return modes_; }

  Result<void> start(const CameraMode& mode) override {
    const std::string source = "testsrc2=size=" + std::to_string(mode.width) + "x" +
                               std::to_string(mode.height) + ":rate=" + std::to_string(mode.fps);
    auto child = os::start_job_program(
        program_, {"-hide_banner", "-loglevel", "error", "-re", "-f", "lavfi", "-i", source, "-f",
                   "rawvideo", "-pix_fmt", "bgra", "pipe:1"});
    if (child.start_error != 0) return Failure{std::string(kCameraCouldNotBeOpened)};
    pid_ = child.pid;
    output_ = std::move(child.output);
    width_ = mode.width;
    height_ = mode.height;
    frame_bytes_ = static_cast<std::size_t>(mode.width) * mode.height * 4;
    pending_.reserve(frame_bytes_);
    return {};
  }

  Result<CameraRead> read(std::chrono::milliseconds wait) override {
    const auto until = std::chrono::steady_clock::now() + wait;
    while (pending_.size() < frame_bytes_) {
      const auto left = std::chrono::duration_cast<std::chrono::microseconds>(
          until - std::chrono::steady_clock::now());
      if (left.count() <= 0) return CameraRead{};
      fd_set ready;
      FD_ZERO(&ready);
      FD_SET(output_.get(), &ready);
      timeval timeout{.tv_sec = static_cast<time_t>(left.count() / 1000000),
                      .tv_usec = static_cast<suseconds_t>(left.count() % 1000000)};
      const int selected = select(output_.get() + 1, &ready, nullptr, nullptr, &timeout);
      if (selected < 0 && errno != EINTR)
        return Failure{std::string(kCameraStoppedSendingPictures)};
      if (selected <= 0) continue;
      const std::size_t old = pending_.size();
      pending_.resize(frame_bytes_);
      const ssize_t got = ::read(output_.get(), pending_.data() + old, frame_bytes_ - old);
      pending_.resize(old + (got > 0 ? static_cast<std::size_t>(got) : 0));
      if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN)) {
        return Failure{std::string(kCameraStoppedSendingPictures)};
      }
    }
    if (width_ == kBrokenTestWidth && height_ == kBrokenTestHeight) {
      pending_.clear();
      return CameraRead{.kind = CameraRead::Kind::kUnusable, .picture = {}};
    }
    CameraRead result{.kind = CameraRead::Kind::kPicture, .picture = {}};
    result.picture.width = width_;
    result.picture.height = height_;
    result.picture.pixels.swap(pending_);
    pending_.clear();
    pending_.reserve(frame_bytes_);
    return result;
  }

 private:
  std::string program_;
  std::vector<CameraMode> modes_ = test_camera_modes();
  std::int64_t pid_ = -1;
  FileDescriptor output_{-1};
  std::uint32_t width_ = 0, height_ = 0;
  std::size_t frame_bytes_ = 0;
  std::vector<std::uint8_t> pending_;
};

}  // namespace

std::vector<CameraDeviceInfo> list_camera_devices() {
  if (test_camera_program()) {
    return {{std::string(kTestCameraId), std::string(kTestCameraName), test_camera_modes()}};
  }
  std::vector<CameraDeviceInfo> devices;
  for (const auto& path : video_nodes()) {
    auto node = open_capture_node(path);
    if (!node) continue;
    auto modes = device_modes(node->first.get());
    if (modes.empty()) continue;
    devices.push_back({path, std::move(node->second), std::move(modes)});
  }
  return devices;
}

Result<std::unique_ptr<OpenCamera>> open_camera(const std::string& id, const std::string& name) {
  if (const auto program = test_camera_program()) {
    if (id != kTestCameraId && name != kTestCameraName)
      return Failure{std::string(kCameraCouldNotBeOpened)};
    return std::unique_ptr<OpenCamera>(std::make_unique<TestCamera>(*program));
  }
  // Only device nodes are opened by id, so a request cannot make the core open any other file.
  if (id.rfind("/dev/video", 0) == 0) {
    if (auto node = open_capture_node(id)) {
      return std::unique_ptr<OpenCamera>(std::make_unique<V4l2Camera>(std::move(node->first)));
    }
  }
  for (const auto& path : video_nodes()) {
    auto node = open_capture_node(path);
    if (node && !name.empty() && node->second == name) {
      return std::unique_ptr<OpenCamera>(std::make_unique<V4l2Camera>(std::move(node->first)));
    }
  }
  return Failure{std::string(kCameraCouldNotBeOpened)};
}

}  // namespace lq::platform
