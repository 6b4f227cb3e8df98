// Lines, triangles and shapes held back in vertex arrays until the next flush.
#include "drawing/vertex_batch.h"

#include <cstring>
#include <vector>

#include "ground/window_handle.h"

namespace {

using Position = VertexPosition;
using Attributes = VertexAttributes;

// Which attributes differ somewhere from those of a run's first vertex and
// go to the renderer as arrays; the others are drawn as that vertex's
// current value.
using Varying = VaryingAttributes;

// A stretch of the vertices drawn as one primitive.
struct Run {
  Primitive primitive;
  int32_t first;
  int32_t count;
  Varying varying;
};

// Where the script is with beginShape: outside any shape, inside one whose
// vertices are gathered, or inside one that a flush handed to the renderer's
// immediate primitive, where every call goes to the renderer as it comes
// (other calls made inside a shape are the renderer's errors, and stay so).
enum class ShapeState { Outside, Gathering, Immediate };

// Past this many vertices, a new primitive flushes first and has the GPU
// start on what it drew: a software rasteriser then fills the pixels of a
// long frame's first part on its own threads while the script makes the
// rest, where the same frame drawn in one piece at its end waits for them
// (a frame of 20 000 lines takes a quarter less).
const size_t kFlushAt = 4096;

// What is held back, and where the script stands with shapes.
struct BatchState {
  std::vector<Position> positions;
  std::vector<Attributes> attributes;
  std::vector<Run> runs;
  // The runs as the renderer draws them, kept to reuse their room.
  std::vector<VertexRun> drawn;
  ShapeState shape = ShapeState::Outside;
  Primitive shapePrimitive = Primitive::Points;
  size_t shapeFirst = 0;
  // True while the current attributes live here rather than in the renderer.
  bool holding = false;
  Attributes current{};
};

BatchState batch;

// The vertices of one primitive in a primitive of independent pieces, 0 for
// strips, fans, loops and polygons, where each run stays whole.
int32_t pieceSize(Primitive primitive) {
  switch (primitive) {
    case Primitive::Points: return 1;
    case Primitive::Lines: return 2;
    case Primitive::Triangles: return 3;
    case Primitive::Quads: return 4;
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
bool drawnInItsOwnForm(Primitive primitive) {
  switch (primitive) {
    case Primitive::Points:
    case Primitive::Lines:
    case Primitive::LineStrip:
    case Primitive::LineLoop:
    case Primitive::Triangles: return false;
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
  vorami_renderer().currentAttributes(batch.current);
  batch.holding = true;
}

// Makes room for a new primitive outside any shape and holds the current
// attributes.
void startPrimitive() {
  if (batch.positions.size() >= kFlushAt) {
    vorami_gfxFlush();
    vorami_renderer().submitDrawing();
  }
  holdCurrent();
}

void addVertex(const float position[3]) {
  batch.positions.push_back({{position[0], position[1], position[2]}});
  batch.attributes.push_back(batch.current);
}

// Adds the vertices from `first` to the end as a run, joined to the run
// before when both are the same primitive of independent pieces; a partial
// last piece, which the renderer would skip, is dropped so the pieces after
// it stay aligned.
void addRun(Primitive primitive, size_t first) {
  const int32_t piece = pieceSize(primitive);
  int32_t count = static_cast<int32_t>(batch.positions.size() - first);
  if (piece > 0) {
    count -= count % piece;
    batch.positions.resize(first + count);
    batch.attributes.resize(first + count);
  }
  if (count == 0) return;
  const Run run{primitive, static_cast<int32_t>(first), count, varyingOf(first, first + count)};
  if (piece > 0 && !batch.runs.empty() && batch.runs.back().primitive == primitive &&
      (!drawnInItsOwnForm(primitive) || drawTogether(batch.runs.back(), run))) {
    batch.runs.back().varying = joinedForm(batch.runs.back(), run);
    batch.runs.back().count += count;
    return;
  }
  batch.runs.push_back(run);
}

// Hands the renderer the runs, each in the form it is drawn in: points,
// lines and triangles all in the one form of them all, with the first such
// run's values; the others in their own, a strip drawn together with the
// strips of its kind before it where they keep their forms.
void drawRuns() {
  if (batch.runs.empty()) return;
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
  batch.drawn.clear();
  size_t groupHead = 0;
  for (size_t index = 0; index < batch.runs.size(); ++index) {
    const Run& run = batch.runs[index];
    VertexRun drawn{run.primitive, run.first, run.count, run.varying, run.first};
    if (!drawnInItsOwnForm(run.primitive)) {
      drawn.varying = shared.varying;
      drawn.valuesFrom = shared.first;
    } else if (pieceSize(run.primitive) == 0 && index > 0 && batch.runs[index - 1].primitive == run.primitive &&
               drawTogether(batch.runs[groupHead], run)) {
      drawn.varying = batch.drawn.back().varying;
      drawn.valuesFrom = batch.drawn.back().valuesFrom;
    } else {
      groupHead = index;
    }
    batch.drawn.push_back(drawn);
  }
  vorami_renderer().drawRuns({batch.positions.data(), batch.attributes.data(), batch.drawn.data(), batch.drawn.size()});
}

void sendVertex(Renderer& renderer, const float position[3]) { renderer.vertex(position[0], position[1], position[2]); }

void sendVertex(size_t vertex) {
  Renderer& renderer = vorami_renderer();
  renderer.setColor(batch.attributes[vertex].color);
  renderer.setTexCoord(batch.attributes[vertex].texCoord);
  renderer.setNormal(batch.attributes[vertex].normal);
  sendVertex(renderer, batch.positions[vertex].xyz);
}

void immediateLine(const float from[3], const float to[3]) {
  Renderer& renderer = vorami_renderer();
  renderer.beginPrimitive(Primitive::Lines);
  sendVertex(renderer, from);
  sendVertex(renderer, to);
  renderer.endPrimitive();
}

void immediateTriangle(const float a[3], const float b[3], const float c[3], const float fill[4],
                       const float stroke[4]) {
  Renderer& renderer = vorami_renderer();
  if (fill) {
    renderer.beginPrimitive(Primitive::Triangles);
    renderer.setColor(fill);
    for (const float* corner : {a, b, c}) sendVertex(renderer, corner);
    renderer.endPrimitive();
  }
  if (stroke) {
    renderer.setColor(stroke);
    renderer.beginPrimitive(Primitive::LineStrip);
    for (const float* corner : {a, b, c, a}) sendVertex(renderer, corner);
    renderer.endPrimitive();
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
    vorami_renderer().beginPrimitive(batch.shapePrimitive);
    for (size_t vertex = batch.shapeFirst; vertex < batch.positions.size(); ++vertex) sendVertex(vertex);
    batch.shape = ShapeState::Immediate;
  }
  if (batch.holding) {
    Renderer& renderer = vorami_renderer();
    renderer.setColor(batch.current.color);
    renderer.setTexCoord(batch.current.texCoord);
    renderer.setNormal(batch.current.normal);
    batch.holding = false;
  }
  batch.positions.clear();
  batch.attributes.clear();
  batch.runs.clear();
}

void vorami_resetBatchState() {
  if (vorami_hasWindow()) {
    Renderer& renderer = vorami_renderer();
    if (batch.shape == ShapeState::Immediate) renderer.endPrimitive();
    const float texCoord[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    const float normal[3] = {0.0f, 0.0f, 1.0f};
    renderer.setTexCoord(texCoord);
    renderer.setNormal(normal);
  }
  batch = BatchState();
}

void vorami_batchColor(const float color[4]) {
  if (batch.holding)
    std::memcpy(batch.current.color, color, sizeof batch.current.color);
  else
    vorami_renderer().setColor(color);
}

void vorami_batchTexCoord(float s, float t) {
  const float texCoord[4] = {s, t, 0, 1};
  if (!batch.holding) {
    vorami_renderer().setTexCoord(texCoord);
    return;
  }
  std::memcpy(batch.current.texCoord, texCoord, sizeof batch.current.texCoord);
}

void vorami_batchNormal(float x, float y, float z) {
  const float normal[3] = {x, y, z};
  if (!batch.holding) {
    vorami_renderer().setNormal(normal);
    return;
  }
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
  addRun(Primitive::Lines, first);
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
    addRun(Primitive::Triangles, first);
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
    addRun(Primitive::LineStrip, first);
  }
}

void vorami_batchBeginShape(Primitive primitive) {
  if (batch.shape != ShapeState::Outside) {
    // Inside a shape this is the renderer's error, as it always was.
    vorami_gfxFlush();
    vorami_renderer().beginPrimitive(primitive);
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
  vorami_renderer().vertex(x, y, z);
}

void vorami_batchEndShape() {
  switch (batch.shape) {
    case ShapeState::Gathering: addRun(batch.shapePrimitive, batch.shapeFirst); break;
    case ShapeState::Immediate: vorami_renderer().endPrimitive(); break;
    case ShapeState::Outside:
      // The renderer's error without a shape, as it always was.
      vorami_gfxFlush();
      vorami_renderer().endPrimitive();
      break;
  }
  batch.shape = ShapeState::Outside;
}

bool vorami_gfxReady() {
  if (!vorami_hasWindow()) return false;
  vorami_gfxFlush();
  return true;
}
