// Loads each input as an image file into a texture on a real OpenGL context
// and deletes the texture again. Needs a display (a virtual one will do).
#include <GL/gl.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "drawing/images.h"
#include "ground/window_handle.h"
#include "host/frame_loop.h"
#include "host/script_host.h"
#include "scratch_file.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The engine's own start-up, then the window a script's size() makes.
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  if (!vorami_init() || luaL_dostring(L, "size(64, 64)") != 0 || !vorami_hasWindow()) {
    std::fputs("cannot start the engine with a window\n", stderr);
    std::abort();
  }
  std::atexit([] { vorami_end(); });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const GLuint texture = GLuint(vorami_gfxLoadImage(fuzz::writeScratchFile(data, size)));
  if (texture) glDeleteTextures(1, &texture);
  return 0;
}
