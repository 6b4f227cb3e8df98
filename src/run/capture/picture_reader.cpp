// Reads the window's pictures back through two pixel-buffer objects in turn.
#include "run/capture/picture_reader.h"

#include <EGL/egl.h>
#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glx.h>
#include <SDL.h>

#include <cstring>

namespace {

PFNGLGENBUFFERSPROC genBuffers;
PFNGLBINDBUFFERPROC bindBuffer;
PFNGLBUFFERDATAPROC bufferData;
PFNGLMAPBUFFERPROC mapBuffer;
PFNGLUNMAPBUFFERPROC unmapBuffer;

bool loadBufferFunctions() {
  genBuffers = reinterpret_cast<PFNGLGENBUFFERSPROC>(SDL_GL_GetProcAddress("glGenBuffers"));
  bindBuffer = reinterpret_cast<PFNGLBINDBUFFERPROC>(SDL_GL_GetProcAddress("glBindBuffer"));
  bufferData = reinterpret_cast<PFNGLBUFFERDATAPROC>(SDL_GL_GetProcAddress("glBufferData"));
  mapBuffer = reinterpret_cast<PFNGLMAPBUFFERPROC>(SDL_GL_GetProcAddress("glMapBuffer"));
  unmapBuffer = reinterpret_cast<PFNGLUNMAPBUFFERPROC>(SDL_GL_GetProcAddress("glUnmapBuffer"));
  return genBuffers && bindBuffer && bufferData && mapBuffer && unmapBuffer;
}

// The display library makes its context through GLX on an X display and
// through EGL on Wayland and with no display at all (its offscreen driver).
void* currentContext() {
  if (void* context = glXGetCurrentContext()) return context;
  return eglGetCurrentContext();
}

}  // namespace

PictureReader::PictureReader() = default;
// The buffers go with the GL context at shut-down.
PictureReader::~PictureReader() = default;

// A new video mode may bring a new GL context, in which our buffers no
// longer exist; they are then made again.
bool PictureReader::buffersWork() {
  void* context = currentContext();
  if (context && context == context_) return true;
  if (!context || !loadBufferFunctions()) return false;
  context_ = context;
  for (Slot& slot : slots_) {
    slot = Slot{};
    genBuffers(1, &slot.buffer);
  }
  return true;
}

bool PictureReader::readBackBuffer(int width, int height) {
  ++started_;
  if (!buffersWork()) return false;
  Slot& slot = slots_[started_ % 2];
  if (slot.number) complete(slot);
  size_t bytes = size_t(width) * size_t(height) * 4;
  bindBuffer(GL_PIXEL_PACK_BUFFER, slot.buffer);
  if (bytes != slot.bytes) {
    bufferData(GL_PIXEL_PACK_BUFFER, GLsizeiptr(bytes), nullptr, GL_STREAM_READ);
    slot.bytes = bytes;
  }
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glReadPixels(0, 0, width, height, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
  bindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  slot.number = started_;
  slot.width = width;
  slot.height = height;
  return true;
}

// A picture whose read was lost with its context stands for the one before.
void PictureReader::complete(Slot& slot) {
  auto picture = std::make_shared<CapturedPicture>();
  picture->width = slot.width;
  picture->height = slot.height;
  picture->bgrx.resize(slot.bytes);
  bindBuffer(GL_PIXEL_PACK_BUFFER, slot.buffer);
  const uint8_t* mapped = static_cast<const uint8_t*>(mapBuffer(GL_PIXEL_PACK_BUFFER, GL_READ_ONLY));
  if (mapped) {
    // GL's rows run bottom first.
    size_t rowBytes = size_t(slot.width) * 4;
    for (int y = 0; y < slot.height; ++y)
      std::memcpy(&picture->bgrx[size_t(y) * rowBytes], mapped + size_t(slot.height - 1 - y) * rowBytes, rowBytes);
    unmapBuffer(GL_PIXEL_PACK_BUFFER);
    latest_ = picture;
  }
  bindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  completed_ = slot.number;
  slot.number = 0;
}

std::shared_ptr<const CapturedPicture> PictureReader::take(int64_t number) {
  if (number > completed_ && currentContext() == context_ && context_) {
    Slot* first = &slots_[0];
    Slot* second = &slots_[1];
    if (second->number && (!first->number || second->number < first->number)) std::swap(first, second);
    for (Slot* slot : {first, second})
      if (slot->number && slot->number <= number) complete(*slot);
  }
  return latest_;
}
