// The check, before a capture starts, that it can have an OpenGL context whose pictures read back.
#include "run/capture/context_check.h"

#include <GL/gl.h>
#include <SDL.h>

#include <cstdlib>

#include "ground/video_start.h"
#include "run/capture/picture_reader.h"

namespace {

constexpr int kSide = 16;
// No channel at either end, so neither a black nor a white read passes.
constexpr int kRed = 204, kGreen = 102, kBlue = 51;

std::string driverName() {
  // SDL returns null here while no video driver is running.
  char name[64];
  return SDL_VideoDriverName(name, sizeof name) ? name : "unknown";
}

std::string colourText(int red, int green, int blue) {
  return std::to_string(red) + " " + std::to_string(green) + " " + std::to_string(blue);
}

// One step of tolerance allows for rounding when a colour goes through a float and back to 8 bits.
bool near(int value, int wanted) { return std::abs(value - wanted) <= 1; }

// Needs the video already started. The reason is put together here, while the driver's name can
// still be asked for.
bool clearAndReadBack(std::string& reason) {
  const std::string driver = "the " + driverName() + " video driver";
  // SDL applies these attributes when the video mode is set, so they must come before that call.
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
  if (!SDL_SetVideoMode(kSide, kSide, 32, SDL_OPENGL)) {
    reason = driver + " gives no OpenGL context: " + SDL_GetError();
    return false;
  }
  glClearColor(kRed / 255.0f, kGreen / 255.0f, kBlue / 255.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  PictureReader reader;
  std::shared_ptr<const CapturedPicture> picture;
  // Nothing is swapped, so the cleared picture is still in the back buffer. Taking the number just
  // started completes that read at once; if the buffer cannot be mapped, the reader has no earlier
  // picture to return and the pointer stays null.
  if (reader.readBackBuffer(kSide, kSide)) picture = reader.take(reader.lastStarted());
  if (!picture || picture->width != kSide || picture->height != kSide) {
    reason = "the OpenGL context of " + driver + " gives no picture back";
    return false;
  }
  // The middle pixel is at row 8, column 8: (8 * 16 + 8) * 4 = byte 544. Its bytes run blue,
  // green, red, hence index 2 for red.
  const uint8_t* pixel = &picture->bgrx[(size_t(kSide / 2) * kSide + kSide / 2) * 4];
  if (!near(pixel[2], kRed) || !near(pixel[1], kGreen) || !near(pixel[0], kBlue)) {
    reason = "the OpenGL context of " + driver + " reads back " + colourText(pixel[2], pixel[1], pixel[0]) +
             " from a picture cleared to " + colourText(kRed, kGreen, kBlue);
    return false;
  }
  return true;
}

}  // namespace

bool vorami_captureCanReadPictures(std::string& reason) {
  if (!vorami_startVideo({kSide, kSide, false, false})) {
    reason = std::string("the display library's video does not start: ") + SDL_GetError();
    return false;
  }
  // The result is kept so that the video is shut down whether or not the check passed.
  bool readsBack = clearAndReadBack(reason);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  return readsBack;
}
