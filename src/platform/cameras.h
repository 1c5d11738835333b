// The system's cameras: V4L2 video-capture nodes (/dev/video*), each with every frame size and
// interval its formats offer, opened one at a time for streaming into BGRA pictures. The camera's
// id is its device path, its name the driver's card name.
//
// Tests have no camera device: when LQ_TEST_CAMERA is set in the environment, which only tests do,
// the list holds one test camera instead, whose pictures an ffmpeg testsrc2 child makes (the ffmpeg
// named by that variable's value, or "ffmpeg" on the search path when the value is "1"). Its
// 160 x 120 mode delivers only unusable samples.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/jpeg_codec.h"
#include "result.h"

namespace lq::platform {

inline constexpr std::string_view kTestCameraVariable = "LQ_TEST_CAMERA";

// The sentences of a camera that fails, as the pages show them: it did not open, its mode would not
// start, or it stopped delivering. Defined here, where the failures arise, so that the capture
// above reports them without a copy of its own.
inline constexpr std::string_view kCameraCouldNotBeOpened = "The camera could not be opened.";
inline constexpr std::string_view kCameraFormatNotSupported =
    "This camera's picture format is not supported.";
inline constexpr std::string_view kCameraStoppedSendingPictures =
    "The camera stopped sending pictures.";

// The class of a mode's pixel format, in the order of preference for capture.
enum class CameraPixelFormat : std::uint8_t { kNv12, kYuy2, kOther, kMjpg };

struct CameraMode {
  std::uint32_t index = 0;  // position in the device's list of modes
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t fps = 0;  // the whole frame rate, rounded up
  CameraPixelFormat format = CameraPixelFormat::kOther;
  std::uint32_t fourcc = 0;
  // The exact interval, seconds = numerator / denominator.
  std::uint32_t interval_numerator = 1;
  std::uint32_t interval_denominator = 0;
};

struct CameraDeviceInfo {
  std::string id;
  std::string name;  // empty when the device names itself not at all
  std::vector<CameraMode> modes;
};

// Every camera that could be opened and described, in device order; devices that fail are left
// out. An empty list is no failure.
std::vector<CameraDeviceInfo> list_camera_devices();

// One result of a read: a picture, nothing within the wait, or a sample that could not be used.
struct CameraRead {
  enum class Kind : std::uint8_t { kPicture, kNothing, kUnusable };
  Kind kind = Kind::kNothing;
  BgraImage picture;
};

class OpenCamera {
 public:
  virtual ~OpenCamera() = default;
  // The modes of the open device, in its order.
  virtual const std::vector<CameraMode>& modes() const = 0;
  // Sets the mode and starts streaming; the reason when the device refuses.
  virtual Result<void> start(const CameraMode& mode) = 0;
  // Waits at most `wait` for the next picture; a failure when the device stopped or failed.
  virtual Result<CameraRead> read(std::chrono::milliseconds wait) = 0;
};

// Opens the camera at `id`, or, when that fails, the first listed camera named `name`.
// kCameraCouldNotBeOpened when neither opens.
Result<std::unique_ptr<OpenCamera>> open_camera(const std::string& id, const std::string& name);

}  // namespace lq::platform
