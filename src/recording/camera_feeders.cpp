#include "recording/camera_feeders.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "camera/camera_image_codec.h"
#include "recording/loopback_inputs.h"

namespace lq::recording {
namespace {

constexpr auto kCameraSendTimeout = std::chrono::milliseconds(500);
constexpr auto kLongestPictureWait = std::chrono::milliseconds(100);
constexpr std::string_view kCameraStoppedSendingFrames = "The camera stopped sending frames.";
constexpr std::string_view kCameraChangedFormat =
    "The camera changed picture format during recording.";

bool matches(const camera::CameraPicture& picture, std::uint32_t width, std::uint32_t height) {
  return picture.width == width && picture.height == height &&
         picture.pixels.size() == static_cast<std::uint64_t>(width) * height * 4;
}

std::string_view bytes_of(const camera::CameraPicture& picture) {
  return {reinterpret_cast<const char*>(picture.pixels.data()), picture.pixels.size()};
}

// The reason the stream ended, or none when it was stopped.
std::optional<std::string> feed_pictures(const CameraFeederJob& job,
                                         platform::LoopbackConnection& connection) {
  if (static_cast<std::uint64_t>(job.width) * job.height >= (std::uint64_t{1} << 62)) {
    return "Invalid camera frame size.";
  }
  const std::uint32_t rate = std::max<std::uint32_t>(job.rate, 1);
  camera::SharedPicture last =
      job.camera->wait_for_camera_picture(job.session_id, nullptr, kLongestPictureWait);
  if (!last) return std::string(kCameraStoppedSendingFrames);
  if (!matches(*last, job.width, job.height)) return std::string(kCameraChangedFormat);
  const Clock::time_point start = Clock::now();
  {
    const std::lock_guard guard(job.start_slot->lock);
    job.start_slot->value = start;
  }
  if (auto written = connection.write_all(bytes_of(*last)); !written) return written.error();
  std::uint64_t written = 1;
  for (;;) {
    if (job.stop->load()) return std::nullopt;
    const auto due =
        start + std::chrono::duration_cast<Clock::duration>(
                    std::chrono::duration<double>(static_cast<double>(written + 1) / rate));
    const auto until_due = std::max(Clock::duration::zero(), due - Clock::now());
    const auto timeout =
        std::min(std::chrono::ceil<std::chrono::milliseconds>(until_due), kLongestPictureWait);
    camera::SharedPicture next = job.camera->wait_for_camera_picture(job.session_id, last, timeout);
    if (!next) return std::string(kCameraStoppedSendingFrames);
    const bool fresh = next != last;
    if (fresh && !matches(*next, job.width, job.height)) return std::string(kCameraChangedFormat);
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    const double behind = elapsed * rate - static_cast<double>(written);
    if (!(fresh && behind < -1.0)) {
      const double repeats = behind < 1.0 ? 0.0 : std::min(std::floor(behind), 4294967295.0);
      for (std::uint64_t i = 0; i < static_cast<std::uint64_t>(repeats); ++i) {
        if (auto sent = connection.write_all(bytes_of(*last)); !sent) return sent.error();
        ++written;
      }
      if (fresh) {
        if (auto sent = connection.write_all(bytes_of(*next)); !sent) return sent.error();
        ++written;
      }
    }
    last = std::move(next);
  }
}

}  // namespace

void run_camera_recording_feeder(CameraFeederJob job) {
  const auto connection =
      accept_loopback_client(job.listener, *job.stop, job.encoder_pid, job.warn);
  if (!connection) return;
  job.sockets->add(connection);
  connection->set_send_timeout(kCameraSendTimeout);
  const auto ended = feed_pictures(job, *connection);
  if (ended && !job.stop->load() && job.warn) {
    job.warn("[recorder] native camera input ended: " + *ended);
  }
  // Closing the connection ends the encoder's camera input.
  connection->shut_down();
}

std::optional<std::string> cut_preview_pictures(std::string& pending) {
  std::optional<std::string> latest;
  for (;;) {
    const std::size_t begin = pending.find("\xFF\xD8", 0, 2);
    if (pending.size() < 2 || begin == std::string::npos) break;
    const std::size_t end = pending.find("\xFF\xD9", begin + 2, 2);
    if (end == std::string::npos) {
      pending.erase(0, begin);
      return latest;
    }
    latest = pending.substr(begin, end + 2 - begin);
    pending.erase(0, end + 2);
    if (pending.empty()) return latest;
  }
  // A lone FF may be the first half of a start marker split across two reads.
  if (!pending.empty() && static_cast<unsigned char>(pending.back()) == 0xFF) {
    pending = "\xFF";
  } else {
    pending.clear();
  }
  return latest;
}

void run_recording_preview_feeder(PreviewFeederJob job) {
  const auto connection =
      accept_loopback_client(job.listener, *job.stop, job.encoder_pid, job.warn);
  if (connection) {
    job.sockets->add(connection);
    std::vector<char> buffer(kPreviewReadBytes);
    std::string pending;
    pending.reserve(kPreviewReadBytes);
    bool logged = false;
    for (;;) {
      const auto got = connection->read_some(buffer.data(), buffer.size());
      if (!got || got.value() == 0) break;
      pending.append(buffer.data(), got.value());
      if (pending.size() > kPreviewPendingBytes) {
        pending.erase(0, pending.size() - kPreviewPendingBytes);
      }
      auto picture = cut_preview_pictures(pending);
      if (!picture) continue;
      if (auto decoded = camera::decode_camera_jpeg(*picture)) {
        job.pictures->publish_camera_picture(std::move(decoded).value());
      } else if (!std::exchange(logged, true) && job.warn) {
        job.warn("[camera overlay] could not show the recording's camera picture: " +
                 decoded.error());
      }
      job.subscribers->send_frame(*picture);
    }
    connection->shut_down();
  }
  job.pictures->clear_camera_picture();
}

}  // namespace lq::recording
