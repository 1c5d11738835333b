#include "shell/compositing.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace lq::shell {
namespace {

// Renderer names as the drivers give them.
TEST(Compositing, OnlySoftwareRasterisersCountAsSoftware) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
      {"softpipe", true},
      {"Software Rasterizer", true},
      {"Mesa X11 swrast", true},
      {"zink (lavapipe)", true},
      {"Google SwiftShader", true},
      {"", true},
      {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
      {"NVIDIA GeForce RTX 3060/PCIe/SSE2", false},
      {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)", false},
      {"virgl (Intel(R) UHD Graphics 630 (CFL GT2))", false},
      {"Mali-G52", false},
  };
  for (const auto& [renderer, software] : cases) {
    EXPECT_EQ(is_software_renderer(renderer), software) << renderer;
  }
}

}  // namespace
}  // namespace lq::shell
