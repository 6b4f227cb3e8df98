// Starting the display library's video, with its OpenGL scaling surface only where a window needs it.
#include "ground/video_start.h"

#include <SDL.h>

#include <cstdlib>

namespace {

const char* const kScalingVariable = "SDL12COMPAT_OPENGL_SCALING";

// The user's settings that sdl12-compat carries out through its framebuffer
// alone: the window grown by a factor, a drawable of the display's own
// density, the window of another program drawn into.
bool userSettingsNeedScaling() {
  const char* grown = std::getenv("SDL12COMPAT_WINDOW_SCALING");
  const char* dense = std::getenv("SDL12COMPAT_HIGHDPI");
  return (grown && std::atof(grown) != 1.0) || (dense && std::atoi(dense) != 0) || std::getenv("SDL_WINDOWID");
}

// The variable is read once, as the video starts; unset again afterwards it
// leaves the environment as the user gave it, to the next start as well.
bool startVideoWithScaling(bool scaling) {
  // NOLINTNEXTLINE(concurrency-mt-unsafe): the sound threads read the environment only as they start
  setenv(kScalingVariable, scaling ? "1" : "0", 1);
  const bool started = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
  unsetenv(kScalingVariable);  // NOLINT(concurrency-mt-unsafe): as above
  return started;
}

}  // namespace

bool vorami_startVideo(const VideoRequest& window) {
  if (SDL_WasInit(SDL_INIT_VIDEO)) return true;
  if (std::getenv(kScalingVariable)) return SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
  const bool needed = window.multisampled || userSettingsNeedScaling();
  if (needed || !window.fullscreen) return startVideoWithScaling(needed);
  // Only the started video tells the desktop's size.
  if (!startVideoWithScaling(true)) return false;
  const SDL_VideoInfo* desktop = SDL_GetVideoInfo();
  if (!desktop || desktop->current_w != window.width || desktop->current_h != window.height) return true;
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  return startVideoWithScaling(false);
}
