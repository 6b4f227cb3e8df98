// The engine run inside the test process, with script code and pixel read-back.
#include "engine_session.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "drawing/vertex_batch.h"
#include "ground/window_handle.h"
#include "own_display.h"
#include "render/renderer.h"
#include "run/run.h"
#include "script/script_host.h"
#include "test_renderer.h"

// Runs the engine in the test's own process, so that a test can drive it through Lua and then look
// at the result in OpenGL. The helpers share one Lua state, vorami_scriptHost.lua, and one
// renderer, so the engine has to be started before the others are used. The renderer holds drawing
// back, which is why the helpers flush it before control passes to OpenGL: a pixel read without
// that would miss what the script drew last.
void startEngine() {
  useOwnDisplay();
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  chooseTestRenderer();
  ASSERT_EQ(vorami_init(), 1);
}

void startEngineWithWindow(int width, int height) {
  startEngine();
  runLua("size(" + std::to_string(width) + ", " + std::to_string(height) + ")");
  ASSERT_TRUE(vorami_hasWindow());
}

void stopEngine() {
  vorami_end();
  vorami_setWindowSurface(nullptr);
}

void runLua(const std::string& code) {
  if (luaL_dostring(vorami_scriptHost.lua, code.c_str()) != 0) {
    ADD_FAILURE() << "Lua error: " << lua_tostring(vorami_scriptHost.lua, -1);
    // A failed chunk leaves just its message on the stack; popping it brings the stack back to its
    // height before the call.
    lua_pop(vorami_scriptHost.lua, 1);
  }
  // The test goes on in OpenGL itself, as after a frame.
  vorami_gfxFlush();
}

double evalNumber(const std::string& code) {
  // `code` has to be an expression, since "return " goes in front: "1 + 2" runs as "return 1 + 2"
  // and gives 3. Going back to this height drops the results or the error message alike.
  int top = lua_gettop(vorami_scriptHost.lua);
  if (luaL_dostring(vorami_scriptHost.lua, ("return " + code).c_str()) != 0) {
    ADD_FAILURE() << "Lua error: " << lua_tostring(vorami_scriptHost.lua, -1);
    lua_settop(vorami_scriptHost.lua, top);
    return 0;
  }
  double value = lua_tonumber(vorami_scriptHost.lua, -1);
  lua_settop(vorami_scriptHost.lua, top);
  vorami_gfxFlush();
  return value;
}

std::array<uint8_t, 4> readPixel(int x, int y) {
  vorami_gfxFlush();
  std::array<uint8_t, 4> pixel{};
  glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel.data());
  return pixel;
}

int readInteger(unsigned int which) {
  vorami_gfxFlush();
  GLint value = 0;
  glGetIntegerv(which, &value);
  return value;
}

float readFloat(unsigned int which) {
  vorami_gfxFlush();
  GLfloat value = 0;
  glGetFloatv(which, &value);
  return value;
}

std::array<float, 4> readColor(unsigned int which) {
  vorami_gfxFlush();
  std::array<float, 4> color{};
  // The current attributes are the renderer's, which need not keep them in OpenGL.
  if (which == GL_CURRENT_COLOR || which == GL_CURRENT_TEXTURE_COORDS) {
    VertexAttributes current;
    vorami_renderer().currentAttributes(current);
    const float* values = which == GL_CURRENT_COLOR ? current.color : current.texCoord;
    std::copy(values, values + 4, color.begin());
    return color;
  }
  glGetFloatv(which, color.data());
  return color;
}

void usePixelView(double depth) {
  vorami_gfxFlush();
  Renderer& renderer = vorami_renderer();
  renderer.loadIdentity(MatrixStack::Projection);
  renderer.multiplyOrtho(MatrixStack::Projection, 0, vorami_windowHandle().width, 0, vorami_windowHandle().height,
                         -depth, depth);
  renderer.loadIdentity(MatrixStack::Modelview);
  // OpenGL's own, for a test that draws with OpenGL itself: with the fixed
  // renderer the same matrices again.
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, vorami_windowHandle().width, 0, vorami_windowHandle().height, -depth, depth);
  // Modelview is left as the current matrix mode, so a test's own glTranslate or glRotate moves
  // what it draws and leaves the projection alone.
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
}
