// Camera capture: at most one camera runs at a time, in a capture session that a page starts with
// a request (camera id and name, size, rate) and ends with another request or none. The session's
// thread opens the camera, reads its pictures into the latest camera picture and, while pages
// subscribed to frames, sends them a JPEG at most about 30 times a second. Sessions are numbered
// from 1; their state reaches the pages as "starting", "live", "off" or "unavailable" with one of
// the platform layer's camera failure sentences.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "camera/camera_picture.h"

namespace lq::camera {

inline constexpr std::string_view kCameraCaptureStatusEvent = "camera-capture-status";

struct CaptureRequest {
  std::string id;
  std::string name;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t fps = 0;
  bool operator==(const CaptureRequest&) const = default;
};

// The camera list's entries, as the pages get them: one per camera that opened and offered a
// mode, its recommended mode, the first one the default.
nlohmann::json list_cameras();

// The pages that receive camera frames. A send answers false once its page is gone; that entry is
// dropped, so a page closed without unsubscribing costs nothing further.
class FrameSubscribers {
 public:
  using Send = std::function<bool(std::string_view jpeg)>;
  void add(std::uint32_t id, Send send);
  void remove(std::uint32_t id);
  bool empty() const;
  // The JPEG to every subscriber in order.
  void send_frame(std::string_view jpeg);

 private:
  mutable std::mutex lock_;
  std::vector<std::pair<std::uint32_t, Send>> entries_;
};

using StatusCallback =
    std::function<void(std::string_view status, std::optional<std::string_view> message)>;

// One running capture. Dropping it stops its thread and waits for it.
class CameraCaptureSession {
 public:
  CameraCaptureSession(CaptureRequest request, std::shared_ptr<LatestCameraPicture> pictures,
                       std::shared_ptr<FrameSubscribers> subscribers, StatusCallback status);
  ~CameraCaptureSession();
  CameraCaptureSession(const CameraCaptureSession&) = delete;
  CameraCaptureSession& operator=(const CameraCaptureSession&) = delete;

  const CaptureRequest& request() const { return request_; }
  bool failed() const { return failed_->load(); }
  bool stopping() const { return stop_->load(); }

 private:
  CaptureRequest request_;
  std::shared_ptr<std::atomic<bool>> stop_ = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<std::atomic<bool>> failed_ = std::make_shared<std::atomic<bool>>(false);
  std::thread thread_;
};

// The application's camera: the session slot, the session counter, the lock that serialises
// changes, the frame subscribers and the latest picture.
class CameraCapture {
 public:
  using EmitStatus = std::function<void(const nlohmann::json& status)>;
  explicit CameraCapture(EmitStatus emit_status);
  ~CameraCapture();

  // "set_camera_capture": the id of the session now serving the request, 0 for none. Blocks
  // while an old session stops.
  std::uint64_t set_camera_capture(const std::optional<CaptureRequest>& request);

  // The running session's id when it serves exactly `request`, has not failed and is not
  // stopping, and the latest picture has the request's size.
  std::optional<std::uint64_t> ready_session_for(const CaptureRequest& request) const;
  // Whether session `id` still runs and has not failed.
  bool session_active(std::uint64_t id) const;
  // The id of the session in the slot, if any.
  std::optional<std::uint64_t> current_session_id() const;
  // Stops session `id` once a change under way is done; a session that replaced it meanwhile
  // is left running. Blocks while the session stops.
  void end_camera_session(std::uint64_t id);
  // The camera recording feeder's wait: none once the session is gone or failed or the picture
  // slot is empty; without a picture in hand the picture now held; otherwise a newer picture, or
  // the same one when `timeout` passed.
  SharedPicture wait_for_camera_picture(std::uint64_t session, const SharedPicture& in_hand,
                                        std::chrono::milliseconds timeout) const;

  const std::shared_ptr<LatestCameraPicture>& pictures() const { return pictures_; }
  const std::shared_ptr<FrameSubscribers>& subscribers() const { return subscribers_; }

 private:
  struct Slot {
    std::uint64_t id = 0;
    std::unique_ptr<CameraCaptureSession> session;
  };

  EmitStatus emit_status_;
  std::shared_ptr<LatestCameraPicture> pictures_ = std::make_shared<LatestCameraPicture>();
  std::shared_ptr<FrameSubscribers> subscribers_ = std::make_shared<FrameSubscribers>();
  std::atomic<std::uint64_t> counter_{0};
  std::mutex camera_lock_;
  mutable std::mutex slot_lock_;
  Slot slot_;
};

}  // namespace lq::camera
