#include "camera/camera_capture.h"

#include <algorithm>

#include "camera/camera_image_codec.h"
#include "camera/camera_modes.h"
#include "platform/cameras.h"

namespace lq::camera {
namespace {

using Clock = std::chrono::steady_clock;
using platform::CameraRead;
using platform::kCameraCouldNotBeOpened;
using platform::kCameraFormatNotSupported;
using platform::kCameraStoppedSendingPictures;

constexpr int kOpenAttempts = 8;
constexpr auto kOpenRetryWait = std::chrono::milliseconds(250);
constexpr auto kPassRetryWait = std::chrono::milliseconds(500);
constexpr auto kStopLook = std::chrono::milliseconds(20);
constexpr auto kReadWait = std::chrono::milliseconds(100);
constexpr int kPasses = 3;
constexpr int kUnusableLimit = 90;
constexpr auto kJpegSpacing = std::chrono::milliseconds(33);

// Sleeps `total`, looking at the stop flag every 20 ms; false when it was set.
bool wait_unless_stopped(const std::atomic<bool>& stop, std::chrono::milliseconds total) {
  const auto until = Clock::now() + total;
  while (Clock::now() < until) {
    if (stop.load()) return false;
    std::this_thread::sleep_for(std::min<Clock::duration>(kStopLook, until - Clock::now()));
  }
  return !stop.load();
}

struct CaptureJob {
  CaptureRequest request;
  std::shared_ptr<std::atomic<bool>> stop;
  std::shared_ptr<std::atomic<bool>> failed;
  std::shared_ptr<LatestCameraPicture> pictures;
  std::shared_ptr<FrameSubscribers> subscribers;
  StatusCallback status;
};

// How one pass ended: stopped (the capture ends well), failed at once, or failed while reading
// (another pass may help when no picture came).
struct PassEnd {
  enum class Kind : std::uint8_t { kStopped, kFatal, kReading } kind = Kind::kStopped;
  std::string sentence;
  bool delivered = false;
};

PassEnd run_pass(const CaptureJob& job) {
  const auto fatal = [](std::string_view sentence) {
    return PassEnd{.kind = PassEnd::Kind::kFatal, .sentence = std::string(sentence)};
  };
  std::unique_ptr<platform::OpenCamera> device;
  for (int attempt = 0; attempt < kOpenAttempts && !device; ++attempt) {
    if (attempt > 0 && !wait_unless_stopped(*job.stop, kOpenRetryWait)) return {};
    if (job.stop->load()) return {};
    if (auto opened = platform::open_camera(job.request.id, job.request.name)) {
      device = std::move(opened).value();
    }
  }
  if (!device) return fatal(kCameraCouldNotBeOpened);
  const auto mode =
      choose_capture_mode(device->modes(), job.request.width, job.request.height, job.request.fps);
  if (!mode || !device->start(*mode)) return fatal(kCameraFormatNotSupported);

  PassEnd end;
  int unusable = 0;
  std::optional<Clock::time_point> last_jpeg;
  for (;;) {
    if (job.stop->load()) break;
    auto read = device->read(kReadWait);
    if (!read) {
      if (!job.stop->load()) {
        end.kind = PassEnd::Kind::kReading;
        end.sentence = std::string(kCameraStoppedSendingPictures);
      }
      break;
    }
    auto& result = read.value();
    if (result.kind == CameraRead::Kind::kNothing) continue;
    if (result.kind == CameraRead::Kind::kUnusable) {
      if (++unusable >= kUnusableLimit) {
        if (!job.stop->load()) {
          end.kind = PassEnd::Kind::kReading;
          end.sentence = std::string(kCameraStoppedSendingPictures);
        }
        break;
      }
      continue;
    }
    unusable = 0;
    if (!end.delivered) {
      end.delivered = true;
      job.status("live", std::nullopt);
    }
    job.pictures->publish_camera_picture(std::move(result.picture));
    const SharedPicture picture = job.pictures->read();
    if (!picture || job.subscribers->empty()) continue;
    const auto now = Clock::now();
    if (last_jpeg && (now < *last_jpeg || now - *last_jpeg < kJpegSpacing)) continue;
    last_jpeg = now;
    if (auto jpeg = encode_camera_jpeg(*picture)) job.subscribers->send_frame(jpeg.value());
  }
  job.pictures->clear_camera_picture();
  return end;
}

void camera_capture_thread(const CaptureJob& job) {
  std::optional<std::string> failure;
  for (int pass = 1; pass <= kPasses; ++pass) {
    const PassEnd end = run_pass(job);
    if (end.kind == PassEnd::Kind::kStopped) break;
    const bool retry = end.kind == PassEnd::Kind::kReading && !end.delivered && pass < kPasses;
    if (!retry) {
      failure = end.sentence;
      break;
    }
    if (!wait_unless_stopped(*job.stop, kPassRetryWait)) break;
  }
  if (!failure) {
    job.status("off", std::nullopt);
    return;
  }
  job.failed->store(true);
  job.status("unavailable", *failure);
}

}  // namespace

nlohmann::json list_cameras() {
  nlohmann::json entries = nlohmann::json::array();
  for (const auto& device : platform::list_camera_devices()) {
    const auto mode = recommended_mode(device.modes);
    if (device.id.empty() || !mode) continue;
    nlohmann::json entry = nlohmann::json::object();
    entry["id"] = device.id;
    entry["name"] = device.name.empty() ? "Camera" : device.name;
    if (device.name.empty()) entry["fallbackName"] = {{"kind", "camera"}};
    entry["isDefault"] = entries.empty();
    entry["width"] = mode->width;
    entry["height"] = mode->height;
    entry["fps"] = mode->fps;
    entries.push_back(std::move(entry));
  }
  return entries;
}

void FrameSubscribers::add(std::uint32_t id, Send send) {
  const std::lock_guard guard(lock_);
  entries_.emplace_back(id, std::move(send));
}

void FrameSubscribers::remove(std::uint32_t id) {
  const std::lock_guard guard(lock_);
  std::erase_if(entries_, [id](const auto& entry) { return entry.first == id; });
}

bool FrameSubscribers::empty() const {
  const std::lock_guard guard(lock_);
  return entries_.empty();
}

void FrameSubscribers::send_frame(std::string_view jpeg) {
  const std::lock_guard guard(lock_);
  std::erase_if(entries_, [jpeg](const auto& entry) { return !entry.second(jpeg); });
}

CameraCaptureSession::CameraCaptureSession(CaptureRequest request,
                                           std::shared_ptr<LatestCameraPicture> pictures,
                                           std::shared_ptr<FrameSubscribers> subscribers,
                                           StatusCallback status)
    : request_(std::move(request)) {
  status("starting", std::nullopt);
  thread_ = std::thread(camera_capture_thread, CaptureJob{.request = request_,
                                                          .stop = stop_,
                                                          .failed = failed_,
                                                          .pictures = std::move(pictures),
                                                          .subscribers = std::move(subscribers),
                                                          .status = std::move(status)});
}

CameraCaptureSession::~CameraCaptureSession() {
  // Reads wait at most 100 ms, so the thread sees the flag soon after.
  stop_->store(true);
  if (thread_.joinable()) thread_.join();
}

CameraCapture::CameraCapture(EmitStatus emit_status) : emit_status_(std::move(emit_status)) {}

CameraCapture::~CameraCapture() {
  const std::lock_guard guard(camera_lock_);
  std::unique_ptr<CameraCaptureSession> session;
  {
    const std::lock_guard slot(slot_lock_);
    session = std::move(slot_.session);
  }
}

std::uint64_t CameraCapture::set_camera_capture(const std::optional<CaptureRequest>& request) {
  const std::lock_guard guard(camera_lock_);
  Slot taken;
  {
    const std::lock_guard slot(slot_lock_);
    taken = std::exchange(slot_, Slot{});
  }
  if (request && taken.session && taken.session->request() == *request &&
      !taken.session->failed()) {
    const std::lock_guard slot(slot_lock_);
    slot_ = std::move(taken);
    return slot_.id;
  }
  // The old session is stopped completely, so its "off" comes before the new "starting".
  taken.session.reset();
  if (!request) return 0;
  const std::uint64_t id = ++counter_;
  auto report = [emit = emit_status_, id](std::string_view status,
                                          std::optional<std::string_view> message) {
    nlohmann::json payload{{"session", id}, {"status", status}};
    if (message) payload["message"] = *message;
    if (emit) emit(payload);
  };
  auto session =
      std::make_unique<CameraCaptureSession>(*request, pictures_, subscribers_, std::move(report));
  const std::lock_guard slot(slot_lock_);
  slot_ = Slot{id, std::move(session)};
  return id;
}

std::optional<std::uint64_t> CameraCapture::ready_session_for(const CaptureRequest& request) const {
  const std::lock_guard slot(slot_lock_);
  if (!slot_.session || !(slot_.session->request() == request) || slot_.session->failed() ||
      slot_.session->stopping()) {
    return std::nullopt;
  }
  const SharedPicture picture = pictures_->read();
  if (!picture || picture->width != request.width || picture->height != request.height) {
    return std::nullopt;
  }
  return slot_.id;
}

bool CameraCapture::session_active(std::uint64_t id) const {
  const std::lock_guard slot(slot_lock_);
  return slot_.session && slot_.id == id && !slot_.session->failed();
}

std::optional<std::uint64_t> CameraCapture::current_session_id() const {
  const std::lock_guard slot(slot_lock_);
  if (!slot_.session) return std::nullopt;
  return slot_.id;
}

void CameraCapture::end_camera_session(std::uint64_t id) {
  const std::lock_guard guard(camera_lock_);
  std::unique_ptr<CameraCaptureSession> session;
  {
    const std::lock_guard slot(slot_lock_);
    if (slot_.session && slot_.id == id) session = std::exchange(slot_, Slot{}).session;
  }
  // Dropped here, outside the slot's lock: its thread stops and is waited for.
  session.reset();
}

SharedPicture CameraCapture::wait_for_camera_picture(std::uint64_t session,
                                                     const SharedPicture& in_hand,
                                                     std::chrono::milliseconds timeout) const {
  if (!session_active(session)) return nullptr;
  if (!in_hand) return pictures_->read();
  const auto until = Clock::now() + timeout;
  for (;;) {
    const std::uint32_t seen = pictures_->picture_generation();
    const SharedPicture now = pictures_->read();
    if (!now || now != in_hand) return now;
    const auto left = until - Clock::now();
    if (left <= Clock::duration::zero()) return now;
    // Rounded up, so the wait never ends just short of the deadline and spins.
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(left);
    pictures_->wait_for_change(seen, wait);
  }
}

}  // namespace lq::camera
