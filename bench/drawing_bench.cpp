// What the drawing vocabulary costs a script: a thousand calls of one kind per
// iteration, made from Lua as a demo makes them and finished on the GPU, next
// to the loop alone; and loading a picture, the one slow operation.
// Needs a display (xvfb-run -a).
#include <GL/gl.h>
#include <SOIL/SOIL.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "host/frame_loop.h"
#include "host/script_host.h"

namespace {

const int kCallsPerIteration = 1000;

void startWithWindow() {
  static bool started = false;
  if (started) return;
  started = true;
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  // Shut down as the program does, before the static objects go.
  std::atexit(lastFunction);
  vorami_init();
  luaL_dostring(L, "size(640, 480) background(0, 0, 0, 1)");
  glMatrixMode(GL_PROJECTION);
  glOrtho(0, 640, 0, 480, -1, 1);
}

// Runs `body` kCallsPerIteration times in one Lua loop per iteration.
void runScriptLoop(benchmark::State& state, const std::string& body) {
  startWithWindow();
  const std::string chunk = "for i = 1, " + std::to_string(kCallsPerIteration) + " do " + body + " end";
  if (luaL_loadstring(L, chunk.c_str()) != 0) {
    state.SkipWithError(lua_tostring(L, -1));
    return;
  }
  const int loop = luaL_ref(L, LUA_REGISTRYINDEX);
  for (auto _ : state) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, loop);
    lua_call(L, 0, 0);
    glFinish();
  }
  luaL_unref(L, LUA_REGISTRYINDEX, loop);
  state.SetItemsProcessed(state.iterations() * kCallsPerIteration);
}

void BM_EmptyLoop(benchmark::State& state) { runScriptLoop(state, ""); }
BENCHMARK(BM_EmptyLoop);

void BM_StyleCalls(benchmark::State& state) { runScriptLoop(state, "fill(1, 0, 0, 1) stroke(0, 1, 0, 1) blending(1)"); }
BENCHMARK(BM_StyleCalls);

void BM_Line(benchmark::State& state) { runScriptLoop(state, "line(10, 10, 0, 20, 20, 0)"); }
BENCHMARK(BM_Line);

void BM_FilledAndOutlinedTriangle(benchmark::State& state) {
  runScriptLoop(state, "triangle(10, 10, 0, 20, 10, 0, 10, 20, 0)");
}
BENCHMARK(BM_FilledAndOutlinedTriangle);

void BM_ShapeOfThreeTexturedVertices(benchmark::State& state) {
  runScriptLoop(state,
                "beginShape(3) vertex(10, 10, 0, 0, 0) vertex(20, 10, 0, 1, 0) vertex(10, 20, 0, 0, 1) endShape()");
}
BENCHMARK(BM_ShapeOfThreeTexturedVertices);

void BM_Image(benchmark::State& state) { runScriptLoop(state, "image(0, 1, 1, 8, 8)"); }
BENCHMARK(BM_Image);

// Decoding, scaling to 1024 x 512, the mipmap chain and its compression.
void BM_LoadImage(benchmark::State& state) {
  startWithWindow();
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
    luaL_dostring(L, load.c_str());
    // The engine keeps every texture; the benchmark must not fill the GPU.
    const GLuint texture = static_cast<GLuint>(lua_tointeger(L, -1));
    lua_pop(L, 1);
    glDeleteTextures(1, &texture);
  }
  unlink(path.c_str());
  rmdir(folder);
}
BENCHMARK(BM_LoadImage)->Unit(benchmark::kMillisecond);

}  // namespace
