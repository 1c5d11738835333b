// The displays of the X server the application runs on, for the recorder's display picker and the
// screen take's capture input. Each active RandR output (connected, with a CRTC) is one display; a
// server without RandR, or with no active output, gives one display made of its root window.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lq::platform {

struct DisplayInfo {
  std::uint64_t handle = 0;  // the RandR output's XID, or the root window's
  std::uint32_t vendor_id = 0;
  std::uint32_t adapter = 0;
  std::uint32_t output = 0;  // index among the listed displays
  std::uint32_t rotation = 0;
  std::uint32_t number = 0;  // 1-based position among the active outputs, skipped ones included
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t refresh_hz = 0;  // 0 when the mode does not say
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool primary = false;
  std::string x11;  // ":N.S", the capture input's display and screen
  bool operator==(const DisplayInfo&) const = default;
};

// Never fails: an X server that cannot be reached gives an empty list.
std::vector<DisplayInfo> enumerate_displays();

// ":N.S" for a display name "[host]:N[.S]" and the default screen; empty when the name has no
// display number.
std::string local_display_name(const std::string& display_name, int default_screen);

}  // namespace lq::platform
