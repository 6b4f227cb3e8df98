// Starting the display library's video, with its OpenGL scaling surface only where a window needs it.
#pragma once
#include <cstdint>

// What the window that the video starts for asks of the display.
struct VideoRequest {
  int32_t width;
  int32_t height;
  bool fullscreen;
  bool multisampled;
};

// Starts the display library's video unless it runs already; false with the
// library's reason in SDL_GetError when it cannot start.
//
// sdl12-compat draws an OpenGL window into a framebuffer of its own and
// copies that to the window at every swap, so that a full screen of another
// size than the desktop's shows the picture scaled and multisampling works
// with any window; it decides so when its video starts. The video starts
// without that framebuffer when the window gives the same picture without
// it: a window, or a full screen at the desktop's size, with no
// multisampling. The choice holds until the video stops, so a later window
// that asks for multisampling or another full-screen size gets neither
// from a video started without it. A SDL12COMPAT_OPENGL_SCALING of the
// user's own is kept, as are the settings that only the framebuffer carries
// out (a scaled or high-density window, a window of another program's).
bool vorami_startVideo(const VideoRequest& window);

// The environment entry that the video starts set, put in before any other
// thread starts (the run's start-up) and taken out once every one of them
// has stopped (the run's end), so that a run leaves the environment as the
// user gave it. A video started first adds the entry itself.
void vorami_prepareVideoStarts();
void vorami_endVideoStarts();
