// The fixed-function renderer: OpenGL 1.x, vertex arrays and immediate mode.
#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>
#include <SDL.h>
#include <SOIL/SOIL.h>

#include <vector>

#include "render/blend_factors.h"
#include "render/fixed/fixed_renderer.h"

namespace {

// SOIL_FLAG_MIPMAPS | SOIL_FLAG_INVERT_Y | SOIL_FLAG_COMPRESS_TO_DXT | SOIL_FLAG_NTSC_SAFE_RGB
const unsigned int kTextureFlags = 178;

// OpenGL's initial light values: light 0 is white, the others black.
const GLfloat kPositionAtStart[4] = {0, 0, 1, 0};
// Black but opaque: the fourth value is alpha, which stays 1.
const GLfloat kAmbientAtStart[4] = {0, 0, 0, 1};
const GLfloat kFirstDiffuseAtStart[4] = {1, 1, 1, 1};
const GLfloat kOtherDiffuseAtStart[4] = {0, 0, 0, 1};
// Four values to match the other parameters, though OpenGL reads only the first three of a spot
// direction.
const GLfloat kSpotDirectionAtStart[4] = {0, 0, -1, 0};
const GLfloat kFogColorAtStart[4] = {0, 0, 0, 0};
const unsigned int kLightCount = 8;

// The last enumerator breaks out to the return below the switch, so every path returns a value;
// with no default, compilers that check enum switches can point out a new enumerator left without
// a case. The fog and primitive mappings below are built the same way.
GLenum glLightParameter(LightParameter parameter) {
  switch (parameter) {
    case LightParameter::Position: return GL_POSITION;
    case LightParameter::Ambient: return GL_AMBIENT;
    case LightParameter::Diffuse: return GL_DIFFUSE;
    case LightParameter::SpotDirection: break;
  }
  return GL_SPOT_DIRECTION;
}

GLint glFogMode(FogFormula formula) {
  switch (formula) {
    case FogFormula::Linear: return GL_LINEAR;
    case FogFormula::Exponential: return GL_EXP;
    case FogFormula::SquaredExponential: break;
  }
  return GL_EXP2;
}

GLenum glPrimitive(Primitive primitive) {
  switch (primitive) {
    case Primitive::Points: return GL_POINTS;
    case Primitive::Lines: return GL_LINES;
    case Primitive::LineStrip: return GL_LINE_STRIP;
    case Primitive::LineLoop: return GL_LINE_LOOP;
    case Primitive::Triangles: return GL_TRIANGLES;
    case Primitive::TriangleStrip: return GL_TRIANGLE_STRIP;
    case Primitive::Quads: return GL_QUADS;
    case Primitive::QuadStrip: return GL_QUAD_STRIP;
    case Primitive::Polygon: break;
  }
  return GL_POLYGON;
}

// Strips, loops and polygons; the other primitives are of independent pieces.
bool isStrip(Primitive primitive) {
  // Decides whether drawRuns may use a plain glDrawArrays or must keep each run's start and count
  // apart: vertices of two joined strips would be connected to each other. A primitive added to
  // the enum counts as a strip through the default until it gets a case here.
  switch (primitive) {
    case Primitive::Points:
    case Primitive::Lines:
    case Primitive::Triangles:
    case Primitive::Quads: return false;
    default: return true;
  }
}

// Makes `stack` the one the matrix calls act on.
void selectStack(MatrixStack stack) { glMatrixMode(stack == MatrixStack::Projection ? GL_PROJECTION : GL_MODELVIEW); }

// Two runs are of one form when they take the same attributes from the arrays and the rest from
// the same vertex. `valuesFrom` is compared even when all three vary, which at worst costs a
// redundant useForm.
bool sameForm(const VertexRun& a, const VertexRun& b) {
  return a.valuesFrom == b.valuesFrom && a.varying.color == b.varying.color &&
         a.varying.texCoord == b.varying.texCoord && a.varying.normal == b.varying.normal;
}

class FixedRenderer final : public Renderer {
 public:
  void drawRuns(const VertexRuns& runs) override {
    // Returns before the push below, so the client state stays balanced, and before the array
    // pointers are looked at.
    if (runs.runCount == 0) return;
    // Saves the array pointers and enables, which the matching pop restores. The current colour,
    // texture coordinate and normal are not part of this state, so the values useForm sets outlive
    // the call.
    glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    const VertexAttributes* base = runs.attributes;
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, sizeof(VertexPosition), runs.positions);
    // The attributes are interleaved, 11 floats to a vertex: each pointer starts at its field in
    // vertex 0 and steps a whole VertexAttributes to the next. Setting a pointer does not enable
    // its array; useForm does that run by run.
    glColorPointer(4, GL_FLOAT, sizeof(VertexAttributes), base->color);
    glTexCoordPointer(4, GL_FLOAT, sizeof(VertexAttributes), base->texCoord);
    glNormalPointer(GL_FLOAT, sizeof(VertexAttributes), base->normal);
    // The run whose form OpenGL currently has, null before the first. It points into the caller's
    // runs, which must stay in place during the call.
    const VertexRun* inForce = nullptr;
    for (size_t run = 0; run < runs.runCount;) {
      const VertexRun& head = runs.runs[run];
      // Skipping this for a run of the same form is sound because the current values of its
      // disabled arrays are untouched by drawing. An enabled array leaves its current value
      // undefined after a draw, so a change of form has to set the values anew.
      if (!inForce || !sameForm(*inForce, head)) useForm(runs, head);
      inForce = &head;
      const GLenum primitive = glPrimitive(head.primitive);
      if (!isStrip(head.primitive)) {
        // `first` counts vertices from the start of the shared arrays, so the pointers need no
        // moving between runs.
        glDrawArrays(primitive, head.first, head.count);
        ++run;
        continue;
      }
      // Consecutive strips of one kind and form in one call, each starting
      // afresh as its own glBegin would (stipple included).
      stripFirsts.clear();
      // Clearing keeps the vectors' capacity, so later batches allocate only when they hold more
      // strips than any before.
      stripCounts.clear();
      // The head always matches itself, so at least one strip is gathered and `run` moves on. Line
      // strips (first 0, count 4) and (4, 3) of one form give firsts {0, 4} and counts {4, 3}: one
      // call, two separate strips. A triangle run after them ends the batch and is drawn on the
      // next pass, keeping the order.
      for (; run < runs.runCount && runs.runs[run].primitive == head.primitive && sameForm(head, runs.runs[run]);
           ++run) {
        stripFirsts.push_back(runs.runs[run].first);
        stripCounts.push_back(runs.runs[run].count);
      }
      glMultiDrawArrays(primitive, stripFirsts.data(), stripCounts.data(), static_cast<GLsizei>(stripFirsts.size()));
    }
    glPopClientAttrib();
  }

  void submitDrawing() override { glFlush(); }

  void beginPrimitive(Primitive primitive) override { glBegin(glPrimitive(primitive)); }
  void vertex(double x, double y, double z) override { glVertex3d(x, y, z); }
  void endPrimitive() override { glEnd(); }

  void setColor(const float color[4]) override { glColor4fv(color); }
  void setTexCoord(const float texCoord[4]) override { glTexCoord4fv(texCoord); }
  void setNormal(const float normal[3]) override { glNormal3fv(normal); }
  // Asks OpenGL itself, as no copy is kept here. After drawRuns the values that came from arrays
  // are undefined until set again.
  void currentAttributes(VertexAttributes& attributes) override {
    glGetFloatv(GL_CURRENT_COLOR, attributes.color);
    glGetFloatv(GL_CURRENT_TEXTURE_COORDS, attributes.texCoord);
    glGetFloatv(GL_CURRENT_NORMAL, attributes.normal);
  }

  void setShading(Shading shading) override { glShadeModel(shading == Shading::Flat ? GL_FLAT : GL_SMOOTH); }
  void setLineWidth(float width) override { glLineWidth(width); }
  void setPointSize(float size) override { glPointSize(size); }
  // Enables the stipple as well as setting it; stippleOff leaves factor and pattern in the
  // context.
  void setStipple(uint16_t factor, uint16_t pattern) override {
    glEnable(GL_LINE_STIPPLE);
    // OpenGL clamps the factor to 1..256 itself.
    glLineStipple(factor, pattern);
  }
  void stippleOff() override { glDisable(GL_LINE_STIPPLE); }
  void setBlend(const Blend& blend) override {
    glEnable(GL_BLEND);
    // Subtract takes the weighted old colour from the weighted new one: with both factors One, new
    // 0.75 over old 0.25 gives 0.5.
    glBlendEquation(blend.equation == BlendEquation::Add ? GL_FUNC_ADD : GL_FUNC_SUBTRACT);
    glBlendFunc(vorami_glBlendFactor(blend.source), vorami_glBlendFactor(blend.destination));
  }
  void blendOff() override { glDisable(GL_BLEND); }
  void resetStyle() override {
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glShadeModel(GL_FLAT);
    glLineWidth(1.0f);
    glPointSize(1.0f);
    glDisable(GL_LINE_STIPPLE);
    // All 16 bits set draws every pixel. The pattern is stored apart from the enable, so switching
    // the stipple off alone would leave the old one behind.
    glLineStipple(1, 0xFFFF);
    glDisable(GL_BLEND);
    glBlendEquation(GL_FUNC_ADD);
    glBlendFunc(GL_ONE, GL_ZERO);
  }

  void pushMatrix(MatrixStack stack) override {
    selectStack(stack);
    glPushMatrix();
  }
  void popMatrix(MatrixStack stack) override {
    selectStack(stack);
    glPopMatrix();
  }
  void loadIdentity(MatrixStack stack) override {
    selectStack(stack);
    glLoadIdentity();
  }
  void emptyMatrixStack(MatrixStack stack) override {
    selectStack(stack);
    GLint depth = 1;
    // The depth counts the top matrix itself, so a stack never pushed reads 1 and pops nothing,
    // while a depth of 3 takes two pops. Popping the last matrix would be an OpenGL error.
    glGetIntegerv(stack == MatrixStack::Projection ? GL_PROJECTION_STACK_DEPTH : GL_MODELVIEW_STACK_DEPTH, &depth);
    for (; depth > 1; --depth) glPopMatrix();
    glLoadIdentity();
  }
  void multiplyOrtho(MatrixStack stack, double left, double right, double bottom, double top, double zNear,
                     double zFar) override {
    selectStack(stack);
    glOrtho(left, right, bottom, top, zNear, zFar);
  }
  void multiplyPerspective(MatrixStack stack, double fov, double aspect, double zNear, double zFar) override {
    selectStack(stack);
    gluPerspective(fov, aspect, zNear, zFar);
  }
  void multiplyLookAt(MatrixStack stack, const double eyeCentreUp[9]) override {
    selectStack(stack);
    const double* v = eyeCentreUp;
    gluLookAt(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]);
  }
  void readMatrix(MatrixStack stack, float matrix[16]) override {
    // Each stack has a query of its own, so reading needs no selectStack and leaves the matrix
    // mode alone.
    glGetFloatv(stack == MatrixStack::Projection ? GL_PROJECTION_MATRIX : GL_MODELVIEW_MATRIX, matrix);
  }
  void loadMatrix(MatrixStack stack, const float matrix[16]) override {
    selectStack(stack);
    glLoadMatrixf(matrix);
  }
  void multiplyScale(MatrixStack stack, float x, float y, float z) override {
    selectStack(stack);
    glScalef(x, y, z);
  }
  void multiplyTranslate(MatrixStack stack, float x, float y, float z) override {
    selectStack(stack);
    glTranslatef(x, y, z);
  }
  void setViewport(int32_t x, int32_t y, int32_t width, int32_t height) override { glViewport(x, y, width, height); }
  void setDepthTest(bool on) override {
    if (on)
      glEnable(GL_DEPTH_TEST);
    else
      glDisable(GL_DEPTH_TEST);
  }

  unsigned int createTexture(const unsigned char* pixels, int32_t width, int32_t height, int32_t channels) override {
    // SOIL uploads uncompressed levels as tightly packed rows, which OpenGL
    // reads only with an unpack alignment of 1; with the default of 4, narrow
    // RGB and grey levels come out sheared and are read past their end.
    GLint alignment = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const GLuint texture = SOIL_create_OGL_texture(pixels, width, height, channels, SOIL_CREATE_NEW_ID, kTextureFlags);
    // Puts back the alignment read above, so other pixel uploads find the setting they had. For
    // scale, an RGB row 3 pixels wide is 9 bytes, which an alignment of 4 would step over as 12.
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    return texture;
  }
  void deleteTextures(const unsigned int* textures, size_t count) override {
    if (count > 0) glDeleteTextures(static_cast<GLsizei>(count), textures);
    glDisable(GL_TEXTURE_2D);
    // Runs even for a count of 0, so no texture stays bound whichever names were passed.
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  void useTexture(unsigned int texture) override {
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, texture);
  }
  void textureOff() override { glDisable(GL_TEXTURE_2D); }

  void setLighting(bool on) override {
    if (on)
      glEnable(GL_LIGHTING);
    else
      glDisable(GL_LIGHTING);
  }
  void setLightOn(unsigned int light, bool on) override {
    if (on)
      glEnable(GL_LIGHT0 + light);
    else
      glDisable(GL_LIGHT0 + light);
  }
  void setLight(unsigned int light, LightParameter parameter, const float values[4]) override {
    // OpenGL numbers its light names consecutively, so light 3 is GL_LIGHT0 + 3. A position or
    // spot direction is transformed by the modelview at this moment; later matrix changes do not
    // move the light.
    glLightfv(GL_LIGHT0 + light, glLightParameter(parameter), values);
  }
  void setFog(bool on) override {
    if (!on) {
      glDisable(GL_FOG);
      return;
    }
    glEnable(GL_FOG);
    // The hint is given again on every switch-on, because resetLightsFog sets it back to
    // GL_DONT_CARE.
    glHint(GL_FOG_HINT, GL_NICEST);
  }
  void setFogFormula(FogFormula formula) override { glFogi(GL_FOG_MODE, glFogMode(formula)); }
  void setFogDensity(float density) override { glFogf(GL_FOG_DENSITY, density); }
  void setFogRange(float start, float end) override {
    glFogf(GL_FOG_START, start);
    glFogf(GL_FOG_END, end);
  }
  void setFogColor(const float color[4]) override { glFogfv(GL_FOG_COLOR, color); }
  void resetLightsFog() override {
    glDisable(GL_LIGHTING);
    // Positions and directions go through the modelview matrix: the identity,
    // whatever the script left (kept aside without a push, as its stack may be
    // full).
    GLint matrixMode = GL_MODELVIEW;
    // The mode is saved because loading the identity needs the modelview selected, whichever stack
    // was in use before.
    glGetIntegerv(GL_MATRIX_MODE, &matrixMode);
    glMatrixMode(GL_MODELVIEW);
    GLfloat modelview[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
    glLoadIdentity();
    for (unsigned int number = 0; number < kLightCount; ++number) {
      const GLenum light = GL_LIGHT0 + number;
      glDisable(light);
      glLightfv(light, GL_POSITION, kPositionAtStart);
      glLightfv(light, GL_AMBIENT, kAmbientAtStart);
      // Only light 0 starts with a white diffuse colour in OpenGL.
      glLightfv(light, GL_DIFFUSE, number == 0 ? kFirstDiffuseAtStart : kOtherDiffuseAtStart);
      glLightfv(light, GL_SPOT_DIRECTION, kSpotDirectionAtStart);
    }
    // Restored while the modelview is still the selected stack; setting the mode back first could
    // overwrite the projection.
    glLoadMatrixf(modelview);
    glMatrixMode(static_cast<GLenum>(matrixMode));
    glDisable(GL_FOG);
    glFogi(GL_FOG_MODE, GL_EXP);
    glFogf(GL_FOG_DENSITY, 1.0f);
    glFogf(GL_FOG_START, 0.0f);
    glFogf(GL_FOG_END, 1.0f);
    glFogfv(GL_FOG_COLOR, kFogColorAtStart);
    glHint(GL_FOG_HINT, GL_DONT_CARE);
  }

  // All of its state is the context's.
  void windowMade(int32_t, int32_t) override {}

  void clear(const float color[4], bool depthToo) override {
    // The clear colour is context state, so it persists after this clear.
    glClearColor(color[0], color[1], color[2], color[3]);
    glClear(depthToo ? GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT : GL_COLOR_BUFFER_BIT);
  }
  void swapBuffers() override { SDL_GL_SwapBuffers(); }

 private:
  // Hands OpenGL the attributes in the run's form, with the values of its
  // `valuesFrom` vertex as the current ones.
  static void useForm(const VertexRuns& runs, const VertexRun& run) {
    // `valuesFrom` must index a real vertex even when every attribute varies, as the reference is
    // taken regardless.
    const VertexAttributes& values = runs.attributes[run.valuesFrom];
    if (run.varying.color) {
      glEnableClientState(GL_COLOR_ARRAY);
    } else {
      glDisableClientState(GL_COLOR_ARRAY);
      // Set after the array is disabled, so this one value serves each vertex of the run.
      glColor4fv(values.color);
    }
    if (run.varying.texCoord) {
      glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    } else {
      glDisableClientState(GL_TEXTURE_COORD_ARRAY);
      glTexCoord4fv(values.texCoord);
    }
    if (run.varying.normal) {
      glEnableClientState(GL_NORMAL_ARRAY);
    } else {
      glDisableClientState(GL_NORMAL_ARRAY);
      glNormal3fv(values.normal);
    }
  }

  // The strips of one multi-draw call, kept to reuse their room.
  std::vector<GLint> stripFirsts;
  // Parallel to stripFirsts: entry i of both describes one strip.
  std::vector<GLsizei> stripCounts;
};

}  // namespace

Renderer& vorami_fixedRenderer() {
  // Built on the first call and kept until the program ends. Construction makes no OpenGL call, so
  // fetching the renderer needs no window yet.
  static FixedRenderer fixed;
  return fixed;
}
