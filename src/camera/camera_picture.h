// The latest camera picture: the one store between the picture sources (live capture, a take's
// preview stream) and their readers (the camera recording feeder, a recording's preparation, the
// capture engine). It holds the newest picture, shared by reference and never copied, counts every
// change, wakes every waiter on each change and calls one listener after it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/jpeg_codec.h"

namespace lq::camera {

// BGRA, 4 bytes a pixel, rows top-down, stride width x 4, alpha 255; immutable once published.
using CameraPicture = platform::BgraImage;
using SharedPicture = std::shared_ptr<const CameraPicture>;

class LatestCameraPicture {
 public:
  void publish_camera_picture(CameraPicture picture);
  void clear_camera_picture();
  // The picture now held (none when the slot is empty); the reader keeps it as long as it likes.
  SharedPicture read() const;

  // Counts every publish and clear, wrapping at 2^32.
  std::uint32_t picture_generation() const;
  // The picture held once the count differs from `seen` or `timeout` has passed, whichever comes
  // first; the lock is never held while waiting.
  SharedPicture wait_for_change(std::uint32_t seen, std::chrono::milliseconds timeout) const;

  // Called on the publishing thread after every change; it must only flag and post.
  void set_picture_listener(std::function<void()> listener);

 private:
  void changed(SharedPicture picture);

  mutable std::mutex lock_;
  mutable std::condition_variable change_;
  SharedPicture picture_;
  std::uint32_t generation_ = 0;
  std::mutex listener_lock_;
  std::function<void()> listener_;
};

}  // namespace lq::camera
