// The shader renderer's matrix stacks hold, to the float, what OpenGL's own
// stacks hold after the same calls of the view topic and of the renderer.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "engine_session.h"
#include "render/renderer.h"

namespace {

using Matrices = std::array<std::array<float, 16>, 2>;

struct MatrixCase {
  const char* name;
  std::string script;        // run on the engine first
  // May be null when the script is the whole case. As a plain function pointer it takes only
  // lambdas that capture nothing.
  void (*calls)(Renderer&);  // then these, on the renderer itself
};

void PrintTo(const MatrixCase& c, std::ostream* os) { *os << c.name; }

// Runs one case on a fresh engine and returns the top of each stack, projection at index 0 and
// modelview at index 1. Both are read before the engine stops.
Matrices matricesAfter(RendererKind kind, const MatrixCase& c) {
  vorami_chooseRenderer(kind);
  startEngineWithWindow(320, 200);
  runLua(c.script);
  Renderer& renderer = vorami_renderer();
  if (c.calls) c.calls(renderer);
  Matrices matrices{};
  renderer.readMatrix(MatrixStack::Projection, matrices[0].data());
  renderer.readMatrix(MatrixStack::Modelview, matrices[1].data());
  stopEngine();
  return matrices;
}

const MatrixCase kCases[] = {
    {"Ortho", "ortho()", nullptr},
    {"OrthoBox", "ortho(123, 77)", nullptr},
    {"CameraDefaultLens", "camera(1.5, 2.25, 7, 0.1, -0.3, 0, 0, 1, 0)", nullptr},
    {"CameraOwnLens", "perspective(37.5, 1.7, 0.05, 333) camera(-4, 3, -9, 1, 1, 1, 0.2, 1, 0.1)", nullptr},
    {"OrthoOnCamera", "camera(0, 0, 5, 0, 0, 0, 0, 1, 0) ortho()", nullptr},
    {"Billboard", "camera(3, 1, 4, 0, 0, 0, 0, 1, 0) billboard()", nullptr},
    {"ScaleAndMoveAfterALoad", "",
     [](Renderer& r) {
       // Column by column, as OpenGL stores matrices: the last four numbers are the translation.
       const float loaded[16] = {0.5f, 0.1f, 0, 0, -0.1f, 0.5f, 0, 0, 0, 0, 1.25f, 0, 3, -2, 0.5f, 1};
       r.loadMatrix(MatrixStack::Modelview, loaded);
       // Each call multiplies on the right, so the move is scaled first: z goes by 3 * -11 = -33,
       // times the loaded 1.25, and the translation's z turns from 0.5 into -40.75.
       r.multiplyScale(MatrixStack::Modelview, 1.5f, -0.75f, 3);
       r.multiplyTranslate(MatrixStack::Modelview, 0.3f, 7, -11);
       r.pushMatrix(MatrixStack::Modelview);
       // Must leave no trace, since the pop brings back the matrix saved just before.
       r.multiplyTranslate(MatrixStack::Modelview, 100, 100, 100);
       r.popMatrix(MatrixStack::Modelview);
       r.multiplyPerspective(MatrixStack::Projection, 75, 0.8, 0.3, 40);
       const double eyeCentreUp[9] = {0.1, 0.2, 0.3, 5, 6, -7, 0, 0, 1};
       r.multiplyLookAt(MatrixStack::Projection, eyeCentreUp);
       r.multiplyOrtho(MatrixStack::Projection, -3, 5, -2, 9, 0.5, 60);
     }},
    {"PopsBeyondTheStackAndEmptying", "",
     [](Renderer& r) {
       // OpenGL refuses to pop the last matrix of a stack and keeps it, so the scale after it must
       // still find that matrix.
       r.popMatrix(MatrixStack::Projection);
       r.multiplyScale(MatrixStack::Projection, 2, 2, 2);
       // More pushes than the 32 matrices OpenGL guarantees. A refused push leaves the stack
       // alone, but its move still applies. With a depth of 32 and one matrix at the start, 31
       // pushes succeed, and the three pops end at an x move of 28; a stack without a limit would
       // end at 37.
       for (int i = 0; i < 40; ++i) {
         r.pushMatrix(MatrixStack::Modelview);
         r.multiplyTranslate(MatrixStack::Modelview, 1, 0, 0);
       }
       for (int i = 0; i < 3; ++i) r.popMatrix(MatrixStack::Modelview);
       r.pushMatrix(MatrixStack::Projection);
       r.emptyMatrixStack(MatrixStack::Projection);
       r.multiplyTranslate(MatrixStack::Projection, 0, 1, 0);
     }},
};

class RenderMatrices : public testing::TestWithParam<MatrixCase> {};

TEST_P(RenderMatrices, ShaderStacksHoldWhatOpenGLsHold) {
#ifndef VORAMI_FIXED_RENDERER
  GTEST_SKIP() << "this build has no fixed renderer to compare with";
#endif
  const Matrices fixed = matricesAfter(RendererKind::Fixed, GetParam());
  const Matrices shaders = matricesAfter(RendererKind::Shaders, GetParam());
  // The choice outlasts the engine, so it is set back from Shaders for the tests that run later.
  vorami_chooseRenderer(RendererKind::Fixed);
  // Compared for exact equality, without a tolerance.
  for (int stack = 0; stack < 2; ++stack)
    for (int i = 0; i < 16; ++i)
      EXPECT_EQ(fixed[stack][i], shaders[stack][i]) << (stack == 0 ? "projection" : "modelview") << " [" << i << "]";
}

INSTANTIATE_TEST_SUITE_P(Calls, RenderMatrices, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<MatrixCase>& c) { return std::string(c.param.name); });

}  // namespace
