// The renderer on shaders: primitives gathered on the CPU into points, lines
// and triangles, drawn from a streaming vertex buffer by the program of the
// features in force.
#include "render/shaders/shader_renderer.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "render/blend_factors.h"
#include "render/shaders/gl_functions.h"
#include "render/shaders/matrix_stack.h"
#include "render/shaders/run_arrays.h"
#include "render/shaders/shader_sources.h"
#include "render/shaders/texture_pixels.h"

namespace {

// One vertex as the program reads it.
struct GpuVertex {
  float position[3];
  float color[4];
  float texCoord[4];
  float normal[3];
  // The window offset of a wide line's corner, and the stipple's distance.
  float lineExtra[3];
};

const unsigned int kLightCount = 8;
const float kPositionAtStart[4] = {0, 0, 1, 0};
const float kAmbientAtStart[4] = {0, 0, 0, 1};
const float kFirstDiffuseAtStart[4] = {1, 1, 1, 1};
const float kOtherDiffuseAtStart[4] = {0, 0, 0, 1};

// The widest line the fixed pipeline draws on Mesa, in pixels.
constexpr float kWidestLine = 255.0f;

// What the gathered vertices are: drawn as points, lines, or triangles, the
// triangles of wide lines apart from the others, as only lines are stippled.
enum class Gathered { Nothing, Points, Lines, WideLines, Triangles };

bool isLine(Primitive primitive) {
  return primitive == Primitive::Lines || primitive == Primitive::LineStrip || primitive == Primitive::LineLoop;
}

// Vertex `i` of the runs, with the attributes of the run's form.
GpuVertex vertexOf(const VertexRuns& runs, const VertexRun& run, int32_t i) {
  GpuVertex vertex;
  std::memcpy(vertex.position, runs.positions[i].xyz, sizeof vertex.position);
  const VertexAttributes& own = runs.attributes[i];
  const VertexAttributes& values = runs.attributes[run.valuesFrom];
  std::memcpy(vertex.color, (run.varying.color ? own : values).color, sizeof vertex.color);
  std::memcpy(vertex.texCoord, (run.varying.texCoord ? own : values).texCoord, sizeof vertex.texCoord);
  std::memcpy(vertex.normal, (run.varying.normal ? own : values).normal, sizeof vertex.normal);
  vertex.lineExtra[0] = vertex.lineExtra[1] = vertex.lineExtra[2] = 0.0f;
  return vertex;
}

// The inverse transpose of the matrix's upper 3 x 3, column-major, which
// takes normals into the eye's space.
void normalMatrixOf(const Matrix4& matrix, float normal[9]) {
  const float* m = matrix.m;
  const float a = m[0], b = m[4], c = m[8], d = m[1], e = m[5], f = m[9], g = m[2], h = m[6], i = m[10];
  const float cofactors[9] = {e * i - f * h,    -(d * i - f * g), d * h - e * g,    -(b * i - c * h), a * i - c * g,
                              -(a * h - b * g), b * f - c * e,    -(a * f - c * d), a * e - b * d};
  const float determinant = a * cofactors[0] + b * cofactors[1] + c * cofactors[2];
  const float scale = determinant == 0.0f ? 0.0f : 1.0f / determinant;
  // Row r of the inverse transpose is row r of the cofactors; stored by columns.
  for (int row = 0; row < 3; ++row)
    for (int column = 0; column < 3; ++column) normal[column * 3 + row] = cofactors[row * 3 + column] * scale;
}

class ShaderRenderer final : public Renderer {
 public:
  ShaderRenderer() { resetCurrent(); }

  // Points, triangles and thin solid lines are drawn from the arrays as they
  // are; the rest is gathered, in the runs' order.
  void drawRuns(const VertexRuns& runs) override {
    int32_t end = 0;
    bool anyVarying = false;
    for (size_t index = 0; index < runs.runCount; ++index) {
      const VertexRun& run = runs.runs[index];
      GLenum mode = 0;
      if (!arrayMode(run.primitive, mode)) continue;
      end = std::max(end, run.first + run.count);
      anyVarying |= run.varying.color || run.varying.texCoord || run.varying.normal;
    }
    bool uploaded = false;
    for (size_t index = 0; index < runs.runCount; ++index) {
      const VertexRun& run = runs.runs[index];
      GLenum mode = 0;
      if (!arrayMode(run.primitive, mode)) {
        primitiveVertices_.clear();
        for (int32_t i = run.first; i < run.first + run.count; ++i)
          primitiveVertices_.push_back(vertexOf(runs, run, i));
        gatherPrimitive(run.primitive, primitiveVertices_);
        continue;
      }
      flush();
      const Gathered kind = mode == GL_POINTS      ? Gathered::Points
                            : mode == GL_TRIANGLES ? Gathered::Triangles
                                                   : Gathered::Lines;
      // Unlit, a colour alike at every vertex is the program's, as Mesa's
      // fixed pipeline draws it: the vertices then carry their positions alone.
      const bool constantColor = !run.varying.color && !lighting_;
      if (!useProgram(kind, constantColor ? runs.attributes[run.valuesFrom].color : nullptr)) continue;
      if (!uploaded) runArrays_.upload(runs, end, anyVarying);
      uploaded = true;
      runArrays_.bindForm(runs, run);
      glDrawArrays(mode, run.first, run.count);
    }
    flush();
    finishDrawing();
  }

  void submitDrawing() override { glFlush(); }

  void beginPrimitive(Primitive primitive) override {
    immediatePrimitive_ = primitive;
    primitiveVertices_.clear();
  }
  void vertex(double x, double y, double z) override {
    GpuVertex vertex{};
    vertex.position[0] = float(x);
    vertex.position[1] = float(y);
    vertex.position[2] = float(z);
    std::memcpy(vertex.color, current_.color, sizeof vertex.color);
    std::memcpy(vertex.texCoord, current_.texCoord, sizeof vertex.texCoord);
    std::memcpy(vertex.normal, current_.normal, sizeof vertex.normal);
    primitiveVertices_.push_back(vertex);
  }
  void endPrimitive() override {
    gatherPrimitive(immediatePrimitive_, primitiveVertices_);
    flush();
    finishDrawing();
  }

  void setColor(const float color[4]) override { std::memcpy(current_.color, color, sizeof current_.color); }
  void setTexCoord(const float texCoord[4]) override {
    std::memcpy(current_.texCoord, texCoord, sizeof current_.texCoord);
  }
  void setNormal(const float normal[3]) override { std::memcpy(current_.normal, normal, sizeof current_.normal); }
  void currentAttributes(VertexAttributes& attributes) override { attributes = current_; }

  void setShading(Shading shading) override { flatShading_ = shading == Shading::Flat; }
  // Lines are whole pixels wide, as Mesa rounds them; points as large as
  // asked, as Mesa draws them.
  // OpenGL draws no line wider than its driver's widest, 255 pixels on
  // Mesa; a wider one would put the parallelogram's corners out at infinity.
  void setLineWidth(float width) override { lineWidth_ = std::fmin(std::round(width), kWidestLine); }
  void setPointSize(float size) override { pointSize_ = size; }
  void setStipple(uint16_t factor, uint16_t pattern) override {
    stippled_ = true;
    stippleFactor_ = factor < 1 ? 1 : factor > 256 ? 256 : factor;
    stipplePattern_ = pattern;
  }
  void stippleOff() override { stippled_ = false; }
  void setBlend(const Blend& blend) override {
    glEnable(GL_BLEND);
    glBlendEquation(blend.equation == BlendEquation::Add ? GL_FUNC_ADD : GL_FUNC_SUBTRACT);
    glBlendFunc(vorami_glBlendFactor(blend.source), vorami_glBlendFactor(blend.destination));
  }
  void blendOff() override { glDisable(GL_BLEND); }
  void resetStyle() override {
    resetCurrent();
    flatShading_ = true;
    lineWidth_ = pointSize_ = 1.0f;
    stippled_ = false;
    stippleFactor_ = 1;
    stipplePattern_ = 0xFFFF;
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glDisable(GL_BLEND);
    glBlendEquation(GL_FUNC_ADD);
    glBlendFunc(GL_ONE, GL_ZERO);
  }

  void pushMatrix(MatrixStack stack) override { stackOf(stack).push(); }
  void popMatrix(MatrixStack stack) override { stackOf(stack).pop(); }
  void loadIdentity(MatrixStack stack) override { stackOf(stack).load(vorami_identityMatrix()); }
  void emptyMatrixStack(MatrixStack stack) override { stackOf(stack).empty(); }
  void multiplyOrtho(MatrixStack stack, double left, double right, double bottom, double top, double zNear,
                     double zFar) override {
    stackOf(stack).multiplyOrtho(left, right, bottom, top, zNear, zFar);
  }
  void multiplyPerspective(MatrixStack stack, double fov, double aspect, double zNear, double zFar) override {
    stackOf(stack).multiplyPerspective(fov, aspect, zNear, zFar);
  }
  void multiplyLookAt(MatrixStack stack, const double eyeCentreUp[9]) override {
    stackOf(stack).multiplyLookAt(eyeCentreUp);
  }
  void readMatrix(MatrixStack stack, float matrix[16]) override {
    std::memcpy(matrix, stackOf(stack).top().m, sizeof(Matrix4));
  }
  void loadMatrix(MatrixStack stack, const float matrix[16]) override {
    Matrix4 loaded;
    std::memcpy(loaded.m, matrix, sizeof loaded.m);
    stackOf(stack).load(loaded);
  }
  void multiplyScale(MatrixStack stack, float x, float y, float z) override { stackOf(stack).multiplyScale(x, y, z); }
  void multiplyTranslate(MatrixStack stack, float x, float y, float z) override {
    stackOf(stack).multiplyTranslate(x, y, z);
  }
  void setViewport(int32_t x, int32_t y, int32_t width, int32_t height) override {
    viewport_[0] = x;
    viewport_[1] = y;
    viewport_[2] = width;
    viewport_[3] = height;
    glViewport(x, y, width, height);
  }
  void setDepthTest(bool on) override {
    if (on)
      glEnable(GL_DEPTH_TEST);
    else
      glDisable(GL_DEPTH_TEST);
  }

  unsigned int createTexture(const unsigned char* pixels, int32_t width, int32_t height, int32_t channels) override {
    const std::vector<TextureLevel> levels = vorami_textureLevels(pixels, width, height, channels);
    if (levels.empty()) return 0;
    // A picture larger than the GPU's largest texture starts at the first of
    // its levels that fits, as the fixed renderer's loader shrinks it.
    GLint largest = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
    size_t first = 0;
    while (first + 1 < levels.size() && (levels[first].width > largest || levels[first].height > largest)) ++first;
    GLuint texture = 0;
    glGenTextures(1, &texture);
    if (texture == 0) return 0;
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    GLint alignment = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glBindTexture(GL_TEXTURE_2D, texture);
    for (size_t level = first; level < levels.size(); ++level)
      glTexImage2D(GL_TEXTURE_2D, GLint(level - first), GL_RGBA8, levels[level].width, levels[level].height, 0, GL_RGBA,
                   GL_UNSIGNED_BYTE, levels[level].rgba.data());
    const GLint topLevel = GLint(levels.size() - 1 - first);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, topLevel);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // The fixed renderer's textures clamp with a transparent black border,
    // which the fragment shader adds to these.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
    textures_[texture] = topLevel;
    return texture;
  }
  void deleteTextures(const unsigned int* textures, size_t count) override {
    if (count > 0) glDeleteTextures(static_cast<GLsizei>(count), textures);
    for (size_t i = 0; i < count; ++i) textures_.erase(textures[i]);
    texture_ = 0;
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  // A name no texture of ours has (0 among them) draws as no texture, as an
  // incomplete texture does in the fixed pipeline.
  void useTexture(unsigned int texture) override { texture_ = textures_.count(texture) ? texture : 0; }
  void textureOff() override { texture_ = 0; }

  void setLighting(bool on) override { lighting_ = on; }
  void setLightOn(unsigned int light, bool on) override {
    if (light < kLightCount) lights_[light].on = on;
  }
  void setLight(unsigned int light, LightParameter parameter, const float values[4]) override {
    if (light >= kLightCount) return;
    Light& target = lights_[light];
    switch (parameter) {
      case LightParameter::Position: eyePosition(values, target.position); break;
      case LightParameter::Ambient: std::memcpy(target.ambient, values, sizeof target.ambient); break;
      case LightParameter::Diffuse: std::memcpy(target.diffuse, values, sizeof target.diffuse); break;
      // A spot's direction matters only with a cutoff below 180 degrees,
      // which the engine never sets: the light shines every way.
      case LightParameter::SpotDirection: break;
    }
  }
  void setFog(bool on) override { fog_ = on; }
  void setFogFormula(FogFormula formula) override { fogFormula_ = formula; }
  void setFogDensity(float density) override { fogDensity_ = density; }
  void setFogRange(float start, float end) override {
    fogStart_ = start;
    fogEnd_ = end;
  }
  void setFogColor(const float color[4]) override { std::memcpy(fogColor_, color, sizeof fogColor_); }
  void resetLightsFog() override {
    lighting_ = false;
    for (unsigned int number = 0; number < kLightCount; ++number) {
      Light& light = lights_[number];
      light.on = false;
      std::memcpy(light.position, kPositionAtStart, sizeof light.position);
      std::memcpy(light.ambient, kAmbientAtStart, sizeof light.ambient);
      std::memcpy(light.diffuse, number == 0 ? kFirstDiffuseAtStart : kOtherDiffuseAtStart, sizeof light.diffuse);
    }
    fog_ = false;
    fogFormula_ = FogFormula::Exponential;
    fogDensity_ = 1.0f;
    fogStart_ = 0.0f;
    fogEnd_ = 1.0f;
    std::memset(fogColor_, 0, sizeof fogColor_);
  }

  // A context without our vertex array is a new one: everything kept here goes
  // back to OpenGL's initial state, the viewport the whole window.
  void windowMade(int32_t width, int32_t height) override {
    GLint sampleBuffers = 0;
    glGetIntegerv(GL_SAMPLE_BUFFERS, &sampleBuffers);
    multisampled_ = sampleBuffers > 0;
    if (vertexArray_ != 0 && glIsVertexArray(vertexArray_)) return;
    forgetContext();
    projection_.empty();
    modelview_.empty();
    viewport_[0] = viewport_[1] = 0;
    viewport_[2] = width;
    viewport_[3] = height;
    resetStyle();
    resetLightsFog();
    texture_ = 0;
    textures_.clear();
    // Made at once, so that the next window can tell whether its context is this one.
    makeVertexArray();
  }

  void clear(const float color[4], bool depthToo) override {
    glClearColor(color[0], color[1], color[2], color[3]);
    glClear(depthToo ? GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT : GL_COLOR_BUFFER_BIT);
  }
  void swapBuffers() override { SDL_GL_SwapBuffers(); }

 private:
  struct Light {
    bool on;
    float position[4];  // in the eye's space, a point divided by its w
    float ambient[4];
    float diffuse[4];
  };

  // The mode a run is drawn in straight from the arrays (GL_POINTS is 0);
  // false when its vertices need the CPU: quads, polygons and triangle strips
  // to be split as Mesa splits them, wide lines to be widened and stippled
  // ones measured.
  bool arrayMode(Primitive primitive, GLenum& mode) const {
    const bool thinSolidLines = !stippled_ && lineWidth_ <= 1.0f;
    switch (primitive) {
      case Primitive::Points: mode = GL_POINTS; return true;
      case Primitive::Triangles: mode = GL_TRIANGLES; return true;
      case Primitive::Lines: mode = GL_LINES; return thinSolidLines;
      case Primitive::LineStrip: mode = GL_LINE_STRIP; return thinSolidLines;
      case Primitive::LineLoop: mode = GL_LINE_LOOP; return thinSolidLines;
      default: return false;
    }
  }

  MatrixStack4& stackOf(MatrixStack stack) { return stack == MatrixStack::Projection ? projection_ : modelview_; }

  void resetCurrent() {
    const VertexAttributes start = {{1, 1, 1, 1}, {0, 0, 0, 1}, {0, 0, 1}};
    current_ = start;
  }

  // A light's position through the modelview in force.
  void eyePosition(const float values[4], float position[4]) const {
    const float* m = modelview_.top().m;
    for (int row = 0; row < 4; ++row)
      position[row] = m[row] * values[0] + m[4 + row] * values[1] + m[8 + row] * values[2] + m[12 + row] * values[3];
    if (position[3] != 0.0f)
      for (int i = 0; i < 3; ++i) position[i] /= position[3];
  }

  // How far along its longer axis a wide line's ends move, in pixels, so
  // that it covers the pixels of that axis a thin line covers: those whose
  // diamond the line leaves, by OpenGL's rule (the first pixel's when the
  // line starts inside its diamond; not the last's when it ends inside it).
  // False when it covers none.
  static bool diamondEnds(const float from[2], const float to[2], int major, float& startShift, float& endShift) {
    const int minor = 1 - major;
    const float along = to[major] - from[major];
    // An end at infinity or not a number covers nothing the GPU would draw.
    if (along == 0 || !std::isfinite(along)) return false;
    auto inDiamond = [&](const float point[2]) {
      return std::fabs(point[major] - std::floor(point[major]) - 0.5f) +
                 std::fabs(point[minor] - std::floor(point[minor]) - 0.5f) <
             0.5f;
    };
    const bool up = along > 0;
    const float low = up ? from[major] : to[major], high = up ? to[major] : from[major];
    // The pixels whose middles the line passes strictly between its ends,
    // counted in floats: an end far outside the window is past any int.
    float first = std::floor(low + 0.5f), last = std::ceil(high - 0.5f) - 1;
    if (first + 0.5f <= low) first += 1;
    const float startPixel = std::floor(from[major]), endPixel = std::floor(to[major]);
    if (inDiamond(from)) {
      first = std::min(first, startPixel);
      last = std::max(last, startPixel);
    }
    if (inDiamond(to)) {
      if (up && last >= endPixel) last = endPixel - 1;
      if (!up && first <= endPixel) first = endPixel + 1;
    }
    if (first > last) return false;
    // Edges of the first and last pixel in the line's direction.
    const float start = up ? first : last + 1, end = up ? last + 1 : first;
    startShift = start - from[major];
    endShift = end - to[major];
    return true;
  }

  bool anyOutsideView(const std::vector<GpuVertex>& vertices) {
    projectionModelview_ = vorami_multiplyMatrices(projection_.top(), modelview_.top());
    const float* m = projectionModelview_.m;
    for (const GpuVertex& vertex : vertices) {
      const float* p = vertex.position;
      float clip[4];
      for (int row = 0; row < 4; ++row) clip[row] = m[row] * p[0] + m[4 + row] * p[1] + m[8 + row] * p[2] + m[12 + row];
      for (int axis = 0; axis < 3; ++axis)
        if (clip[axis] < -clip[3] || clip[axis] > clip[3]) return true;
    }
    return false;
  }

  float nearDistance(const GpuVertex& vertex) const {
    const float* m = projectionModelview_.m;
    const float* p = vertex.position;
    const float z = m[2] * p[0] + m[6] * p[1] + m[10] * p[2] + m[14];
    const float w = m[3] * p[0] + m[7] * p[1] + m[11] * p[2] + m[15];
    return z + w;
  }

  // Cuts the segment at the near plane, as OpenGL clips a line before it
  // widens or dashes it: the window has no place for what lies behind the
  // eye. False when nothing of it is in front.
  bool clipToNearPlane(GpuVertex& a, GpuVertex& b) const {
    const float da = nearDistance(a), db = nearDistance(b);
    if (da >= 0 && db >= 0) return true;
    if (da < 0 && db < 0) return false;
    GpuVertex& outside = da < 0 ? a : b;
    const GpuVertex& inside = da < 0 ? b : a;
    const float dOutside = da < 0 ? da : db, dInside = da < 0 ? db : da;
    const float t = dOutside / (dOutside - dInside);
    auto moveTowards = [t](float* values, const float* target, int count) {
      for (int i = 0; i < count; ++i) values[i] += (target[i] - values[i]) * t;
    };
    moveTowards(outside.position, inside.position, 3);
    moveTowards(outside.color, inside.color, 4);
    moveTowards(outside.texCoord, inside.texCoord, 4);
    moveTowards(outside.normal, inside.normal, 3);
    return true;
  }

  // Where a vertex lands in the window, in pixels.
  void windowPosition(const GpuVertex& vertex, float window[2]) const {
    const float* m = projectionModelview_.m;
    const float* p = vertex.position;
    float clip[4];
    for (int row = 0; row < 4; ++row) clip[row] = m[row] * p[0] + m[4 + row] * p[1] + m[8 + row] * p[2] + m[12 + row];
    const float w = clip[3] == 0.0f ? 1.0f : clip[3];
    window[0] = (clip[0] / w + 1.0f) * 0.5f * float(viewport_[2]) + float(viewport_[0]);
    window[1] = (clip[1] / w + 1.0f) * 0.5f * float(viewport_[3]) + float(viewport_[1]);
  }

  // Appends the primitive's vertices to what is gathered, as points, lines
  // or triangles split the way the fixed pipeline splits them: a quad
  // v0 v1 v2 v3 across v0 v2 (or v1 v3, below), a quad strip's quad as
  // (v2 v0 v3) (v0 v1 v3), a polygon as (vi vi+1 v0). A flat primitive takes
  // its colour from the vertex that comes last in each triangle: v0 of a
  // polygon, and v3 of a quad, which a flat quad split across v1 v3 has last
  // in both (the diagonal is not seen when both halves have one colour).
  void gatherPrimitive(Primitive primitive, const std::vector<GpuVertex>& v) {
    if (primitive == Primitive::Points) {
      gatherAs(Gathered::Points);
      gathered_.insert(gathered_.end(), v.begin(), v.end());
      return;
    }
    if (isLine(primitive)) {
      gatherLines(primitive, v);
      return;
    }
    gatherAs(Gathered::Triangles);
    const size_t n = v.size();
    auto triangle = [&](size_t a, size_t b, size_t c) {
      gathered_.push_back(v[a]);
      gathered_.push_back(v[b]);
      gathered_.push_back(v[c]);
    };
    // Mesa splits smooth quads across v0 v2, except in a draw with a vertex
    // outside the view, which its clipping stage splits across v1 v3.
    const bool splitAcrossV1V3 = primitive == Primitive::Quads && !flatShading_ && anyOutsideView(v);
    switch (primitive) {
      case Primitive::Triangles:
        for (size_t i = 0; i + 2 < n; i += 3) triangle(i, i + 1, i + 2);
        break;
      case Primitive::TriangleStrip:
        for (size_t i = 0; i + 2 < n; ++i)
          if (i % 2 == 0)
            triangle(i, i + 1, i + 2);
          else
            triangle(i + 1, i, i + 2);
        break;
      case Primitive::Quads:
        for (size_t i = 0; i + 3 < n; i += 4) {
          if (flatShading_ || splitAcrossV1V3) {
            triangle(i, i + 1, i + 3);
            triangle(i + 1, i + 2, i + 3);
          } else {
            triangle(i, i + 1, i + 2);
            triangle(i, i + 2, i + 3);
          }
        }
        break;
      case Primitive::QuadStrip:
        for (size_t i = 0; i + 3 < n; i += 2) {
          triangle(i + 2, i, i + 3);
          triangle(i, i + 1, i + 3);
        }
        break;
      default:
        for (size_t i = 1; i + 1 < n; ++i) triangle(i, i + 1, 0);
        break;
    }
  }

  // Lines: each segment's two ends, with the stipple's distance along its
  // line in pixels of the longer axis (going on along strips and loops,
  // starting afresh with each independent segment); wide lines as
  // parallelograms `lineWidth_` pixels across the shorter axis.
  void gatherLines(Primitive primitive, const std::vector<GpuVertex>& v) {
    segments_.clear();
    const size_t n = v.size();
    if (primitive == Primitive::Lines) {
      for (size_t i = 0; i + 1 < n; i += 2) segments_.push_back({i, i + 1, true});
    } else if (n >= 2) {
      for (size_t i = 0; i + 1 < n; ++i) segments_.push_back({i, i + 1, i == 0});
      if (primitive == Primitive::LineLoop) segments_.push_back({n - 1, 0, false});
    }
    if (segments_.empty()) return;
    projectionModelview_ = vorami_multiplyMatrices(projection_.top(), modelview_.top());
    const bool wide = lineWidth_ > 1.0f;
    gatherAs(wide ? Gathered::WideLines : Gathered::Lines);
    float distance = 0.0f;
    for (const Segment& segment : segments_) {
      GpuVertex a = v[segment.from], b = v[segment.to];
      float from[2] = {0, 0}, to[2] = {0, 0};
      if (segment.startsAfresh) distance = 0.0f;
      if ((stippled_ || wide) && !clipToNearPlane(a, b)) continue;
      if (stippled_ || wide) {
        windowPosition(a, from);
        windowPosition(b, to);
      }
      const float dx = to[0] - from[0], dy = to[1] - from[1];
      // The pattern's count goes on from one segment to the next by whole
      // pixels, as Mesa counts each segment's pixels.
      const float length = stippled_ ? std::fmax(std::fabs(dx), std::fabs(dy)) : 0.0f;
      a.lineExtra[2] = distance;
      b.lineExtra[2] = distance + length;
      distance += std::ceil(length);
      if (!wide) {
        gathered_.push_back(a);
        gathered_.push_back(b);
        continue;
      }
      GpuVertex corners[4] = {a, a, b, b};
      const float half = lineWidth_ * 0.5f;
      if (multisampled_) {
        // A multisampled line is a rectangle: its width square to it.
        const float span = std::sqrt(dx * dx + dy * dy);
        if (span == 0) continue;
        const float across[2] = {-dy / span * half, dx / span * half};
        for (int corner = 0; corner < 4; ++corner) {
          const float side = corner == 0 || corner == 3 ? -1.0f : 1.0f;
          corners[corner].lineExtra[0] = across[0] * side;
          corners[corner].lineExtra[1] = across[1] * side;
        }
      } else {
        const int major = std::fabs(dx) >= std::fabs(dy) ? 0 : 1, minor = 1 - major;
        float startShift = 0, endShift = 0;
        if (!diamondEnds(from, to, major, startShift, endShift)) continue;
        const float slope = (to[minor] - from[minor]) / (to[major] - from[major]);
        for (int corner = 0; corner < 4; ++corner) {
          const float shift = corner < 2 ? startShift : endShift;
          corners[corner].lineExtra[major] = shift;
          corners[corner].lineExtra[minor] = shift * slope + (corner == 0 || corner == 3 ? -half : half);
        }
      }
      // The end's colour last, as a flat line takes it.
      for (int index : {0, 1, 3, 1, 2, 3}) gathered_.push_back(corners[index]);
    }
  }

  void gatherAs(Gathered kind) {
    if (kind != gatheredKind_) flush();
    gatheredKind_ = kind;
  }

  // Draws what is gathered.
  void flush() {
    if (!gathered_.empty() && gatheredKind_ != Gathered::Nothing && useProgram(gatheredKind_)) {
      runArrays_.formLost();
      glBindVertexArray(vertexArray_);
      glBindBuffer(GL_ARRAY_BUFFER, buffer_);
      const GLsizeiptr bytes = GLsizeiptr(gathered_.size() * sizeof(GpuVertex));
      if (bytes > bufferBytes_) {
        glBufferData(GL_ARRAY_BUFFER, bytes, nullptr, GL_STREAM_DRAW);
        bufferBytes_ = bytes;
      }
      glBufferSubData(GL_ARRAY_BUFFER, 0, bytes, gathered_.data());
      const GLenum mode = gatheredKind_ == Gathered::Points  ? GL_POINTS
                          : gatheredKind_ == Gathered::Lines ? GL_LINES
                                                             : GL_TRIANGLES;
      glDrawArrays(mode, 0, GLsizei(gathered_.size()));
    }
    gathered_.clear();
    gatheredKind_ = Gathered::Nothing;
  }

  // The live window draws with the fixed pipeline: once a draw's calls are
  // made, nothing of ours stays bound.
  void finishDrawing() {
    if (!bound_) return;
    runArrays_.formLost();
    glBindVertexArray(0);
    glUseProgram(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    bound_ = false;
  }

  // The uniforms every program may have, by name.
  enum Uniform {
    Modelview,
    ProjectionModelview,
    NormalMatrix,
    ViewportSize,
    PointSize,
    LightOn,
    LightPosition,
    LightAmbient,
    LightDiffuse,
    Image,
    TextureMaxLevel,
    StippleFactor,
    StipplePattern,
    FogDensity,
    FogStart,
    FogEnd,
    FogColour,
    ConstantColor,
    UniformCount
  };
  struct Program {
    GLuint name;
    GLint locations[UniformCount];
  };

  // Binds the program for the state in force and what is drawn, with the
  // colour of every vertex where one is given, and sets its uniforms, unless
  // it is bound already since the last finishDrawing (the state cannot change
  // in between); builds it first where this context has none. False when it
  // cannot be built.
  bool useProgram(Gathered kind, const float* constantColor = nullptr) {
    const ShaderFeatures features{lighting_,
                                  flatShading_,
                                  texture_ != 0,
                                  stippled_ && (kind == Gathered::Lines || kind == Gathered::WideLines),
                                  kind == Gathered::WideLines,
                                  kind == Gathered::Points,
                                  fog_ ? int(fogFormula_) + 1 : 0,
                                  constantColor != nullptr};
    if (bound_ && boundKey_ == features.key()) {
      if (constantColor) glUniform4fv(boundColorAt_, 1, constantColor);
      return true;
    }
    if (!bound_) {
      if (vertexArray_ != 0 && !glIsVertexArray(vertexArray_)) forgetContext();
      if (vertexArray_ == 0) makeVertexArray();
    }
    auto found = programs_.find(features.key());
    if (found == programs_.end()) found = programs_.emplace(features.key(), buildProgram(features)).first;
    const Program& program = found->second;
    if (program.name == 0) return false;
    glUseProgram(program.name);
    bound_ = true;
    boundKey_ = features.key();
    boundColorAt_ = program.locations[ConstantColor];
    if (constantColor) glUniform4fv(boundColorAt_, 1, constantColor);
#ifndef __EMSCRIPTEN__
    glEnable(GL_PROGRAM_POINT_SIZE);
#endif
    const GLint* at = program.locations;
    projectionModelview_ = vorami_multiplyMatrices(projection_.top(), modelview_.top());
    glUniformMatrix4fv(at[Modelview], 1, GL_FALSE, modelview_.top().m);
    glUniformMatrix4fv(at[ProjectionModelview], 1, GL_FALSE, projectionModelview_.m);
    glUniform2f(at[ViewportSize], float(viewport_[2]), float(viewport_[3]));
    glUniform1f(at[PointSize], pointSize_);
    if (features.lighting) {
      float normal[9];
      normalMatrixOf(modelview_.top(), normal);
      glUniformMatrix3fv(at[NormalMatrix], 1, GL_FALSE, normal);
      GLint on[kLightCount];
      float positions[kLightCount][4], ambients[kLightCount][4], diffuses[kLightCount][4];
      for (unsigned int i = 0; i < kLightCount; ++i) {
        on[i] = lights_[i].on;
        std::memcpy(positions[i], lights_[i].position, sizeof positions[i]);
        std::memcpy(ambients[i], lights_[i].ambient, sizeof ambients[i]);
        std::memcpy(diffuses[i], lights_[i].diffuse, sizeof diffuses[i]);
      }
      glUniform1iv(at[LightOn], kLightCount, on);
      glUniform4fv(at[LightPosition], kLightCount, &positions[0][0]);
      glUniform4fv(at[LightAmbient], kLightCount, &ambients[0][0]);
      glUniform4fv(at[LightDiffuse], kLightCount, &diffuses[0][0]);
    }
    if (features.texturing) {
      glUniform1i(at[Image], 0);
      glUniform1i(at[TextureMaxLevel], textures_[texture_]);
      glBindTexture(GL_TEXTURE_2D, texture_);
    }
    if (features.stippled) {
      glUniform1f(at[StippleFactor], float(stippleFactor_));
      glUniform1i(at[StipplePattern], stipplePattern_);
    }
    if (features.fog != 0) {
      glUniform1f(at[FogDensity], fogDensity_);
      glUniform1f(at[FogStart], fogStart_);
      glUniform1f(at[FogEnd], fogEnd_);
      glUniform4fv(at[FogColour], 1, fogColor_);
    }
    return true;
  }

  // The names of another context are no longer ours.
  void forgetContext() {
    programs_.clear();
    vertexArray_ = buffer_ = 0;
    bufferBytes_ = 0;
    runArrays_.forget();
  }

  static GLuint compile(GLenum kind, const std::string& source) {
    const GLuint shader = glCreateShader(kind);
    const char* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint compiled = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (compiled == GL_TRUE) return shader;
    char log[1024] = "";
    glGetShaderInfoLog(shader, sizeof log, nullptr, log);
    std::fprintf(stderr, "vorami: a shader of the renderer does not compile: %s\n", log);
    std::fflush(stderr);
    glDeleteShader(shader);
    return 0;
  }

  // The program of the features; its name 0 when it does not build.
  static Program buildProgram(const ShaderFeatures& features) {
    Program program{};
    const GLuint vertexShader = compile(GL_VERTEX_SHADER, vorami_vertexShaderSource(features));
    const GLuint fragmentShader = compile(GL_FRAGMENT_SHADER, vorami_fragmentShaderSource(features));
    if (vertexShader != 0 && fragmentShader != 0) {
      program.name = glCreateProgram();
      glAttachShader(program.name, vertexShader);
      glAttachShader(program.name, fragmentShader);
      for (GLuint input = 0; input < VertexInputCount; ++input)
        glBindAttribLocation(program.name, input, kVertexInputNames[input]);
      glLinkProgram(program.name);
      GLint linked = GL_FALSE;
      glGetProgramiv(program.name, GL_LINK_STATUS, &linked);
      if (linked != GL_TRUE) {
        glDeleteProgram(program.name);
        program.name = 0;
      }
    }
    glDeleteShader(vertexShader);
    glDeleteShader(fragmentShader);
    const char* const uniforms[UniformCount] = {
        "modelview",      "projectionModelview", "normalMatrix", "viewportSize", "pointSize",       "lightOn",
        "lightPosition",  "lightAmbient",        "lightDiffuse", "image",        "textureMaxLevel", "stippleFactor",
        "stipplePattern", "fogDensity",          "fogStart",     "fogEnd",       "fogColor",        "constantColor"};
    for (int i = 0; i < UniformCount; ++i)
      program.locations[i] = program.name != 0 ? glGetUniformLocation(program.name, uniforms[i]) : -1;
    return program;
  }

  void makeVertexArray() {
    glGenVertexArrays(1, &vertexArray_);
    glGenBuffers(1, &buffer_);
    bufferBytes_ = 0;
    glBindVertexArray(vertexArray_);
    glBindBuffer(GL_ARRAY_BUFFER, buffer_);
    const GLint sizes[] = {3, 4, 4, 3, 3};
    const size_t offsets[] = {offsetof(GpuVertex, position), offsetof(GpuVertex, color), offsetof(GpuVertex, texCoord),
                              offsetof(GpuVertex, normal), offsetof(GpuVertex, lineExtra)};
    for (GLuint location = 0; location < VertexInputCount; ++location) {
      glEnableVertexAttribArray(location);
      glVertexAttribPointer(location, sizes[location], GL_FLOAT, GL_FALSE, sizeof(GpuVertex),
                            reinterpret_cast<const void*>(offsets[location]));  // NOLINT(performance-no-int-to-ptr)
    }
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
  }

  struct Segment {
    size_t from, to;
    bool startsAfresh;
  };

  MatrixStack4 projection_, modelview_;
  Matrix4 projectionModelview_ = vorami_identityMatrix();
  int32_t viewport_[4] = {0, 0, 640, 480};
  VertexAttributes current_{};
  Primitive immediatePrimitive_ = Primitive::Points;
  bool flatShading_ = true;
  // Whether the window has samples (antialias), which makes wide lines rectangles.
  bool multisampled_ = false;
  float lineWidth_ = 1.0f, pointSize_ = 1.0f;
  bool stippled_ = false;
  int stippleFactor_ = 1, stipplePattern_ = 0xFFFF;
  unsigned int texture_ = 0;
  // Our textures, each with its smallest level's number.
  std::unordered_map<unsigned int, GLint> textures_;
  bool lighting_ = false;
  Light lights_[kLightCount] = {};
  bool fog_ = false;
  FogFormula fogFormula_ = FogFormula::Exponential;
  float fogDensity_ = 1.0f, fogStart_ = 0.0f, fogEnd_ = 1.0f;
  float fogColor_[4] = {0, 0, 0, 0};

  std::vector<GpuVertex> primitiveVertices_, gathered_;
  Gathered gatheredKind_ = Gathered::Nothing;
  std::vector<Segment> segments_;
  // Each set of features' program, built when first drawn with.
  std::unordered_map<unsigned int, Program> programs_;
  GLuint vertexArray_ = 0, buffer_ = 0;
  GLsizeiptr bufferBytes_ = 0;
  RunArrays runArrays_;
  // Whether a program of ours is bound, and which.
  bool bound_ = false;
  unsigned int boundKey_ = 0;
  GLint boundColorAt_ = -1;
};

}  // namespace

Renderer& vorami_shaderRenderer() {
  static ShaderRenderer shaders;
  return shaders;
}
