// What the drawing vocabulary costs a script: a thousand calls of one kind per
// iteration, made from Lua as a demo makes them and finished on the GPU, next
// to the loop alone; a frame of 20 000 lines from a script next to the same
// lines drawn from C in immediate mode and from one vertex array, and the
// script's calls alone with the lines dropped; and loading
// a picture, the one slow operation. What goes through the engine is measured
// with each renderer (/fixed, /shaders), one after the other in one run; the
// lines from C are OpenGL's alone.
// Needs a display (xvfb-run -a).
#include <GL/gl.h>
#include <SOIL/SOIL.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "drawing/vertex_batch.h"
#include "engine_start.h"
#include "run/run.h"
#include "script/script_host.h"

namespace {

const int kCallsPerIteration = 1000;

// The window with one unit a pixel, the origin at the bottom left, for the
// renderer and for OpenGL's own drawing from C.
void startWithWindow(benchmark::State& state, const char* renderer) {
  if (!vorami_benchStartEngine(state, renderer)) return;
  luaL_dostring(vorami_scriptHost.lua, "size(640, 480) background(0, 0, 0, 1)");
  vorami_renderer().loadIdentity(MatrixStack::Projection);
  vorami_renderer().multiplyOrtho(MatrixStack::Projection, 0, 640, 0, 480, -1, 1);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, 640, 0, 480, -1, 1);
  glMatrixMode(GL_MODELVIEW);
}

// The lines from C draw with OpenGL alone, in the window of the fixed
// renderer where the build has it.
void startWithWindow(benchmark::State& state) {
  RendererKind kind = RendererKind::Fixed;
  startWithWindow(state, vorami_rendererKindNamed("fixed", kind) ? "fixed" : "shaders");
}

// Runs `body` kCallsPerIteration times in one Lua loop per iteration.
void runScriptLoop(benchmark::State& state, const char* renderer, const std::string& body) {
  startWithWindow(state, renderer);
  if (state.error_occurred()) return;
  const std::string chunk = "for i = 1, " + std::to_string(kCallsPerIteration) + " do " + body + " end";
  if (luaL_loadstring(vorami_scriptHost.lua, chunk.c_str()) != 0) {
    state.SkipWithError(lua_tostring(vorami_scriptHost.lua, -1));
    return;
  }
  const int loop = luaL_ref(vorami_scriptHost.lua, LUA_REGISTRYINDEX);
  for (auto _ : state) {
    lua_rawgeti(vorami_scriptHost.lua, LUA_REGISTRYINDEX, loop);
    lua_call(vorami_scriptHost.lua, 0, 0);
    vorami_gfxFlush();
    glFinish();
  }
  luaL_unref(vorami_scriptHost.lua, LUA_REGISTRYINDEX, loop);
  state.SetItemsProcessed(state.iterations() * kCallsPerIteration);
}

void BM_EmptyLoop(benchmark::State& state, const char* renderer) { runScriptLoop(state, renderer, ""); }
BENCHMARK_CAPTURE(BM_EmptyLoop, fixed, "fixed");
BENCHMARK_CAPTURE(BM_EmptyLoop, shaders, "shaders");

void BM_StyleCalls(benchmark::State& state, const char* renderer) {
  runScriptLoop(state, renderer, "fill(1, 0, 0, 1) stroke(0, 1, 0, 1) blending(1)");
}
BENCHMARK_CAPTURE(BM_StyleCalls, fixed, "fixed");
BENCHMARK_CAPTURE(BM_StyleCalls, shaders, "shaders");

void BM_Line(benchmark::State& state, const char* renderer) {
  runScriptLoop(state, renderer, "line(10, 10, 0, 20, 20, 0)");
}
BENCHMARK_CAPTURE(BM_Line, fixed, "fixed");
BENCHMARK_CAPTURE(BM_Line, shaders, "shaders");

void BM_FilledAndOutlinedTriangle(benchmark::State& state, const char* renderer) {
  runScriptLoop(state, renderer, "triangle(10, 10, 0, 20, 10, 0, 10, 20, 0)");
}
BENCHMARK_CAPTURE(BM_FilledAndOutlinedTriangle, fixed, "fixed");
BENCHMARK_CAPTURE(BM_FilledAndOutlinedTriangle, shaders, "shaders");

void BM_ShapeOfThreeTexturedVertices(benchmark::State& state, const char* renderer) {
  runScriptLoop(state, renderer,
                "beginShape(3) vertex(10, 10, 0, 0, 0) vertex(20, 10, 0, 1, 0) vertex(10, 20, 0, 0, 1) endShape()");
}
BENCHMARK_CAPTURE(BM_ShapeOfThreeTexturedVertices, fixed, "fixed");
BENCHMARK_CAPTURE(BM_ShapeOfThreeTexturedVertices, shaders, "shaders");

void BM_Image(benchmark::State& state, const char* renderer) { runScriptLoop(state, renderer, "image(0, 1, 1, 8, 8)"); }
BENCHMARK_CAPTURE(BM_Image, fixed, "fixed");
BENCHMARK_CAPTURE(BM_Image, shaders, "shaders");

const int kLinesPerFrame = 20000;

// The bare baseline of a frame of short lines, where the calls cost more than
// the pixels: each line its own glBegin/glEnd pair, as a C program without
// the engine draws it. Real time, as the rasteriser's threads finish it.
void BM_LineFrameInImmediateC(benchmark::State& state) {
  startWithWindow(state);
  auto drawFrame = [] {
    for (int i = 0; i < kLinesPerFrame; ++i) {
      const float x = static_cast<float>(i % 640);
      glBegin(GL_LINES);
      const float y = static_cast<float>(i % 460);
      glVertex3f(x, y, 0);
      glVertex3f(x + 10, y + 10, 0);
      glEnd();
    }
    glFinish();
  };
  drawFrame();  // untimed: a new window builds its programs on first use
  for (auto _ : state) drawFrame();
  state.SetItemsProcessed(state.iterations() * kLinesPerFrame);
}
BENCHMARK(BM_LineFrameInImmediateC)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same lines from one vertex array in C: the least the rasteriser needs
// for them, whoever gathers them.
void BM_LineFrameFromOneArrayInC(benchmark::State& state) {
  startWithWindow(state);
  std::vector<float> corners;
  for (int i = 0; i < kLinesPerFrame; ++i) {
    const float x = static_cast<float>(i % 640);
    const float y = static_cast<float>(i % 460);
    corners.insert(corners.end(), {x, y, 0, x + 10, y + 10, 0});
  }
  auto drawFrame = [&corners] {
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, corners.data());
    glDrawArrays(GL_LINES, 0, kLinesPerFrame * 2);
    glDisableClientState(GL_VERTEX_ARRAY);
    glFinish();
  };
  drawFrame();  // untimed: a new window builds its programs on first use
  for (auto _ : state) drawFrame();
  state.SetItemsProcessed(state.iterations() * kLinesPerFrame);
}
BENCHMARK(BM_LineFrameFromOneArrayInC)->Unit(benchmark::kMillisecond)->UseRealTime();

// The script of the same frame, one `line` call per line, kept in the
// registry under the number returned.
int loadLineFrame() {
  const std::string chunk = "for i = 0, " + std::to_string(kLinesPerFrame - 1) +
                            " do local x, y = i % 640, i % 460 line(x, y, 0, x + 10, y + 10, 0) end";
  luaL_loadstring(vorami_scriptHost.lua, chunk.c_str());
  return luaL_ref(vorami_scriptHost.lua, LUA_REGISTRYINDEX);
}

// The same frame from the script.
void BM_LineFrameFromScript(benchmark::State& state, const char* renderer) {
  startWithWindow(state, renderer);
  if (state.error_occurred()) return;
  const int frame = loadLineFrame();
  auto drawFrame = [frame] {
    lua_rawgeti(vorami_scriptHost.lua, LUA_REGISTRYINDEX, frame);
    lua_call(vorami_scriptHost.lua, 0, 0);
    vorami_gfxFlush();
    glFinish();
  };
  // Untimed: a new window builds its programs on first use, and a demo's
  // frames are the steady ones after.
  drawFrame();
  for (auto _ : state) drawFrame();
  luaL_unref(vorami_scriptHost.lua, LUA_REGISTRYINDEX, frame);
  state.SetItemsProcessed(state.iterations() * kLinesPerFrame);
}
BENCHMARK_CAPTURE(BM_LineFrameFromScript, fixed, "fixed")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_LineFrameFromScript, shaders, "shaders")->Unit(benchmark::kMillisecond)->UseRealTime();

// The same script's calls with no window, where each reads its arguments
// and returns: what the script costs before any batch or renderer sees it.
void BM_LineFrameScriptAlone(benchmark::State& state) {
  startWithWindow(state);
  if (state.error_occurred()) return;
  const int frame = loadLineFrame();
  SDL_Surface* const window = vorami_windowHandle().surface;
  vorami_setWindowSurface(nullptr);
  for (auto _ : state) {
    lua_rawgeti(vorami_scriptHost.lua, LUA_REGISTRYINDEX, frame);
    lua_call(vorami_scriptHost.lua, 0, 0);
  }
  vorami_setWindowSurface(window);
  luaL_unref(vorami_scriptHost.lua, LUA_REGISTRYINDEX, frame);
  state.SetItemsProcessed(state.iterations() * kLinesPerFrame);
}
BENCHMARK(BM_LineFrameScriptAlone)->Unit(benchmark::kMillisecond)->UseRealTime();

// Decoding, scaling to 1024 x 512, the mipmap chain and its compression.
void BM_LoadImage(benchmark::State& state, const char* renderer) {
  startWithWindow(state, renderer);
  if (state.error_occurred()) return;
  const int width = 1000, height = 500;
  std::vector<unsigned char> rgb(width * height * 3);
  for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<unsigned char>(i * 7 % 251);
  char folder[] = "/tmp/vorami-bench-XXXXXX";
  if (!mkdtemp(folder)) {
    state.SkipWithError("no temporary folder");
    return;
  }
  const std::string path = std::string(folder) + "/picture.bmp";
  SOIL_save_image(path.c_str(), SOIL_SAVE_TYPE_BMP, width, height, 3, rgb.data());
  const std::string load = "return loadImage('" + path + "')";
  for (auto _ : state) {
    luaL_dostring(vorami_scriptHost.lua, load.c_str());
    // The engine keeps every texture; the benchmark must not fill the GPU.
    const GLuint texture = static_cast<GLuint>(lua_tointeger(vorami_scriptHost.lua, -1));
    lua_pop(vorami_scriptHost.lua, 1);
    glDeleteTextures(1, &texture);
  }
  unlink(path.c_str());
  rmdir(folder);
}
BENCHMARK_CAPTURE(BM_LoadImage, fixed, "fixed")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LoadImage, shaders, "shaders")->Unit(benchmark::kMillisecond);

}  // namespace
