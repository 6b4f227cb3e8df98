// Images: files loaded into textures, textured rectangles, texturing on and off.
#include "drawing/images.h"

#include <SOIL/SOIL.h>

#include <cstdio>
#include <string>
#include <vector>

#include "drawing/image_decoders.h"
#include "drawing/image_header.h"
#include "drawing/vertex_batch.h"
#include "ground/arguments.h"
#include "ground/load_failure.h"
#include "ground/loaded_files.h"
#include "ground/window_handle.h"
#include "render/renderer.h"

namespace {

// Every texture loaded, until the state is reset.
struct ImageState {
  std::vector<unsigned int> textures;
};

ImageState images;

// SOIL gives no reason for some failures (a null text) when none came before.
// The last line names the file, so that a demo loading many knows which.
void reportLoadFailure(const char* path, const char* reason) {
  std::fputs("SOIL loading error: \n", stderr);
  std::fflush(stderr);
  if (reason) std::fputs(reason, stderr);
  std::fputs("\n", stderr);
  std::fflush(stderr);
  vorami_reportFailedLoad("loadImage", path);
}

}  // namespace

int vorami_gfxLoadImage(const char* path) {
  vorami_noteLoadedFile(path);
  // Neither case reaches SOIL; the texts are SOIL's own for the same failures.
  if (!path) {
    reportLoadFailure(path, "Unable to open file");
    return 0;
  }
  if (!vorami_hasWindow()) {
    reportLoadFailure(path, "Failed to generate an OpenGL texture name; missing OpenGL context?");
    return 0;
  }
  // SOIL decodes whatever picture a header promises: a damaged file could
  // cost seconds and much memory to decode into garbage, or stall or crash
  // its decoder. Such a file fails as corrupt instead.
  if (!vorami_imageHeaderFitsFile(path)) {
    reportLoadFailure(path, "Image not of any known type, or corrupt");
    return 0;
  }
  // PNG and JPEG pixels come from their own libraries, the others from
  // SOIL's decoder; SOIL makes the texture of them all as of its own pixels.
  DecodedImage decoded;
  const DecodeResult decoding = vorami_decodePngOrJpeg(path, decoded);
  // A JPEG libjpeg cannot read goes to SOIL, which gives its own reason,
  // unless SOIL's decoder would read tables the file never defined.
  if (decoding == DecodeResult::Damaged ||
      (decoding == DecodeResult::NotDecoded && !vorami_jpegScansHaveTheirTables(path))) {
    reportLoadFailure(path, "Image not of any known type, or corrupt");
    return 0;
  }
  if (decoding == DecodeResult::NotDecoded && !vorami_decodeOtherFormat(path, decoded)) {
    reportLoadFailure(path, SOIL_last_result());
    return 0;
  }
  vorami_stretchLineToPowerOfTwo(decoded);
  vorami_gfxFlush();
  const unsigned int texture =
      vorami_renderer().createTexture(decoded.pixels.data(), decoded.width, decoded.height, decoded.channels);
  if (texture == 0)
    reportLoadFailure(path, SOIL_last_result());
  else
    images.textures.push_back(texture);
  return static_cast<int>(texture);
}

void vorami_resetImageState() {
  if (vorami_gfxReady()) vorami_renderer().deleteTextures(images.textures.data(), images.textures.size());
  images.textures.clear();
}

void vorami_gfxShowImage(int texture, float x, float y, float w, float h) {
  if (!vorami_gfxReady()) return;
  Renderer& renderer = vorami_renderer();
  renderer.useTexture(static_cast<unsigned int>(texture));
  renderer.pushMatrix(MatrixStack::Modelview);
  // Scale first: x and y count in widths and heights of the rectangle.
  renderer.multiplyScale(MatrixStack::Modelview, w, h, 1.0f);
  renderer.multiplyTranslate(MatrixStack::Modelview, x, y, 0.0f);
  const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  renderer.setColor(white);
  renderer.beginPrimitive(Primitive::Quads);
  // The unit square's corners, counter-clockwise from the origin, each its
  // own texture coordinate.
  const float corners[4][2] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}};
  for (const auto& corner : corners) {
    const float texCoord[4] = {corner[0], corner[1], 0.0f, 1.0f};
    renderer.setTexCoord(texCoord);
    renderer.vertex(corner[0], corner[1], 0.0);
  }
  renderer.endPrimitive();
  renderer.popMatrix(MatrixStack::Modelview);
  renderer.textureOff();
}

void vorami_gfxUseTexture(int texture) {
  if (vorami_gfxReady()) vorami_renderer().useTexture(static_cast<unsigned int>(texture));
}

void vorami_gfxNoTexture() {
  if (vorami_gfxReady()) vorami_renderer().textureOff();
}

namespace {

void warnLoadImage(lua_State* state) {
  vorami_warnInsideShape(state);
  if (!vorami_hasWindow()) vorami_warnCall(state, "ran before the window exists (size makes it), so it returns 0");
}

// Texture 0 is what a failed load returns; OpenGL draws it as no texture.
void warnTexture(lua_State* state, const char* result) {
  vorami_warnDrawingCall(state, 1);
  if (lua_tointeger(state, 1) == 0) vorami_warnCall(state, std::string("got texture 0, so ") + result);
}

void warnImage(lua_State* state) {
  const int count = lua_gettop(state);
  if (count != 5) {
    vorami_warnInsideShape(state);
    vorami_warnCall(state, "got " + vorami_countText(count, "argument") + "; needs 5, so nothing is drawn");
    return;
  }
  vorami_warnNonNumbers(state, 2, 5);
  warnTexture(state, "it draws a white rectangle");
}

int vorami_luaLoadImage(lua_State* state) {
  if (vorami_argumentWarnings) warnLoadImage(state);
  lua_pushinteger(state, vorami_gfxLoadImage(lua_tolstring(state, 1, nullptr)));
  return 1;
}

int vorami_luaImage(lua_State* state) {
  if (vorami_argumentWarnings) warnImage(state);
  if (lua_gettop(state) != 5) return 0;
  const int texture = static_cast<int>(lua_tointeger(state, 1));
  vorami_gfxShowImage(texture, vorami_floatArgument(state, 2), vorami_floatArgument(state, 3),
                      vorami_floatArgument(state, 4), vorami_floatArgument(state, 5));
  return 0;
}

int vorami_luaUseTexture(lua_State* state) {
  if (vorami_argumentWarnings) warnTexture(state, "what follows is drawn untextured");
  vorami_gfxUseTexture(static_cast<int>(lua_tointeger(state, 1)));
  return 0;
}

int vorami_luaNoTexture(lua_State* state) {
  if (vorami_argumentWarnings) vorami_warnInsideShape(state);
  vorami_gfxNoTexture();
  return 0;
}

const ScriptFunction imagesFunctions[] = {
    {41, "loadImage", vorami_luaLoadImage, ScriptResult::Number},
    {42, "image", vorami_luaImage},
    {43, "useTexture", vorami_luaUseTexture},
    {44, "noTexture", vorami_luaNoTexture},
};

}  // namespace

const ScriptTopic vorami_imagesTopic = vorami_topic(imagesFunctions);
