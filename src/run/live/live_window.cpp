// A live run's window: the last good picture kept with a red frame and the error's text, the drawing state set back.
#include "run/live/live_window.h"

#include <GL/gl.h>
// Made at build time from a font package, in the build tree.
#include <error_font.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "drawing/images.h"
#include "drawing/style_state.h"
#include "drawing/vertex_batch.h"
#include "ground/window_handle.h"
#include "view/lights_fog.h"
#include "view/projection.h"
#include "window/window_setup.h"

namespace {

constexpr int kFrameWidth = 6;
// Space between the frame and the text, in font pixels.
constexpr int kTextMargin = 3;
// The font grows by whole pixels until about this many characters fill a
// line or this many lines fill the window, so the text reads the same on a
// small window and on a large screen.
constexpr int kWantedColumns = 64;
constexpr int kWantedRows = 12;

// The printable ASCII glyphs, in cells of 16 columns and 6 rows.
constexpr int kFirstGlyph = 32;
constexpr int kGlyphCount = 95;
constexpr int kAtlasColumns = 16;
constexpr int kAtlasRows = (kGlyphCount + kAtlasColumns - 1) / kAtlasColumns;

// The last good picture, copied on the graphics side before each swap.
GLuint kept = 0;
int kept_width = 0;
int kept_height = 0;

std::string error_text;
GLuint font = 0;
int font_width = 1;
int font_height = 1;

// The context `kept` and `font` were made in (vorami_windowContext).
uint32_t textures_context = 0;

// Forgets the textures of a context that has gone with its window: the
// names mean nothing in the window's new one.
void forgetTexturesOfAnEarlierContext() {
  if (textures_context == vorami_windowContext()) return;
  textures_context = vorami_windowContext();
  kept = 0;
  kept_width = 0;
  kept_height = 0;
  font = 0;
}

void fillRectangle(int x, int y, int width, int height) { glRecti(x, y, x + width, y + height); }

int powerOfTwoAtLeast(int size) {
  int power = 1;
  while (power < size) power *= 2;
  return power;
}

// The font as an alpha texture, made once.
void makeFontTexture() {
  font_width = powerOfTwoAtLeast(kAtlasColumns * kErrorFontWidth);
  font_height = powerOfTwoAtLeast(kAtlasRows * kErrorFontHeight);
  std::vector<unsigned char> alpha(size_t(font_width) * size_t(font_height), 0);
  for (int glyph = 0; glyph < kGlyphCount; ++glyph) {
    const int left = glyph % kAtlasColumns * kErrorFontWidth;
    const int top = glyph / kAtlasColumns * kErrorFontHeight;
    for (int row = 0; row < kErrorFontHeight; ++row)
      for (int column = 0; column < kErrorFontWidth; ++column)
        if (kErrorFontRows[glyph][row] >> (kErrorFontWidth - 1 - column) & 1)
          alpha[size_t(top + row) * size_t(font_width) + size_t(left + column)] = 255;
  }
  glGenTextures(1, &font);
  glBindTexture(GL_TEXTURE_2D, font);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_ALPHA, font_width, font_height, 0, GL_ALPHA, GL_UNSIGNED_BYTE, alpha.data());
  glPopClientAttrib();
}

// Printable ASCII as it is, a tab as a blank and any other character (a
// UTF-8 sequence counts once) as a question mark.
std::string printable(const std::string& text) {
  std::string shown;
  for (unsigned char c : text) {
    if (c == '\n' || (c >= kFirstGlyph && c < kFirstGlyph + kGlyphCount))
      shown += char(c);
    else if (c == '\t')
      shown += ' ';
    else if (c < 0x80 || c >= 0xC0)
      shown += '?';
  }
  return shown;
}

// The first `rows` lines of the text broken into lines of at most `columns`
// characters, at a blank where there is one and at its line breaks.
std::vector<std::string> wrapped(const std::string& text, size_t columns, size_t rows) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (lines.size() < rows && start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    size_t at = start;
    do {
      size_t cut = end - at;
      if (cut > columns) {
        const size_t blank = text.rfind(' ', at + columns);
        cut = blank != std::string::npos && blank > at ? blank - at : columns;
      }
      lines.push_back(text.substr(at, cut));
      at += cut;
      if (at < end && text[at] == ' ') ++at;
    } while (lines.size() < rows && at < end);
    start = end + 1;
  }
  return lines;
}

void drawGlyphs(const std::vector<std::string>& lines, int left, int top, int scale) {
  const int width = kErrorFontWidth * scale;
  const int height = kErrorFontHeight * scale;
  glBegin(GL_QUADS);
  for (size_t line = 0; line < lines.size(); ++line) {
    const int y = top - int(line + 1) * height;
    for (size_t at = 0; at < lines[line].size(); ++at) {
      const int glyph = (unsigned char)lines[line][at] - kFirstGlyph;
      if (glyph <= 0) continue;  // a blank
      const int x = left + int(at) * width;
      const float s = float(glyph % kAtlasColumns * kErrorFontWidth) / float(font_width);
      const int atlasRow = glyph / kAtlasColumns;
      const float t = float(atlasRow * kErrorFontHeight) / float(font_height);
      const float s2 = s + float(kErrorFontWidth) / float(font_width);
      const float t2 = t + float(kErrorFontHeight) / float(font_height);
      glTexCoord2f(s, t2);
      glVertex2i(x, y);
      glTexCoord2f(s2, t2);
      glVertex2i(x + width, y);
      glTexCoord2f(s2, t);
      glVertex2i(x + width, y + height);
      glTexCoord2f(s, t);
      glVertex2i(x, y + height);
    }
  }
  glEnd();
}

// The error's text inside the frame from its top left, white with a black
// shadow so it reads over any picture; the lines that do not fit are left out.
void drawErrorText() {
  if (error_text.empty()) return;
  const WindowHandle& window = vorami_windowHandle();
  const int inside_width = window.width - 2 * kFrameWidth;
  const int inside_height = window.height - 2 * kFrameWidth;
  const int scale = std::max(
      1, std::min(inside_width / (kWantedColumns * kErrorFontWidth), inside_height / (kWantedRows * kErrorFontHeight)));
  const int margin = kTextMargin * scale;
  // The shadow reaches one font pixel right of and below each glyph.
  const int columns = (inside_width - 2 * margin - scale) / (kErrorFontWidth * scale);
  const int rows = (inside_height - 2 * margin - scale) / (kErrorFontHeight * scale);
  if (columns <= 0 || rows <= 0) return;
  const std::vector<std::string> lines = wrapped(error_text, size_t(columns), size_t(rows));
  if (!font) makeFontTexture();
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, font);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glEnable(GL_ALPHA_TEST);
  glAlphaFunc(GL_GREATER, 0.5f);
  const int left = kFrameWidth + margin;
  const int top = window.height - kFrameWidth - margin;
  glColor3f(0, 0, 0);
  drawGlyphs(lines, left + scale, top - scale, scale);
  glColor3f(1, 1, 1);
  drawGlyphs(lines, left, top, scale);
}

}  // namespace

void vorami_liveSetErrorText(const std::string& text) { error_text = printable(text); }

void vorami_liveKeepPicture() {
  if (!vorami_gfxReady()) return;
  forgetTexturesOfAnEarlierContext();
  const WindowHandle& window = vorami_windowHandle();
  glPushAttrib(GL_TEXTURE_BIT);
  if (!kept) glGenTextures(1, &kept);
  glBindTexture(GL_TEXTURE_2D, kept);
  if (kept_width != window.width || kept_height != window.height) {
    kept_width = window.width;
    kept_height = window.height;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glCopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 0, 0, kept_width, kept_height, 0);
  } else {
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, kept_width, kept_height);
  }
  glPopAttrib();
}

void vorami_liveShowKeptPicture() {
  // The broken script may have stopped inside a shape, where OpenGL would
  // refuse all that follows; it runs no more, so what it held goes.
  vorami_resetBatchState();
  if (!vorami_gfxReady()) return;
  forgetTexturesOfAnEarlierContext();
  const WindowHandle& window = vorami_windowHandle();
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  for (GLenum matrix : {GL_PROJECTION, GL_MODELVIEW, GL_TEXTURE}) {
    glMatrixMode(matrix);
    glPushMatrix();
    glLoadIdentity();
  }
  glMatrixMode(GL_PROJECTION);
  glOrtho(0, window.width, 0, window.height, -1, 1);
  for (GLenum capability : {GL_LIGHTING, GL_FOG, GL_DEPTH_TEST, GL_BLEND, GL_CULL_FACE, GL_ALPHA_TEST, GL_SCISSOR_TEST,
                            GL_STENCIL_TEST, GL_POLYGON_STIPPLE})
    glDisable(capability);
  glViewport(0, 0, window.width, window.height);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  if (kept) {
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, kept);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex2i(0, 0);
    glTexCoord2f(1, 0);
    glVertex2i(kept_width, 0);
    glTexCoord2f(1, 1);
    glVertex2i(kept_width, kept_height);
    glTexCoord2f(0, 1);
    glVertex2i(0, kept_height);
    glEnd();
    glDisable(GL_TEXTURE_2D);
  }
  glColor3f(1, 0, 0);
  fillRectangle(0, 0, window.width, kFrameWidth);
  fillRectangle(0, window.height - kFrameWidth, window.width, kFrameWidth);
  fillRectangle(0, 0, kFrameWidth, window.height);
  fillRectangle(window.width - kFrameWidth, 0, kFrameWidth, window.height);
  drawErrorText();
  for (GLenum matrix : {GL_TEXTURE, GL_MODELVIEW, GL_PROJECTION}) {
    glMatrixMode(matrix);
    glPopMatrix();
  }
  glPopAttrib();
}

void vorami_liveResetDrawingState() {
  // Held drawing first: a shape left open would swallow the other resets.
  vorami_resetBatchState();
  if (vorami_hasWindow())
    vorami_forgetWindowTitle();
  else
    vorami_resetWindowState();
  vorami_resetStyleState();
  // The view before the lights, whose positions go through its modelview.
  vorami_resetViewState();
  vorami_resetLightsFogState();
  vorami_resetImageState();
}
