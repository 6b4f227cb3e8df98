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

// Which attributes differ somewhere from those of a run's first vertex and
// go to OpenGL as arrays; the others are drawn as that vertex's current
// value.
struct Varying {
  bool color;
  bool texCoord;
  bool normal;
};

// A stretch of the vertices drawn as one primitive.
struct Run {
  GLenum primitive;
  GLint first;
  GLsizei count;
  Varying varying;
};

// Where the script is with beginShape: outside any shape, inside one whose
// vertices are gathered, or inside one that a flush handed to OpenGL's own
// glBegin, where every call goes to OpenGL as it comes (other calls made
// inside a shape are OpenGL errors, and stay so).
enum class ShapeState { Outside, Gathering, Immediate };

// Past this many vertices, a new primitive flushes first.
const size_t kFlushAt = 1 << 16;

// What is held back, and where the script stands with shapes.
struct BatchState {
  std::vector<Position> positions;
  std::vector<Attributes> attributes;
  std::vector<Run> runs;
  // The strips of one multi-draw call, kept to reuse their room.
  std::vector<GLint> stripFirsts;
  std::vector<GLsizei> stripCounts;
  ShapeState shape = ShapeState::Outside;
  GLenum shapePrimitive = GL_POINTS;
  size_t shapeFirst = 0;
  // True while the current attributes live here rather than in OpenGL.
  bool holding = false;
  Attributes current{};
};

BatchState batch;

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

// Quads, strips and fans of triangles or quads and polygons are split into
// triangles on their way to the rasteriser, and Mesa splits them by the form
// they come in (a quad along the other diagonal once its colour comes from an
// array): such a run is drawn in the form of its own vertices, whatever is
// drawn after it. Points, lines and triangles reach the rasteriser as given
// and keep their pixels in any form that holds their values (an attribute
// alike at every corner comes out the same from an array), so they all share
// one form and draw without a change of state between them.
bool drawnInItsOwnForm(GLenum primitive) {
  switch (primitive) {
    case GL_POINTS:
    case GL_LINES:
    case GL_LINE_STRIP:
    case GL_LINE_LOOP:
    case GL_TRIANGLES: return false;
    default: return true;
  }
}

bool sameAttribute(const float* a, const float* b, size_t size) { return std::memcmp(a, b, size) == 0; }

Varying varyingOf(size_t first, size_t end) {
  Varying varying{};
  const Attributes& head = batch.attributes[first];
  for (size_t vertex = first + 1; vertex < end; ++vertex) {
    const Attributes& other = batch.attributes[vertex];
    varying.color |= !sameAttribute(other.color, head.color, sizeof head.color);
    varying.texCoord |= !sameAttribute(other.texCoord, head.texCoord, sizeof head.texCoord);
    varying.normal |= !sameAttribute(other.normal, head.normal, sizeof head.normal);
  }
  return varying;
}

// The form two runs take drawn as one: an attribute varies where it varies
// in either or where their values differ.
Varying joinedForm(const Run& a, const Run& b) {
  const Attributes &headA = batch.attributes[a.first], &headB = batch.attributes[b.first];
  return {
      a.varying.color || b.varying.color || !sameAttribute(headA.color, headB.color, sizeof headA.color),
      a.varying.texCoord || b.varying.texCoord || !sameAttribute(headA.texCoord, headB.texCoord, sizeof headA.texCoord),
      a.varying.normal || b.varying.normal || !sameAttribute(headA.normal, headB.normal, sizeof headA.normal)};
}

bool sameForm(const Varying& a, const Varying& b) {
  return a.color == b.color && a.texCoord == b.texCoord && a.normal == b.normal;
}

// Whether `a` and `b` drawn in one call both keep the form each has alone.
bool drawTogether(const Run& a, const Run& b) {
  const Varying joined = joinedForm(a, b);
  return sameForm(joined, a.varying) && sameForm(joined, b.varying);
}

void holdCurrent() {
  if (batch.holding) return;
  glGetFloatv(GL_CURRENT_COLOR, batch.current.color);
  glGetFloatv(GL_CURRENT_TEXTURE_COORDS, batch.current.texCoord);
  glGetFloatv(GL_CURRENT_NORMAL, batch.current.normal);
  batch.holding = true;
}

// Makes room for a new primitive outside any shape and holds the current
// attributes.
void startPrimitive() {
  if (batch.positions.size() >= kFlushAt) vorami_gfxFlush();
  holdCurrent();
}

void addVertex(const float position[3]) {
  batch.positions.push_back({{position[0], position[1], position[2]}});
  batch.attributes.push_back(batch.current);
}

// Adds the vertices from `first` to the end as a run, joined to the run
// before when both are the same primitive of independent pieces; a partial
// last piece, which OpenGL would skip, is dropped so the pieces after it
// stay aligned.
void addRun(GLenum primitive, size_t first) {
  const GLsizei piece = pieceSize(primitive);
  GLsizei count = static_cast<GLsizei>(batch.positions.size() - first);
  if (piece > 0) {
    count -= count % piece;
    batch.positions.resize(first + count);
    batch.attributes.resize(first + count);
  }
  if (count == 0) return;
  const Run run{primitive, static_cast<GLint>(first), count, varyingOf(first, first + count)};
  if (piece > 0 && !batch.runs.empty() && batch.runs.back().primitive == primitive &&
      (!drawnInItsOwnForm(primitive) || drawTogether(batch.runs.back(), run))) {
    batch.runs.back().varying = joinedForm(batch.runs.back(), run);
    batch.runs.back().count += count;
    return;
  }
  batch.runs.push_back(run);
}

// Hands OpenGL the attributes in the run's form, with its first vertex's as
// the current values; the arrays' pointers are set already.
void useForm(const Run& run) {
  const Attributes& head = batch.attributes[run.first];
  if (run.varying.color) {
    glEnableClientState(GL_COLOR_ARRAY);
  } else {
    glDisableClientState(GL_COLOR_ARRAY);
    glColor4fv(head.color);
  }
  if (run.varying.texCoord) {
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  } else {
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoord4fv(head.texCoord);
  }
  if (run.varying.normal) {
    glEnableClientState(GL_NORMAL_ARRAY);
  } else {
    glDisableClientState(GL_NORMAL_ARRAY);
    glNormal3fv(head.normal);
  }
}

void drawRuns() {
  if (batch.runs.empty()) return;
  glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
  const Attributes* base = batch.attributes.data();
  glEnableClientState(GL_VERTEX_ARRAY);
  glVertexPointer(3, GL_FLOAT, sizeof(Position), batch.positions.data());
  glColorPointer(4, GL_FLOAT, sizeof(Attributes), base->color);
  glTexCoordPointer(4, GL_FLOAT, sizeof(Attributes), base->texCoord);
  glNormalPointer(GL_FLOAT, sizeof(Attributes), base->normal);
  // The one form of the runs drawn in any form, and the first such run.
  Run shared{};
  bool anyShared = false;
  for (const Run& run : batch.runs) {
    if (drawnInItsOwnForm(run.primitive)) continue;
    if (anyShared) {
      shared.varying = joinedForm(shared, run);
    } else {
      shared = run;
      anyShared = true;
    }
  }
  // The flush sets the current attributes again afterwards.
  const Run* inForce = nullptr;
  for (size_t run = 0; run < batch.runs.size();) {
    const GLenum primitive = batch.runs[run].primitive;
    const bool ownForm = drawnInItsOwnForm(primitive);
    const Run& form = ownForm ? batch.runs[run] : shared;
    if (&form != inForce) useForm(form);
    inForce = &form;
    if (pieceSize(primitive) > 0) {
      glDrawArrays(primitive, batch.runs[run].first, batch.runs[run].count);
      ++run;
      continue;
    }
    // Consecutive strips of one kind (and form) in one call, each starting
    // afresh as its own glBegin would (stipple included).
    batch.stripFirsts.clear();
    batch.stripCounts.clear();
    const Run& head = batch.runs[run];
    for (; run < batch.runs.size() && batch.runs[run].primitive == primitive &&
           (!ownForm || drawTogether(head, batch.runs[run]));
         ++run) {
      batch.stripFirsts.push_back(batch.runs[run].first);
      batch.stripCounts.push_back(batch.runs[run].count);
    }
    glMultiDrawArrays(primitive, batch.stripFirsts.data(), batch.stripCounts.data(),
                      static_cast<GLsizei>(batch.stripFirsts.size()));
  }
  glPopClientAttrib();
}

void sendVertex(size_t vertex) {
  glColor4fv(batch.attributes[vertex].color);
  glTexCoord4fv(batch.attributes[vertex].texCoord);
  glNormal3fv(batch.attributes[vertex].normal);
  glVertex3fv(batch.positions[vertex].xyz);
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
  if (batch.shape == ShapeState::Immediate) return;
  drawRuns();
  if (batch.shape == ShapeState::Gathering) {
    // The open shape goes on in immediate mode, from where it is.
    glBegin(batch.shapePrimitive);
    for (size_t vertex = batch.shapeFirst; vertex < batch.positions.size(); ++vertex) sendVertex(vertex);
    batch.shape = ShapeState::Immediate;
  }
  if (batch.holding) {
    glColor4fv(batch.current.color);
    glTexCoord4fv(batch.current.texCoord);
    glNormal3fv(batch.current.normal);
    batch.holding = false;
  }
  batch.positions.clear();
  batch.attributes.clear();
  batch.runs.clear();
}

void vorami_resetBatchState() {
  if (vorami_hasWindow()) {
    if (batch.shape == ShapeState::Immediate) glEnd();
    glTexCoord4f(0.0f, 0.0f, 0.0f, 1.0f);
    glNormal3f(0.0f, 0.0f, 1.0f);
  }
  batch = BatchState();
}

void vorami_batchColor(const float color[4]) {
  if (batch.holding)
    std::memcpy(batch.current.color, color, sizeof batch.current.color);
  else
    glColor4fv(color);
}

void vorami_batchTexCoord(float s, float t) {
  if (!batch.holding) {
    glTexCoord2f(s, t);
    return;
  }
  const float texCoord[4] = {s, t, 0, 1};
  std::memcpy(batch.current.texCoord, texCoord, sizeof batch.current.texCoord);
}

void vorami_batchNormal(float x, float y, float z) {
  if (!batch.holding) {
    glNormal3f(x, y, z);
    return;
  }
  const float normal[3] = {x, y, z};
  std::memcpy(batch.current.normal, normal, sizeof batch.current.normal);
}

void vorami_batchLine(const float from[3], const float to[3]) {
  if (batch.shape != ShapeState::Outside) {
    vorami_gfxFlush();
    immediateLine(from, to);
    return;
  }
  startPrimitive();
  const size_t first = batch.positions.size();
  addVertex(from);
  addVertex(to);
  addRun(GL_LINES, first);
}

void vorami_batchTriangle(const float a[3], const float b[3], const float c[3], const float fill[4],
                          const float stroke[4]) {
  if (batch.shape != ShapeState::Outside) {
    vorami_gfxFlush();
    immediateTriangle(a, b, c, fill, stroke);
    return;
  }
  startPrimitive();
  if (fill) {
    std::memcpy(batch.current.color, fill, sizeof batch.current.color);
    const size_t first = batch.positions.size();
    addVertex(a);
    addVertex(b);
    addVertex(c);
    addRun(GL_TRIANGLES, first);
  }
  if (stroke) {
    // One strip back to the first corner, so a stipple pattern runs on
    // across the corners instead of restarting on every edge.
    std::memcpy(batch.current.color, stroke, sizeof batch.current.color);
    const size_t first = batch.positions.size();
    addVertex(a);
    addVertex(b);
    addVertex(c);
    addVertex(a);
    addRun(GL_LINE_STRIP, first);
  }
}

void vorami_batchBeginShape(GLenum primitive) {
  if (batch.shape != ShapeState::Outside) {
    // Inside a shape this is OpenGL's error, as it always was.
    vorami_gfxFlush();
    glBegin(primitive);
    return;
  }
  startPrimitive();
  batch.shape = ShapeState::Gathering;
  batch.shapePrimitive = primitive;
  batch.shapeFirst = batch.positions.size();
}

void vorami_batchVertex(double x, double y, double z) {
  if (batch.shape == ShapeState::Gathering) {
    const float position[3] = {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
    addVertex(position);
    return;
  }
  if (batch.shape == ShapeState::Outside) vorami_gfxFlush();
  glVertex3d(x, y, z);
}

void vorami_batchEndShape() {
  switch (batch.shape) {
    case ShapeState::Gathering: addRun(batch.shapePrimitive, batch.shapeFirst); break;
    case ShapeState::Immediate: glEnd(); break;
    case ShapeState::Outside:
      // OpenGL's error without a shape, as it always was.
      vorami_gfxFlush();
      glEnd();
      break;
  }
  batch.shape = ShapeState::Outside;
}

bool vorami_gfxReady() {
  if (!vorami_hasWindow()) return false;
  vorami_gfxFlush();
  return true;
}
