#include "camera/camera_picture.h"

namespace lq::camera {

void LatestCameraPicture::changed(SharedPicture picture) {
  {
    const std::lock_guard guard(lock_);
    picture_.swap(picture);
    generation_ += 1;
  }
  // The old picture, if nobody reads it, is freed here, outside the lock.
  picture.reset();
  change_.notify_all();
  const std::lock_guard guard(listener_lock_);
  if (listener_) listener_();
}

void LatestCameraPicture::publish_camera_picture(CameraPicture picture) {
  changed(std::make_shared<const CameraPicture>(std::move(picture)));
}

void LatestCameraPicture::clear_camera_picture() {
  changed(nullptr);
}

SharedPicture LatestCameraPicture::read() const {
  const std::lock_guard guard(lock_);
  return picture_;
}

std::uint32_t LatestCameraPicture::picture_generation() const {
  const std::lock_guard guard(lock_);
  return generation_;
}

SharedPicture LatestCameraPicture::wait_for_change(std::uint32_t seen,
                                                   std::chrono::milliseconds timeout) const {
  std::unique_lock guard(lock_);
  change_.wait_for(guard, timeout, [&] { return generation_ != seen; });
  return picture_;
}

void LatestCameraPicture::set_picture_listener(std::function<void()> listener) {
  const std::lock_guard guard(listener_lock_);
  listener_ = std::move(listener);
}

}  // namespace lq::camera
