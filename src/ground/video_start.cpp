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

// Whose the variable is: the user's, kept as given, or this program's,
// whose value each video start sets.
enum class ScalingVariable { unknown, users, ours };
ScalingVariable scaling_variable = ScalingVariable::unknown;

// The variable is read once, as the video starts. Other threads (the
// sound's, the GL driver's) may read the environment meanwhile, and adding
// or removing an entry moves the array they read, so the entry is only ever
// given a new value here; it was added before those threads started.
bool startVideoWithScaling(bool scaling) {
  // NOLINTNEXTLINE(concurrency-mt-unsafe): replaces an existing entry's value, which readers see whole
  setenv(kScalingVariable, scaling ? "1" : "0", 1);
  return SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
}

}  // namespace

void vorami_prepareVideoStarts() {
  if (scaling_variable != ScalingVariable::unknown) return;
  scaling_variable = std::getenv(kScalingVariable) ? ScalingVariable::users : ScalingVariable::ours;
  // NOLINTNEXTLINE(concurrency-mt-unsafe): no other thread runs yet
  if (scaling_variable == ScalingVariable::ours) setenv(kScalingVariable, "0", 1);
}

void vorami_endVideoStarts() {
  // NOLINTNEXTLINE(concurrency-mt-unsafe): every other thread has stopped
  if (scaling_variable == ScalingVariable::ours) unsetenv(kScalingVariable);
  scaling_variable = ScalingVariable::unknown;
}

bool vorami_startVideo(const VideoRequest& window) {
  if (SDL_WasInit(SDL_INIT_VIDEO)) return true;
  vorami_prepareVideoStarts();
  if (scaling_variable == ScalingVariable::users) return SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
  const bool needed = window.multisampled || userSettingsNeedScaling();
  if (needed || !window.fullscreen) return startVideoWithScaling(needed);
  // Only the started video tells the desktop's size.
  if (!startVideoWithScaling(true)) return false;
  const SDL_VideoInfo* desktop = SDL_GetVideoInfo();
  if (!desktop || desktop->current_w != window.width || desktop->current_h != window.height) return true;
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  return startVideoWithScaling(false);
}
