#include "shell/compositing.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <algorithm>
#include <array>

#include "text/ascii.h"

namespace lq::shell {
namespace {

// The OpenGL renderer a window's context would get, or "" when none can be made current.
std::string opengl_renderer() {
  QOpenGLContext context;
  if (!context.create()) return {};
  QOffscreenSurface surface;
  surface.setFormat(context.format());
  surface.create();
  if (!surface.isValid() || !context.makeCurrent(&surface)) return {};
  const auto* name = reinterpret_cast<const char*>(context.functions()->glGetString(GL_RENDERER));
  std::string renderer = name ? name : "";
  context.doneCurrent();
  return renderer;
}

}  // namespace

bool is_software_renderer(std::string_view renderer) {
  if (renderer.empty()) return true;
  static constexpr std::array<std::string_view, 6> kSoftware = {
      "llvmpipe", "softpipe", "lavapipe", "swrast", "software rasterizer", "swiftshader"};
  const std::string name = ascii_lower(renderer);
  return std::any_of(kSoftware.begin(), kSoftware.end(), [&name](std::string_view software) {
    return name.find(software) != std::string::npos;
  });
}

CompositingChoice choose_window_compositing() {
  if (qEnvironmentVariableIsSet("QT_QUICK_BACKEND")) return {};
  // Told to draw with OpenGL even where it is on its block list, the page engine hands the windows
  // OpenGL frames, which they compose best through OpenGL.
  if (qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS")
          .contains(QStringLiteral("--ignore-gpu-blocklist"))) {
    return {};
  }
  CompositingChoice choice{.renderer = opengl_renderer()};
  choice.software = is_software_renderer(choice.renderer);
  if (choice.software) QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
  return choice;
}

}  // namespace lq::shell
