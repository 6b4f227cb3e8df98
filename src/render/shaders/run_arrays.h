// The held drawing's two vertex arrays on the GPU as the topics hand them
// over, and the form a run is drawn in from them.
#pragma once
#include <cstdint>

#include "render/renderer.h"
#include "render/shaders/gl_functions.h"

// Where the programs read each input of a vertex.
enum VertexInput { InPosition, InColor, InTexCoord, InNormal, InLineExtra, VertexInputCount };
extern const char* const kVertexInputNames[VertexInputCount];

// The positions and attributes of a batch in buffers of their own, read by
// one vertex array: what does not vary in a run is a constant input, so the
// CPU copies nothing per vertex and the GPU reads only what varies.
class RunArrays {
 public:
  // The names belonged to another context: new ones are made when needed.
  void forget();
  // Uploads the vertices before `end`: their positions, and their other
  // attributes where `withAttributes`.
  void upload(const VertexRuns& runs, int32_t end, bool withAttributes);
  // Binds the vertex array, the run's varying attributes read from it and
  // the others those of its vertex `valuesFrom`; nothing when the run before
  // was drawn in the same form from the same upload.
  void bindForm(const VertexRuns& runs, const VertexRun& run);
  // Another vertex array was bound since: the next run binds its form again.
  void formLost() { formBound_ = false; }

 private:
  void make();

  GLuint vertexArray_ = 0, positions_ = 0, attributes_ = 0;
  GLsizeiptr positionBytes_ = 0, attributeBytes_ = 0;
  bool formBound_ = false;
  VaryingAttributes boundVarying_{};
  int32_t boundValuesFrom_ = 0;
};
