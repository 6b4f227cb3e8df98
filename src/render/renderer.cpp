// The swap every frame ends with, through the renderer.
#include "render/renderer.h"

#include "ground/window_handle.h"

void vorami_swapWindow() {
  if (!vorami_hasWindow()) return;
  vorami_prepareSwap();
  vorami_renderer().swapBuffers();
}
