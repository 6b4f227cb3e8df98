// Lines, triangles and shapes held back in vertex arrays until the next flush.
#define GL_GLEXT_PROTOTYPES
#include "drawing/vertex_batch.h"

#include <GL/glext.h>

#include <cstring>
#include <vector>

#include "ground/window_handle.h"

namespace {

// Positions and the other attributes in arrays of their own, so a draw whose
// attributes are all alike reads the positions alone.
struct Position {
  float xyz[3];
};

struct Attributes {
  float color[4];
  float texCoord[4];
  float normal[3];
};

// A stretch of the vertices drawn as one primitive.
struct Run {
  GLenum primitive;
  GLint first;
  GLsizei count;
};

// Where the script is with beginShape: outside any shape, inside one whose
// vertices are gathered, or inside one that a flush handed to OpenGL's own
// glBegin, where every call goes to OpenGL as it comes (other calls made
// inside a shape are OpenGL errors, and stay so).
enum class ShapeState { Outside, Gathering, Immediate };

// Past this many vertices, a new primitive flushes first.
const size_t kFlushAt = 1 << 16;

std::vector<Position> positions;
std::vector<Attributes> attributes;
std::vector<Run> runs;
std::vector<GLint> strip_firsts;
std::vector<GLsizei> strip_counts;
ShapeState shape = ShapeState::Outside;
GLenum shape_primitive = GL_POINTS;
size_t shape_first = 0;

// Which attributes differ somewhere from those of the first vertex; the
// others are drawn as one current value instead of an array.
struct Varying {
  bool color;
  bool texCoord;
  bool normal;
};
Varying varying;

// True while the current attributes live here rather than in OpenGL.
bool holding = false;
Attributes current;

// The vertices of one primitive in a primitive of independent pieces, 0 for
// strips, fans, loops and polygons, where each run stays whole.
GLsizei pieceSize(GLenum primitive) {
  switch (primitive) {
    case GL_POINTS: return 1;
    case GL_LINES: return 2;
    case GL_TRIANGLES: return 3;
    case GL_QUADS: return 4;
    default: return 0;
  }
}

void holdCurrent() {
  if (holding) return;
  glGetFloatv(GL_CURRENT_COLOR, current.color);
  glGetFloatv(GL_CURRENT_TEXTURE_COORDS, current.texCoord);
  glGetFloatv(GL_CURRENT_NORMAL, current.normal);
  holding = true;
}

// Makes room for a new primitive outside any shape and holds the current
// attributes.
void startPrimitive() {
  if (positions.size() >= kFlushAt) vorami_gfxFlush();
  holdCurrent();
}

void addVertex(const float position[3]) {
  if (positions.empty()) {
    varying = {};
  } else {
    const Attributes& first = attributes.front();
    // Alike in every bit, as GL is handed them; +0 and -0 differing only splits a batch.
    // NOLINTBEGIN(bugprone-suspicious-memory-comparison)
    varying.color |= std::memcmp(current.color, first.color, sizeof current.color) != 0;
    varying.texCoord |= std::memcmp(current.texCoord, first.texCoord, sizeof current.texCoord) != 0;
    varying.normal |= std::memcmp(current.normal, first.normal, sizeof current.normal) != 0;
    // NOLINTEND(bugprone-suspicious-memory-comparison)
  }
  positions.push_back({{position[0], position[1], position[2]}});
  attributes.push_back(current);
}

// Adds the vertices from `first` to the end as a run, joined to the run
// before when both are the same primitive of independent pieces; a partial
// last piece, which OpenGL would skip, is dropped so the pieces after it
// stay aligned.
void addRun(GLenum primitive, size_t first) {
  const GLsizei piece = pieceSize(primitive);
  GLsizei count = static_cast<GLsizei>(positions.size() - first);
  if (piece > 0) {
    count -= count % piece;
    positions.resize(first + count);
    attributes.resize(first + count);
  }
  if (count == 0) return;
  if (piece > 0 && !runs.empty() && runs.back().primitive == primitive) {
    runs.back().count += count;
    return;
  }
  runs.push_back({primitive, static_cast<GLint>(first), count});
}

void drawRuns() {
  if (runs.empty()) return;
  glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
  const Attributes* base = attributes.data();
  glEnableClientState(GL_VERTEX_ARRAY);
  glVertexPointer(3, GL_FLOAT, sizeof(Position), positions.data());
  // The flush sets the current attributes again afterwards.
  if (varying.color) {
    glEnableClientState(GL_COLOR_ARRAY);
    glColorPointer(4, GL_FLOAT, sizeof(Attributes), base->color);
  } else {
    glColor4fv(base->color);
  }
  if (varying.texCoord) {
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(4, GL_FLOAT, sizeof(Attributes), base->texCoord);
  } else {
    glTexCoord4fv(base->texCoord);
  }
  if (varying.normal) {
    glEnableClientState(GL_NORMAL_ARRAY);
    glNormalPointer(GL_FLOAT, sizeof(Attributes), base->normal);
  } else {
    glNormal3fv(base->normal);
  }
  for (size_t run = 0; run < runs.size();) {
    const GLenum primitive = runs[run].primitive;
    if (pieceSize(primitive) > 0) {
      glDrawArrays(primitive, runs[run].first, runs[run].count);
      ++run;
      continue;
    }
    // Consecutive strips of one kind in one call, each starting afresh as
    // its own glBegin would (stipple included).
    strip_firsts.clear();
    strip_counts.clear();
    for (; run < runs.size() && runs[run].primitive == primitive; ++run) {
      strip_firsts.push_back(runs[run].first);
      strip_counts.push_back(runs[run].count);
    }
    glMultiDrawArrays(primitive, strip_firsts.data(), strip_counts.data(), static_cast<GLsizei>(strip_firsts.size()));
  }
  glPopClientAttrib();
}

void sendVertex(size_t vertex) {
  glColor4fv(attributes[vertex].color);
  glTexCoord4fv(attributes[vertex].texCoord);
  glNormal3fv(attributes[vertex].normal);
  glVertex3fv(positions[vertex].xyz);
}

void immediateLine(const float from[3], const float to[3]) {
  glBegin(GL_LINES);
  glVertex3fv(from);
  glVertex3fv(to);
  glEnd();
}

void immediateTriangle(const float a[3], const float b[3], const float c[3], const float fill[4],
                       const float stroke[4]) {
  if (fill) {
    glBegin(GL_TRIANGLES);
    glColor4fv(fill);
    glVertex3fv(a);
    glVertex3fv(b);
    glVertex3fv(c);
    glEnd();
  }
  if (stroke) {
    glColor4fv(stroke);
    glBegin(GL_LINE_STRIP);
    glVertex3fv(a);
    glVertex3fv(b);
    glVertex3fv(c);
    glVertex3fv(a);
    glEnd();
  }
}

// Runs when the back buffer is about to be shown, so it holds the frame.
const bool flush_before_swap = (vorami_setDrawingFinisher(vorami_gfxFlush), true);

}  // namespace

void vorami_gfxFlush() {
  if (shape == ShapeState::Immediate) return;
  drawRuns();
  if (shape == ShapeState::Gathering) {
    // The open shape goes on in immediate mode, from where it is.
    glBegin(shape_primitive);
    for (size_t vertex = shape_first; vertex < positions.size(); ++vertex) sendVertex(vertex);
    shape = ShapeState::Immediate;
  }
  if (holding) {
    glColor4fv(current.color);
    glTexCoord4fv(current.texCoord);
    glNormal3fv(current.normal);
    holding = false;
  }
  positions.clear();
  attributes.clear();
  runs.clear();
}

void vorami_batchColor(const float color[4]) {
  if (holding)
    std::memcpy(current.color, color, sizeof current.color);
  else
    glColor4fv(color);
}

void vorami_batchTexCoord(float s, float t) {
  if (!holding) {
    glTexCoord2f(s, t);
    return;
  }
  const float texCoord[4] = {s, t, 0, 1};
  std::memcpy(current.texCoord, texCoord, sizeof current.texCoord);
}

void vorami_batchNormal(float x, float y, float z) {
  if (!holding) {
    glNormal3f(x, y, z);
    return;
  }
  const float normal[3] = {x, y, z};
  std::memcpy(current.normal, normal, sizeof current.normal);
}

void vorami_batchLine(const float from[3], const float to[3]) {
  if (shape != ShapeState::Outside) {
    vorami_gfxFlush();
    immediateLine(from, to);
    return;
  }
  startPrimitive();
  const size_t first = positions.size();
  addVertex(from);
  addVertex(to);
  addRun(GL_LINES, first);
}

void vorami_batchTriangle(const float a[3], const float b[3], const float c[3], const float fill[4],
                          const float stroke[4]) {
  if (shape != ShapeState::Outside) {
    vorami_gfxFlush();
    immediateTriangle(a, b, c, fill, stroke);
    return;
  }
  startPrimitive();
  if (fill) {
    std::memcpy(current.color, fill, sizeof current.color);
    const size_t first = positions.size();
    addVertex(a);
    addVertex(b);
    addVertex(c);
    addRun(GL_TRIANGLES, first);
  }
  if (stroke) {
    // One strip back to the first corner, so a stipple pattern runs on
    // across the corners instead of restarting on every edge.
    std::memcpy(current.color, stroke, sizeof current.color);
    const size_t first = positions.size();
    addVertex(a);
    addVertex(b);
    addVertex(c);
    addVertex(a);
    addRun(GL_LINE_STRIP, first);
  }
}

void vorami_batchBeginShape(GLenum primitive) {
  if (shape != ShapeState::Outside) {
    // Inside a shape this is OpenGL's error, as it always was.
    vorami_gfxFlush();
    glBegin(primitive);
    return;
  }
  startPrimitive();
  shape = ShapeState::Gathering;
  shape_primitive = primitive;
  shape_first = positions.size();
}

void vorami_batchVertex(double x, double y, double z) {
  if (shape == ShapeState::Gathering) {
    const float position[3] = {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
    addVertex(position);
    return;
  }
  if (shape == ShapeState::Outside) vorami_gfxFlush();
  glVertex3d(x, y, z);
}

void vorami_batchEndShape() {
  switch (shape) {
    case ShapeState::Gathering: addRun(shape_primitive, shape_first); break;
    case ShapeState::Immediate: glEnd(); break;
    case ShapeState::Outside:
      // OpenGL's error without a shape, as it always was.
      vorami_gfxFlush();
      glEnd();
      break;
  }
  shape = ShapeState::Outside;
}

bool vorami_gfxReady() {
  if (!vorami_hasWindow()) return false;
  vorami_gfxFlush();
  return true;
}
