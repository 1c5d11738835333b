// What the recorder pages ask before a take: which displays there are, as the entries of
// "list_displays", and whether the application may capture, answered for a build without a
// package identity (every build here): no per-application consent applies, so the microphone and
// the camera are "unmanaged" and border-free screen capture is "allowed".
#pragma once

#include <nlohmann/json.hpp>
#include <vector>

#include "platform/displays.h"

namespace lq::recording {

using Json = nlohmann::json;

// One entry: vendorId, hmonitor (the handle as decimal text, so that a 64-bit XID survives the
// page's numbers), adapter, output, rotation, name "Display <n>", fallbackName {kind "display",
// number n}, width, height, refreshHz, x, y, primary, and x11 (":N.S", the capture input).
Json display_entry(const platform::DisplayInfo& display);
Json display_list(const std::vector<platform::DisplayInfo>& displays);

// {microphone, camera}: "unmanaged" for each capability asked, null for one that was not.
Json recording_access(bool microphone, bool camera);

// The answer of "screen_border_access".
inline constexpr const char* kBorderAccessAllowed = "allowed";

}  // namespace lq::recording
