// The loading bar that set-up shows while it loads.
#include "drawing/loading_bar.h"

#include "drawing/vertex_batch.h"
#include "ground/arguments.h"
#include "render/renderer.h"

// Draws and shows one whole frame of loading progress from a single number, for a script to call
// between loading steps; before the window exists it does nothing.
void vorami_gfxLoadingProgressBar(float fraction) {
  if (!vorami_gfxReady()) return;
  Renderer& renderer = vorami_renderer();
  const float yellow[4] = {1.0f, 1.0f, 0.0f, 0.0f};
  const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  renderer.clear(yellow, false);
  renderer.setColor(black);
  renderer.blendOff();
  renderer.setLineWidth(4.0f);
  renderer.beginPrimitive(Primitive::Lines);
  renderer.vertex(-0.5, 0.0, 0.0);
  // The fraction is not clamped: 0.25 ends the line at x = -0.25 and 1 at 0.5, while 1.5 would run
  // on to 1.
  renderer.vertex(fraction - 0.5f, 0.0, 0.0);
  renderer.endPrimitive();
  vorami_swapWindow();
}

namespace {

int vorami_luaLoadingProgressBar(lua_State* state) {
  vorami_gfxLoadingProgressBar(vorami_floatArgument(state, 1));
  return 0;
}

const ScriptFunction loadingBarFunctions[] = {
    {14, "loading_progress_bar", vorami_luaLoadingProgressBar},
};

}  // namespace

const ScriptTopic vorami_loadingBarTopic = vorami_topic(loadingBarFunctions);
