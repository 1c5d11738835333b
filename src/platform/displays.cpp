#include "platform/displays.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <regex>

#include "platform/system_facts.h"

namespace lq::platform {
namespace {

struct DisplayCloser {
  void operator()(::Display* display) const { XCloseDisplay(display); }
};
struct ResourcesFree {
  void operator()(XRRScreenResources* resources) const { XRRFreeScreenResources(resources); }
};
struct OutputFree {
  void operator()(XRROutputInfo* info) const { XRRFreeOutputInfo(info); }
};
struct CrtcFree {
  void operator()(XRRCrtcInfo* info) const { XRRFreeCrtcInfo(info); }
};

std::uint32_t refresh_of(const XRRScreenResources& resources, RRMode mode) {
  for (int i = 0; i < resources.nmode; ++i) {
    const XRRModeInfo& info = resources.modes[i];
    if (info.id != mode) continue;
    const double dots = static_cast<double>(info.hTotal) * static_cast<double>(info.vTotal);
    if (info.dotClock == 0 || dots <= 0) return 0;
    return static_cast<std::uint32_t>(std::lround(static_cast<double>(info.dotClock) / dots));
  }
  return 0;
}

// The vendor of the machine's first display controller; 0 when there is none.
std::uint32_t adapter_vendor() {
  const auto adapters = graphics_adapters();
  return adapters.empty() ? 0 : adapters.front().vendor_id;
}

std::vector<DisplayInfo> randr_displays(::Display* server, Window root, const std::string& x11) {
  std::vector<DisplayInfo> displays;
  int event_base = 0;
  int error_base = 0;
  if (!XRRQueryExtension(server, &event_base, &error_base)) return displays;
  const std::unique_ptr<XRRScreenResources, ResourcesFree> resources(
      XRRGetScreenResourcesCurrent(server, root));
  if (!resources) return displays;
  const RROutput primary = XRRGetOutputPrimary(server, root);
  const std::uint32_t vendor = adapter_vendor();
  std::uint32_t number = 0;
  for (int i = 0; i < resources->noutput; ++i) {
    const RROutput id = resources->outputs[i];
    const std::unique_ptr<XRROutputInfo, OutputFree> output(
        XRRGetOutputInfo(server, resources.get(), id));
    if (!output || output->connection != RR_Connected || output->crtc == 0) continue;
    // Every active output takes its number, also one whose CRTC cannot be read.
    ++number;
    const std::unique_ptr<XRRCrtcInfo, CrtcFree> crtc(
        XRRGetCrtcInfo(server, resources.get(), output->crtc));
    if (!crtc || crtc->width == 0 || crtc->height == 0) continue;
    displays.push_back(
        DisplayInfo{.handle = id,
                    .vendor_id = vendor,
                    .adapter = 0,
                    .output = static_cast<std::uint32_t>(displays.size()),
                    // x11grab reads the screen as the server shows it, already turned.
                    .rotation = 0,
                    .number = number,
                    .width = crtc->width,
                    .height = crtc->height,
                    .refresh_hz = refresh_of(*resources, crtc->mode),
                    .x = crtc->x,
                    .y = crtc->y,
                    .primary = id == primary,
                    .x11 = x11});
  }
  // A server that names no primary output (Xvfb, a bare X session) shows its first one as the
  // screen's origin, which is what users of it take for the main display.
  const bool any_primary = std::any_of(displays.begin(), displays.end(),
                                       [](const DisplayInfo& display) { return display.primary; });
  if (!any_primary && !displays.empty()) displays.front().primary = true;
  return displays;
}

}  // namespace

std::string local_display_name(const std::string& display_name, int default_screen) {
  static const std::regex pattern(R"(^[^:]*:([0-9]{1,5})(\.([0-9]{1,3}))?$)");
  std::smatch parts;
  if (!std::regex_match(display_name, parts, pattern)) return {};
  const std::string screen = parts[3].matched ? parts[3].str() : std::to_string(default_screen);
  return ":" + parts[1].str() + "." + screen;
}

std::vector<DisplayInfo> enumerate_displays() {
  const std::unique_ptr<::Display, DisplayCloser> server(XOpenDisplay(nullptr));
  if (!server) return {};
  const int screen = DefaultScreen(server.get());
  const Window root = RootWindow(server.get(), screen);
  const std::string x11 = local_display_name(DisplayString(server.get()), screen);
  auto displays = randr_displays(server.get(), root, x11);
  if (!displays.empty()) return displays;
  const auto width = DisplayWidth(server.get(), screen);
  const auto height = DisplayHeight(server.get(), screen);
  if (width <= 0 || height <= 0) return {};
  return {DisplayInfo{.handle = root,
                      .vendor_id = adapter_vendor(),
                      .number = 1,
                      .width = static_cast<std::uint32_t>(width),
                      .height = static_cast<std::uint32_t>(height),
                      .primary = true,
                      .x11 = x11}};
}

}  // namespace lq::platform
