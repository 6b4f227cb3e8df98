// The loading bar that set-up shows while it loads.
#include "drawing/loading_bar.h"

#include <GL/gl.h>

#include "drawing/vertex_batch.h"
#include "ground/arguments.h"
#include "ground/window_handle.h"

void vorami_gfxLoadingProgressBar(float fraction) {
  if (!vorami_gfxReady()) return;
  glClearColor(1.0f, 1.0f, 0.0f, 0.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  glColor3f(0.0f, 0.0f, 0.0f);
  glDisable(GL_BLEND);
  glLineWidth(4.0f);
  glBegin(GL_LINES);
  glVertex3f(-0.5f, 0.0f, 0.0f);
  glVertex3f(fraction - 0.5f, 0.0f, 0.0f);
  glEnd();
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
