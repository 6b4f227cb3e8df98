// The window and its OpenGL context under a real display (Xvfb).
#include <GL/gl.h>
#include <SDL.h>
#include <gtest/gtest.h>

#include "engine_session.h"
#include "ground/window_handle.h"
#include "window/window_setup.h"

namespace {

class Window : public testing::Test {
 protected:
  void TearDown() override { stopEngine(); }
};

int glAttribute(SDL_GLattr attribute) {
  int value = -1;
  SDL_GL_GetAttribute(attribute, &value);
  return value;
}

TEST_F(Window, SizeMakesADoubleBufferedRgbaContextWithFlatShading) {
  startEngine();
  EXPECT_FALSE(vorami_hasWindow());
  EXPECT_EQ(vorami_windowHandle().width, 640);
  EXPECT_EQ(vorami_windowHandle().height, 480);
  EXPECT_EQ(vorami_windowSettings().videoFlags, static_cast<uint32_t>(SDL_OPENGL));
  runLua("size(800.9, 600.2)");
  ASSERT_TRUE(vorami_hasWindow());
  EXPECT_EQ(vorami_windowHandle().width, 800);
  EXPECT_EQ(vorami_windowHandle().height, 600);
  EXPECT_EQ(vorami_windowHandle().surface->w, 800);
  EXPECT_EQ(vorami_windowHandle().surface->h, 600);
  EXPECT_EQ(glAttribute(SDL_GL_DOUBLEBUFFER), 1);
  for (SDL_GLattr channel : {SDL_GL_RED_SIZE, SDL_GL_GREEN_SIZE, SDL_GL_BLUE_SIZE, SDL_GL_ALPHA_SIZE})
    EXPECT_EQ(glAttribute(channel), 8);
  GLint shadeModel = 0, depthBits = 0;
  glGetIntegerv(GL_SHADE_MODEL, &shadeModel);
  glGetIntegerv(GL_DEPTH_BITS, &depthBits);
  EXPECT_EQ(shadeModel, GL_FLAT);
  EXPECT_GT(depthBits, 0) << "the depth test relies on the default depth buffer";
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
}

TEST_F(Window, EverySizeCallRemakesTheModeAndSetsFlatShadingAgain) {
  startEngineWithWindow(320, 240);
  glShadeModel(GL_SMOOTH);
  runLua("size(200, 100)");
  GLint shadeModel = 0;
  glGetIntegerv(GL_SHADE_MODEL, &shadeModel);
  EXPECT_EQ(shadeModel, GL_FLAT);
  EXPECT_EQ(vorami_windowHandle().surface->w, 200);
  EXPECT_EQ(vorami_windowHandle().surface->h, 100);
}

TEST_F(Window, SwapBuffersPresentsTheBackBuffer) {
  startEngineWithWindow(64, 64);
  glClearColor(1, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  runLua("swap_buffers()");
  glReadBuffer(GL_FRONT);
  std::array<uint8_t, 4> front = readPixel(10, 10);
  glReadBuffer(GL_BACK);
  EXPECT_EQ(front[0], 255);
  EXPECT_EQ(front[1], 0);
}

TEST_F(Window, AntialiasKeepsOnlyLevelsZeroToTwo) {
  startEngine();
  const struct {
    const char* call;
    int level;
  } cases[] = {{"antialias(1)", 1},   {"antialias(3)", 1}, {"antialias(-1)", 1}, {"antialias(2.7)", 2},
               {"antialias('x')", 0}, {"antialias(2)", 2}, {"antialias()", 0}};
  for (const auto& c : cases) {
    runLua(c.call);
    EXPECT_EQ(vorami_windowSettings().antialias, c.level) << c.call;
  }
}

TEST_F(Window, AntialiasAsksForMultisamplingAtTheNextSize) {
  startEngine();
  runLua("antialias(1) size(64, 64)");
  EXPECT_EQ(glAttribute(SDL_GL_MULTISAMPLEBUFFERS), 1);
  EXPECT_EQ(glAttribute(SDL_GL_MULTISAMPLESAMPLES), 4);
}

TEST_F(Window, FullscreenSticksOnceASizeCallUsedIt) {
  startEngine();
  runLua("fullscreen(0)");  // 0 counts as true
  EXPECT_TRUE(vorami_windowSettings().fullscreen);
  runLua("fullscreen(false)");
  EXPECT_FALSE(vorami_windowSettings().fullscreen);
  runLua("fullscreen(true) size(320, 240) fullscreen(false) size(200, 100)");
  EXPECT_FALSE(vorami_windowSettings().fullscreen);
  EXPECT_EQ(vorami_windowSettings().videoFlags, static_cast<uint32_t>(SDL_OPENGL | SDL_FULLSCREEN));
  EXPECT_TRUE(vorami_windowHandle().surface->flags & SDL_FULLSCREEN);
}

TEST_F(Window, TitleGoesStraightToTheWindow) {
  startEngineWithWindow(64, 64);
  runLua("windowTitle('spinning cubes') windowTitle(nil)");
  char* title = nullptr;
  char* icon = nullptr;
  runLua("windowTitle(42)");
  SDL_WM_GetCaption(&title, &icon);
  ASSERT_NE(title, nullptr);
  EXPECT_STREQ(title, "42");
}

TEST_F(Window, DrawingCallsBeforeTheWindowAreHarmless) {
  startEngine();
  runLua("swap_buffers() windowTitle('early') fullscreen(true) antialias(2)");
  EXPECT_FALSE(vorami_hasWindow());
}

}  // namespace
