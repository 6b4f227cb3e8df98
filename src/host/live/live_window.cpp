// A live run's window: the last good picture kept with a red frame, the drawing state set back.
#include "host/live/live_window.h"

#include <GL/gl.h>

#include <initializer_list>

#include "drawing/vertex_batch.h"
#include "ground/window_handle.h"

namespace {

// The width is in pixels, because vorami_liveShowKeptPicture draws with one unit to the pixel.
constexpr int kFrameWidth = 6;

// The last good picture, copied on the graphics side before each swap.
GLuint kept = 0;
// Size of the storage behind the kept texture. It starts at 0 by 0, so the first picture takes the
// allocating branch of vorami_liveKeepPicture.
int kept_width = 0;
int kept_height = 0;

// glRecti wants two opposite corners, so the size is added to the origin: 634, 0, 6, 480 fills
// from (634, 0) to (640, 480).
void fillRectangle(int x, int y, int width, int height) { glRecti(x, y, x + width, y + height); }

}  // namespace

void vorami_liveKeepPicture() {
  if (!vorami_gfxReady()) return;
  // Binding the kept texture would replace the one the script has bound; the matching pop brings
  // that binding back.
  glPushAttrib(GL_TEXTURE_BIT);
  if (!kept) glGenTextures(1, &kept);
  glBindTexture(GL_TEXTURE_2D, kept);
  if (kept_width != screen_width || kept_height != screen_height) {
    kept_width = screen_width;
    kept_height = screen_height;
    // OpenGL's default minifying filter needs mipmaps. With level 0 alone the texture would count
    // as incomplete and would not be drawn.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glCopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 0, 0, kept_width, kept_height, 0);
  } else {
    // At an unchanged size the pixels go into the storage already there, without allocating again.
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, kept_width, kept_height);
  }
  glPopAttrib();
}

void vorami_liveShowKeptPicture() {
  if (!vorami_gfxReady()) return;
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  // glPushAttrib does not save the matrices themselves, so each one is pushed on its own stack.
  for (GLenum matrix : {GL_PROJECTION, GL_MODELVIEW, GL_TEXTURE}) {
    glMatrixMode(matrix);
    glPushMatrix();
    glLoadIdentity();
  }
  glMatrixMode(GL_PROJECTION);
  // The origin is at the lower left, as in the copied texture, so the picture comes out upright.
  glOrtho(0, screen_width, 0, screen_height, -1, 1);
  for (GLenum capability : {GL_LIGHTING, GL_FOG, GL_DEPTH_TEST, GL_BLEND, GL_CULL_FACE, GL_ALPHA_TEST, GL_SCISSOR_TEST,
                            GL_STENCIL_TEST, GL_POLYGON_STIPPLE})
    glDisable(capability);
  glViewport(0, 0, screen_width, screen_height);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  if (kept) {
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, kept);
    // Replacing ignores the current colour, which would otherwise tint the picture.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex2i(0, 0);
    glTexCoord2f(1, 0);
    // The quad has the size of the copy, not of the window, so a picture kept at another size is
    // not stretched.
    glVertex2i(kept_width, 0);
    glTexCoord2f(1, 1);
    glVertex2i(kept_width, kept_height);
    glTexCoord2f(0, 1);
    glVertex2i(0, kept_height);
    glEnd();
    // With texturing left on, the frame would take its colour from the picture instead of plain
    // red.
    glDisable(GL_TEXTURE_2D);
  }
  glColor3f(1, 0, 0);
  fillRectangle(0, 0, screen_width, kFrameWidth);
  fillRectangle(0, screen_height - kFrameWidth, screen_width, kFrameWidth);
  fillRectangle(0, 0, kFrameWidth, screen_height);
  fillRectangle(screen_width - kFrameWidth, 0, kFrameWidth, screen_height);
  for (GLenum matrix : {GL_TEXTURE, GL_MODELVIEW, GL_PROJECTION}) {
    glMatrixMode(matrix);
    glPopMatrix();
  }
  // Restores the matrix mode too, which the loop above leaves at GL_PROJECTION.
  glPopAttrib();
}

void vorami_liveResetDrawingState() {
  if (!vorami_gfxReady()) return;
  // GL_MODELVIEW comes last so that it stays the current matrix mode, as in a new context.
  for (GLenum matrix : {GL_TEXTURE, GL_PROJECTION, GL_MODELVIEW}) {
    glMatrixMode(matrix);
    glLoadIdentity();
  }
  for (GLenum capability :
       {GL_LIGHTING,        GL_LIGHT0,         GL_LIGHT1,     GL_LIGHT2,       GL_LIGHT3,       GL_LIGHT4,
        GL_LIGHT5,          GL_LIGHT6,         GL_LIGHT7,     GL_FOG,          GL_DEPTH_TEST,   GL_TEXTURE_2D,
        GL_BLEND,           GL_CULL_FACE,      GL_ALPHA_TEST, GL_SCISSOR_TEST, GL_STENCIL_TEST, GL_LINE_STIPPLE,
        GL_POLYGON_STIPPLE, GL_COLOR_MATERIAL, GL_NORMALIZE,  GL_LINE_SMOOTH,  GL_POINT_SMOOTH, GL_POLYGON_SMOOTH})
    glDisable(capability);
  glBindTexture(GL_TEXTURE_2D, 0);
  glViewport(0, 0, screen_width, screen_height);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  glBlendFunc(GL_ONE, GL_ZERO);
  glDepthFunc(GL_LESS);
  glDepthMask(GL_TRUE);
  glLineWidth(1);
  glPointSize(1);
  glColor4f(1, 1, 1, 1);
  glClearColor(0, 0, 0, 0);
  // OpenGL itself starts with smooth shading; flat is what vorami_luaSize sets when it opens the
  // window.
  glShadeModel(GL_FLAT);
}
