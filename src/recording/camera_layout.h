// The camera layout record of a screen-and-camera take: where the camera card sat on the recorded
// display, its shape, corner radius and mirroring, written beside the camera file as
// "<camera file without extension>.layout.json" once the take has finished well. The editor reads
// it to place the camera clip over the screen clip.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

namespace lq::recording {

enum class OverlayShape : std::uint8_t { kRectangle = 0, kSquare = 1, kCircle = 2 };

// The geometry the camera overlay publishes, all in one screen coordinate space.
struct CardLayout {
  double display_x = 0;
  double display_y = 0;
  double display_width = 0;
  double display_height = 0;
  double card_x = 0;
  double card_y = 0;
  double card_width = 0;
  double card_height = 0;
  double corner_radius = 0;
  OverlayShape shape = OverlayShape::kRectangle;
  bool mirror = false;
};

// The overlay's last published geometry; empty until it has been shown and again once it closes.
// Written by the overlay on the main thread, read when a take ends on its own thread.
struct CardLayoutSlot {
  std::mutex lock;
  std::optional<CardLayout> layout;

  void store(std::optional<CardLayout> value) {
    const std::lock_guard guard(lock);
    layout = value;
  }
  std::optional<CardLayout> read() {
    const std::lock_guard guard(lock);
    return layout;
  }
};

struct CameraLayout {
  std::string camera_file_path;
  std::uint32_t version = 1;
  std::uint32_t display_width = 0;
  std::uint32_t display_height = 0;
  double card_x = 0;
  double card_y = 0;
  double card_width = 0;
  double card_height = 0;
  OverlayShape shape = OverlayShape::kRectangle;
  double corner_radius = 0;
  bool mirror = false;
};

// None without a camera file, without a published layout, or for a display without area.
std::optional<CameraLayout> snapshot_camera_layout(const std::optional<std::string>& camera_file,
                                                   CardLayoutSlot& published);

// "D:\Takes\Take 3 Camera.mp4" gives "D:\Takes\Take 3 Camera.layout.json".
std::string camera_layout_path(const std::string& camera_file);
// The record's text: two-space indentation, no line feed at its end.
std::string camera_layout_text(const CameraLayout& layout);

// Writes the record beside the camera file: first under a ".part" name, then renamed over the
// record, so a reader never meets half a record. The failure's text when it cannot.
std::optional<std::string> write_camera_layout_file(const CameraLayout& layout);

}  // namespace lq::recording
