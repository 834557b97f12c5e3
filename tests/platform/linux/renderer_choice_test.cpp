// The renderer choice as a table of GL_RENDERER strings: software
// rasterisers as Mesa reports them give SDL's software renderer, GPU
// drivers (also those whose string names LLVM, the shader compiler) and an
// unknown renderer keep SDL's pick; a probe that crashed or hung gives the
// software renderer; SDL_RENDER_DRIVER always keeps SDL's pick.
#include <gtest/gtest.h>

#include <string>

#include "platform/linux/renderer_choice.h"

namespace {

struct ChoiceCase {
  const char* glRenderer;
  bool userDriver;
  RendererPick pick;
  GlProbeOutcome outcome = kGlProbeAnswered;
};

const ChoiceCase kChoiceCases[] = {
    {"llvmpipe (LLVM 15.0.6, 256 bits)", false, kRendererSoftware},
    {"softpipe", false, kRendererSoftware},
    {"Software Rasterizer", false, kRendererSoftware},
    {"SWR (LLVM 12.0.0, 256 bits)", false, kRendererSoftware},
    {"virgl (LLVMPIPE (LLVM 15.0.6, 256 bits))", false, kRendererSoftware},
    {"zink (Vulkan: llvmpipe (LLVM 15.0.6, 256 bits))", false,
     kRendererSoftware},
    {"D3D12 (Microsoft Basic Render Driver)", false, kRendererSoftware},
    {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false, kRendererSdlPick},
    {"AMD Radeon RX 580 Series (polaris10, LLVM 15.0.6, DRM 3.49, 6.1.0)",
     false, kRendererSdlPick},
    {"NVIDIA GeForce GTX 1060 6GB/PCIe/SSE2", false, kRendererSdlPick},
    {"virgl (Mesa Intel(R) UHD Graphics 620 (KBL GT2))", false,
     kRendererSdlPick},
    {"", false, kRendererSdlPick},                  // no OpenGL found
    {"", false, kRendererSdlPick, kGlProbeNotRun},  // not on X11
    {"", false, kRendererSoftware, kGlProbeFailed},
    {"llvmpipe (LLVM 15.0.6, 256 bits)", true, kRendererSdlPick},
    {"", true, kRendererSdlPick},
    {"", true, kRendererSdlPick, kGlProbeFailed},
};

class RendererChoice : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(RendererChoice, PicksByTheGlRendererString) {
  const ChoiceCase& c = GetParam();
  EXPECT_EQ(sdl_pick_renderer(GlProbe{c.outcome, c.glRenderer}, c.userDriver),
            c.pick)
      << '"' << c.glRenderer << "\" user driver " << c.userDriver << " outcome "
      << c.outcome;
}

INSTANTIATE_TEST_SUITE_P(Strings, RendererChoice,
                         ::testing::ValuesIn(kChoiceCases));

}  // namespace
