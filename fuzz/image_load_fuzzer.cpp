// Loads each input as an image file into a texture on a real OpenGL context
// and deletes the texture again. Needs a display (a virtual one will do).
#include <GL/gl.h>
#include <dlfcn.h>
#include <link.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "drawing/images.h"
#include "ground/window_handle.h"
#include "run/run.h"
#include "scratch_file.h"
#include "script/script_host.h"

// The display library unloads the OpenGL driver at shut-down; LeakSanitizer,
// which checks after that, then no longer sees the driver's globals and takes
// what they still point to for leaks of an unknown module. Every loaded
// driver stays loaded instead.
void keepGlDriversLoaded() {
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void*) {
        if (info->dlpi_name && std::strstr(info->dlpi_name, "/dri/"))
          dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
        return 0;
      },
      nullptr);
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The engine's own start-up, then the window a script's size() makes.
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  if (!vorami_init() || luaL_dostring(vorami_scriptHost.lua, "size(64, 64)") != 0 || !vorami_hasWindow()) {
    std::fputs("cannot start the engine with a window\n", stderr);
    std::abort();
  }
  std::atexit([] {
    keepGlDriversLoaded();
    vorami_end();
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const GLuint texture = GLuint(vorami_gfxLoadImage(fuzz::writeScratchFile(data, size)));
  if (texture) glDeleteTextures(1, &texture);
  return 0;
}
