#include "recording/camera_layout.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "platform/atomic_write.h"

namespace lq::recording {
namespace {

constexpr double kSixDecimals = 1'000'000.0;

double round_six(double value) {
  return std::round(value * kSixDecimals) / kSixDecimals;
}

std::uint32_t whole_pixels(double value) {
  const double rounded = std::round(value);
  if (!(rounded > 0)) return 0;
  if (rounded >= static_cast<double>(std::numeric_limits<std::uint32_t>::max())) {
    return std::numeric_limits<std::uint32_t>::max();
  }
  return static_cast<std::uint32_t>(rounded);
}

// The shortest text that reads back to the same value; a whole number keeps a fraction.
std::string real_text(double value) {
  if (!std::isfinite(value)) return "null";
  char buffer[64];
  const auto written = std::to_chars(buffer, buffer + sizeof buffer, value);
  std::string text(buffer, written.ptr);
  if (text.find_first_of(".eE") == std::string::npos) text += ".0";
  return text;
}

const char* shape_name(OverlayShape shape) {
  switch (shape) {
    case OverlayShape::kSquare:
      return "square";
    case OverlayShape::kCircle:
      return "circle";
    case OverlayShape::kRectangle:
      break;
  }
  return "rectangle";
}

}  // namespace

std::optional<CameraLayout> snapshot_camera_layout(const std::optional<std::string>& camera_file,
                                                   CardLayoutSlot& published) {
  if (!camera_file) return std::nullopt;
  const std::optional<CardLayout> overlay = published.read();
  if (!overlay || !(overlay->display_width > 0) || !(overlay->display_height > 0)) {
    return std::nullopt;
  }
  return CameraLayout{
      .camera_file_path = *camera_file,
      .version = 1,
      .display_width = whole_pixels(overlay->display_width),
      .display_height = whole_pixels(overlay->display_height),
      .card_x = round_six((overlay->card_x - overlay->display_x) / overlay->display_width),
      .card_y = round_six((overlay->card_y - overlay->display_y) / overlay->display_height),
      .card_width = round_six(overlay->card_width / overlay->display_width),
      .card_height = round_six(overlay->card_height / overlay->display_height),
      .shape = overlay->shape,
      .corner_radius = overlay->corner_radius,
      .mirror = overlay->mirror};
}

std::string camera_layout_path(const std::string& camera_file) {
  const auto cut = camera_file.find_last_of("/\\");
  const std::size_t name_start = cut == std::string::npos ? 0 : cut + 1;
  const std::string_view name = std::string_view(camera_file).substr(name_start);
  const auto dot = name.rfind('.');
  if (name == ".." || dot == std::string_view::npos || dot == 0)
    return camera_file + ".layout.json";
  return camera_file.substr(0, name_start + dot) + ".layout.json";
}

std::string camera_layout_text(const CameraLayout& layout) {
  std::string text = "{\n  \"version\": " + std::to_string(layout.version) + ",";
  text += "\n  \"display\": {\n    \"width\": " + std::to_string(layout.display_width) + ",";
  text += "\n    \"height\": " + std::to_string(layout.display_height) + "\n  },";
  text += "\n  \"card\": {\n    \"x\": " + real_text(layout.card_x) + ",";
  text += "\n    \"y\": " + real_text(layout.card_y) + ",";
  text += "\n    \"width\": " + real_text(layout.card_width) + ",";
  text += "\n    \"height\": " + real_text(layout.card_height) + "\n  },";
  text += "\n  \"shape\": \"" + std::string(shape_name(layout.shape)) + "\",";
  text += "\n  \"cornerRadius\": " + real_text(layout.corner_radius) + ",";
  text += "\n  \"mirror\": " + std::string(layout.mirror ? "true" : "false") + "\n}";
  return text;
}

std::optional<std::string> write_camera_layout_file(const CameraLayout& layout) {
  try {
    write_file_atomically(camera_layout_path(layout.camera_file_path), camera_layout_text(layout),
                          TemporaryFile::part_suffix);
  } catch (const std::exception& error) {
    return std::string(error.what());
  }
  return std::nullopt;
}

}  // namespace lq::recording
