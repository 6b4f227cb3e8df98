// The window and its OpenGL context under a real display (Xvfb).
#include <GL/gl.h>
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "engine_session.h"
#include "ground/window_handle.h"
#include "window/window_setup.h"
#include "window_pixel.h"

namespace {

// Drives the engine through Lua calls and checks the window settings, the window handle and the
// OpenGL state that result. Each test starts the engine itself, with or without a window, and the
// fixture stops it afterwards. What reaches the screen is checked from outside: showCornerPicture
// draws a picture with one odd pixel and swaps it in, and readWindowPixel then reads the window
// with that title.
class Window : public testing::Test {
 protected:
  // Runs even when an ASSERT ends a test early. The tests that stop the engine inside a loop reach
  // this too, so stopEngine has to bear a second call in a row.
  void TearDown() override { stopEngine(); }
};

int glAttribute(SDL_GLattr attribute) {
  // A failed query leaves -1, which matches none of the values the tests expect.
  int value = -1;
  SDL_GL_GetAttribute(attribute, &value);
  return value;
}

TEST_F(Window, SizeMakesADoubleBufferedRgbaContextWithFlatShading) {
  startEngine();
  EXPECT_FALSE(vorami_hasWindow());
  // The handle and settings already hold defaults while no window exists.
  EXPECT_EQ(vorami_windowHandle().width, 640);
  EXPECT_EQ(vorami_windowHandle().height, 480);
  EXPECT_EQ(vorami_windowSettings().videoFlags, static_cast<uint32_t>(SDL_OPENGL));
  // Fractions are cut off, not rounded: 800.9 gives 800, where rounding would give 801.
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
  // SDL_QUERY reports the cursor's state without changing it.
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
}

TEST_F(Window, EverySizeCallRemakesTheModeAndSetsFlatShadingAgain) {
  startEngineWithWindow(320, 240);
  // A fresh context starts out with GL_SMOOTH and a kept one would hold the value set here, so
  // GL_FLAT afterwards can only come from the second size call.
  glShadeModel(GL_SMOOTH);
  runLua("size(200, 100)");
  GLint shadeModel = 0;
  glGetIntegerv(GL_SHADE_MODEL, &shadeModel);
  EXPECT_EQ(shadeModel, GL_FLAT);
  EXPECT_EQ(vorami_windowHandle().surface->w, 200);
  EXPECT_EQ(vorami_windowHandle().surface->h, 100);
}

// Red all over but for a green pixel at the top right, swapped to the window.
void showCornerPicture(const char* title, int width, int height) {
  runLua(std::string("windowTitle('") + title + "') background(1, 0, 0, 1)");
  glEnable(GL_SCISSOR_TEST);
  // glClear obeys the scissor box, so the green clear touches one pixel. OpenGL counts rows from
  // the bottom: for 64 x 48 the box sits at (63, 47), in the top row.
  glScissor(width - 1, height - 1, 1, 1);
  glClearColor(0, 1, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  // Left on, the scissor test would confine later clears to that one pixel.
  glDisable(GL_SCISSOR_TEST);
  runLua("swap_buffers()");
}

TEST_F(Window, SwapBuffersPresentsTheBackBuffer) {
  startEngineWithWindow(64, 48);
  showCornerPicture("presented", 64, 48);
  std::array<int, 3> corner{}, opposite{};
  // Window rows count from the top, so the green pixel is expected at (63, 0). The opposite corner
  // must be red, and a picture flipped in either direction fails.
  ASSERT_TRUE(readWindowPixel("presented", 63, 0, corner));
  ASSERT_TRUE(readWindowPixel("presented", 0, 47, opposite));
  EXPECT_EQ(corner, (std::array<int, 3>{0, 255, 0}));
  EXPECT_EQ(opposite, (std::array<int, 3>{255, 0, 0}));
}

// The display library draws into a framebuffer of its own, copied to the
// window at every swap, only where the window needs it: multisampling, or a
// full screen of another size than the display's 1280 x 1024. Wherever it
// draws, the window shows the picture pixel for pixel.
TEST_F(Window, OnlyMultisamplingAndAnotherScreenSizeDrawThroughAFramebuffer) {
  const struct {
    const char* settings;
    int width, height;
    bool throughFramebuffer;
  } cases[] = {{"", 64, 48, false},
               {"fullscreen(true)", 320, 240, true},
               {"fullscreen(true)", 1280, 1024, false},
               // Last: the display library keeps multisampling asked for once.
               {"antialias(1)", 64, 48, true}};
  for (const auto& c : cases) {
    startEngine();
    runLua(std::string(c.settings) + " size(" + std::to_string(c.width) + ", " + std::to_string(c.height) + ")");
    // Binding 0 is the window's own framebuffer; any other value means that drawing goes to a
    // separate one.
    EXPECT_EQ(readInteger(GL_DRAW_FRAMEBUFFER_BINDING) != 0, c.throughFramebuffer) << c.settings << " " << c.width;
    // Wrapping one side in std::string compares the texts; two plain pointers would compare
    // addresses.
    EXPECT_EQ(readInteger(GL_SAMPLE_BUFFERS), c.settings == std::string("antialias(1)") ? 1 : 0) << c.settings;
    if (!(vorami_windowSettings().videoFlags & SDL_FULLSCREEN)) {
      showCornerPicture("corners", c.width, c.height);
      std::array<int, 3> corner{}, opposite{};
      ASSERT_TRUE(readWindowPixel("corners", c.width - 1, 0, corner));
      ASSERT_TRUE(readWindowPixel("corners", 0, c.height - 1, opposite));
      EXPECT_EQ(corner, (std::array<int, 3>{0, 255, 0})) << c.settings;
      EXPECT_EQ(opposite, (std::array<int, 3>{255, 0, 0})) << c.settings;
    }
    stopEngine();
    // Checked after stopEngine, since the variable may be set while the engine runs. It also has
    // to be unset when the test starts.
    EXPECT_EQ(std::getenv("SDL12COMPAT_OPENGL_SCALING"), nullptr) << "the run leaves the environment as it was";
  }
}

// The user's own choice of the framebuffer wins either way.
TEST_F(Window, TheUsersScalingSettingIsKept) {
  for (const char* setting : {"0", "1"}) {
    setenv("SDL12COMPAT_OPENGL_SCALING", setting, 1);
    startEngine();
    // Multisampling alone would choose the framebuffer, so the round with "0" shows that the
    // user's setting overrides that choice.
    runLua("antialias(1) size(64, 48)");
    EXPECT_EQ(readInteger(GL_DRAW_FRAMEBUFFER_BINDING) != 0, setting == std::string("1")) << setting;
    EXPECT_STREQ(std::getenv("SDL12COMPAT_OPENGL_SCALING"), setting);
    stopEngine();
    // The variable belongs to the whole test process and would otherwise reach the tests that
    // follow.
    unsetenv("SDL12COMPAT_OPENGL_SCALING");
  }
}

TEST_F(Window, AntialiasKeepsOnlyLevelsZeroToTwo) {
  startEngine();
  // The calls share one engine, so each starts from the level before it. 3 and -1 are refused and
  // leave 1 in place, 2.7 is cut to 2, and a string or no argument gives 0.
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
  // The setting and the video flags part ways here: fullscreen(false) clears the setting, but the
  // flag that the first size call added stays, so the second window is full screen as well.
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
  // Comes after the nil title, so it also shows that a title can still be set then; the number
  // arrives as the text "42".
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
