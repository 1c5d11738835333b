// The two camera streams of a take. The camera recording feeder writes the live camera's pictures
// to the encoder as headerless BGRA at the take's rate by the wall clock: a late camera gets its
// last picture repeated, an early one has pictures dropped. The preview feeder reads the JPEG
// pictures the encoder sends back, publishes the newest of each read as the latest camera picture
// and hands its bytes to the frame subscribers.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "camera/camera_capture.h"
#include "platform/loopback_socket.h"
#include "recording/levels.h"
#include "recording/running_take.h"

namespace lq::recording {

inline constexpr std::size_t kPreviewReadBytes = 65536;
inline constexpr std::size_t kPreviewPendingBytes = 524288;

struct CameraFeederJob {
  std::shared_ptr<const camera::CameraCapture> camera;
  std::function<void(std::string_view)> warn;
  platform::LoopbackListener listener;
  StopFlag stop;
  // Replaced by the moment of the first picture written.
  std::shared_ptr<Guarded<std::optional<Clock::time_point>>> start_slot;
  std::uint64_t session_id = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t rate = 0;  // pictures a second; 0 counts as 1
  std::int64_t encoder_pid = 0;
  std::shared_ptr<FeederSockets> sockets;
};

void run_camera_recording_feeder(CameraFeederJob job);

struct PreviewFeederJob {
  std::shared_ptr<camera::LatestCameraPicture> pictures;
  std::shared_ptr<camera::FrameSubscribers> subscribers;
  std::function<void(std::string_view)> warn;
  platform::LoopbackListener listener;
  StopFlag stop;
  std::int64_t encoder_pid = 0;
  std::shared_ptr<FeederSockets> sockets;
};

void run_recording_preview_feeder(PreviewFeederJob job);

// Cuts the complete JPEG pictures (FF D8 ... FF D9) out of `pending` and returns the newest one.
// Afterwards `pending` holds the start of an unfinished picture, a lone FF that may begin one, or
// nothing.
std::optional<std::string> cut_preview_pictures(std::string& pending);

}  // namespace lq::recording
