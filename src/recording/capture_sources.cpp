#include "recording/capture_sources.h"

#include <string>

namespace lq::recording {

Json display_entry(const platform::DisplayInfo& display) {
  return Json{{"vendorId", display.vendor_id},
              {"hmonitor", std::to_string(display.handle)},
              {"adapter", display.adapter},
              {"output", display.output},
              {"rotation", display.rotation},
              {"name", "Display " + std::to_string(display.number)},
              {"fallbackName", Json{{"kind", "display"}, {"number", display.number}}},
              {"width", display.width},
              {"height", display.height},
              {"refreshHz", display.refresh_hz},
              {"x", display.x},
              {"y", display.y},
              {"primary", display.primary},
              {"x11", display.x11}};
}

Json display_list(const std::vector<platform::DisplayInfo>& displays) {
  Json list = Json::array();
  for (const auto& display : displays) list.push_back(display_entry(display));
  return list;
}

Json recording_access(bool microphone, bool camera) {
  const auto state = [](bool asked) { return asked ? Json("unmanaged") : Json(nullptr); };
  return Json{{"microphone", state(microphone)}, {"camera", state(camera)}};
}

}  // namespace lq::recording
