// How the application's windows put their pages on screen.
//
// The page engine draws its pages in software wherever the only OpenGL is a software rasteriser (a
// machine without a graphics card, a virtual or remote display): it refuses such OpenGL for its own
// drawing. The windows would still pass every finished frame through that OpenGL on its way to the
// screen, which costs about as much processor time as the page's drawing itself. There the windows
// compose in software instead; with a graphics card they keep OpenGL, which the page engine uses.
//
// choose_window_compositing() decides once, after the application object exists and before the
// first window or page profile is made. A choice given in QT_QUICK_BACKEND is left as it is, and so
// is OpenGL where the page engine's flags (QTWEBENGINE_CHROMIUM_FLAGS) set its GPU block list aside.
#pragma once

#include <string>
#include <string_view>

namespace lq::shell {

// True for the renderer names (OpenGL's GL_RENDERER) of the software rasterisers: llvmpipe,
// softpipe, lavapipe, swrast ("Software Rasterizer") and SwiftShader. An empty name (no OpenGL)
// counts as software too.
bool is_software_renderer(std::string_view renderer);

// Makes the windows compose in software when OpenGL here is a software rasteriser or none works.
// Answers the OpenGL renderer's name ("" when none could be made current) and whether software was
// chosen, for the log.
struct CompositingChoice {
  std::string renderer;
  bool software = false;
};
CompositingChoice choose_window_compositing();

}  // namespace lq::shell
