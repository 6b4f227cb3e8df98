// A Lua-heavy scene: 20 000 particles moved by the script every frame and
// drawn with vertex in one shape. Whole frames (script, drawing, swap,
// finished on the GPU) with each renderer (/fixed, /shaders, one after the
// other in one run), the same picture drawn from one C array with no script
// work, and the particle loop alone by the thread's CPU clock.
// bench/compare_lua_builds.sh sets the Lua 5.1 and LuaJIT builds' figures
// side by side. Needs a display (xvfb-run -a).
#include <GL/gl.h>
#include <benchmark/benchmark.h>
#include <time.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "drawing/vertex_batch.h"
#include "engine_start.h"
#include "run/run.h"
#include "script/script_host.h"

namespace {

// Bouncing particles under gravity with a little swirl, in the window's
// default -1..1 square.
const char* const kScene = R"(
size(640, 480)
local count = 20000
moveSeconds = 0
local px, py, vx, vy = {}, {}, {}, {}
for i = 1, count do
  px[i], py[i] = math.random() * 2 - 1, math.random() * 2 - 1
  vx[i], vy[i] = math.random() - 0.5, math.random() - 0.5
end
function moveParticles(dt)
  for i = 1, count do
    local x, y = px[i], py[i]
    local sx, sy = vx[i] - y * 0.2 * dt, vy[i] + x * 0.2 * dt - 0.5 * dt
    x, y = x + sx * dt, y + sy * dt
    if x < -1 then x, sx = -2 - x, -sx elseif x > 1 then x, sx = 2 - x, -sx end
    if y < -1 then y, sy = -2 - y, -sy * 0.9 elseif y > 1 then y, sy = 2 - y, -sy end
    px[i], py[i], vx[i], vy[i] = x, y, sx, sy
  end
end
function drawParticles()
  beginShape(0)
  for i = 1, count do vertex(px[i], py[i], 0) end
  endShape()
end
function draw()
  background(0, 0, 0, 1)
  color(1, 0.8, 0.3, 1)
  local started = cpuClock()
  moveParticles(1 / 60)
  moveSeconds = moveSeconds + cpuClock() - started
  drawParticles()
end
)";

// Seconds of CPU time this thread has used.
int cpuClock(lua_State* state) {
  timespec now;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  lua_pushnumber(state, static_cast<lua_Number>(now.tv_sec) + static_cast<lua_Number>(now.tv_nsec) * 1e-9);
  return 1;
}

void startScene(benchmark::State& state, const char* renderer) {
  if (!vorami_benchStartEngine(state, renderer)) return;
  lua_register(vorami_scriptHost.lua, "cpuClock", cpuClock);
  luaL_dostring(vorami_scriptHost.lua, kScene);
  vorami_render();  // leaves setting-up: the scene has no setup
}

// A frame outside the timing: a new window builds its programs on first use,
// and a demo's frames are the steady ones after.
void firstFrame() {
  vorami_render();
  glFinish();
}

double moveSeconds() {
  lua_getglobal(vorami_scriptHost.lua, "moveSeconds");
  const double seconds = lua_tonumber(vorami_scriptHost.lua, -1);
  lua_pop(vorami_scriptHost.lua, 1);
  return seconds;
}

// The renderer of the runs that are the same whichever draws: the fixed one
// where the build has it.
const char* plainRenderer() {
  RendererKind kind = RendererKind::Fixed;
  return vorami_rendererKindNamed("fixed", kind) ? "fixed" : "shaders";
}

void BM_ParticleFrame(benchmark::State& state, const char* renderer) {
  startScene(state, renderer);
  if (state.error_occurred()) return;
  lua_pushnumber(vorami_scriptHost.lua, 0);
  lua_setglobal(vorami_scriptHost.lua, "moveSeconds");
  firstFrame();
  for (auto _ : state) {
    vorami_render();
    glFinish();
  }
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK_CAPTURE(BM_ParticleFrame, fixed, "fixed")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_ParticleFrame, shaders, "shaders")->Unit(benchmark::kMillisecond)->UseRealTime();

// Frames of the same window with the background alone: what the swap and the
// rasteriser cost every frame, whatever the script does.
void BM_BackgroundOnlyFrame(benchmark::State& state, const char* renderer) {
  startScene(state, renderer);
  if (state.error_occurred()) return;
  luaL_dostring(vorami_scriptHost.lua, "sceneDraw = draw function draw() background(0, 0, 0, 1) end");
  firstFrame();
  for (auto _ : state) {
    vorami_render();
    glFinish();
  }
  luaL_dostring(vorami_scriptHost.lua, "draw = sceneDraw");
}
BENCHMARK_CAPTURE(BM_BackgroundOnlyFrame, fixed, "fixed")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_BackgroundOnlyFrame, shaders, "shaders")->Unit(benchmark::kMillisecond)->UseRealTime();

// The scene's points, drawn from one C vertex array by a C function.
std::vector<float> particle_points;

int drawPointsInC(lua_State*) {
  vorami_gfxFlush();
  glEnableClientState(GL_VERTEX_ARRAY);
  glVertexPointer(3, GL_FLOAT, 0, particle_points.data());
  glDrawArrays(GL_POINTS, 0, GLsizei(particle_points.size() / 3));
  glDisableClientState(GL_VERTEX_ARRAY);
  return 0;
}

// The same picture with no script work: the window cleared and 20 000
// points drawn from one C vertex array. What the renderer and the swap take
// for this scene whatever a build does; no build's frame can be shorter.
void BM_PointsFromOneArrayInCFrame(benchmark::State& state) {
  startScene(state, plainRenderer());
  std::mt19937 random(1);
  std::uniform_real_distribution<float> within(-1, 1);
  particle_points.resize(size_t(20000) * 3);
  for (size_t i = 0; i < particle_points.size(); i += 3)
    particle_points[i] = within(random), particle_points[i + 1] = within(random), particle_points[i + 2] = 0;
  lua_register(vorami_scriptHost.lua, "drawPointsInC", drawPointsInC);
  luaL_dostring(vorami_scriptHost.lua,
                "sceneDraw = draw function draw() background(0, 0, 0, 1) color(1, 0.8, 0.3, 1) drawPointsInC() "
                "end");
  firstFrame();
  for (auto _ : state) {
    vorami_render();
    glFinish();
  }
  luaL_dostring(vorami_scriptHost.lua, "draw = sceneDraw");
}
BENCHMARK(BM_PointsFromOneArrayInCFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same frames, timed by the particle loop's own CPU time inside them.
void BM_ParticleLoopInFrame(benchmark::State& state) {
  startScene(state, plainRenderer());
  for (auto _ : state) {
    lua_pushnumber(vorami_scriptHost.lua, 0);
    lua_setglobal(vorami_scriptHost.lua, "moveSeconds");
    vorami_render();
    glFinish();
    state.SetIterationTime(moveSeconds());
  }
}
BENCHMARK(BM_ParticleLoopInFrame)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace
