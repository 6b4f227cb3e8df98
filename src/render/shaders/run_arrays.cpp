// The held drawing's two vertex arrays on the GPU as the topics hand them
// over, and the form a run is drawn in from them.
#include "render/shaders/run_arrays.h"

#include <cstddef>

const char* const kVertexInputNames[VertexInputCount] = {"position", "color", "texCoord", "normal", "lineExtra"};

namespace {

// Grows the bound buffer to at least `bytes` (never shrinking it, so a
// steady frame allocates nothing) and writes `data` at its start.
void uploadInto(GLsizeiptr& capacity, GLsizeiptr bytes, const void* data) {
  if (bytes > capacity) {
    glBufferData(GL_ARRAY_BUFFER, bytes, nullptr, GL_STREAM_DRAW);
    capacity = bytes;
  }
  glBufferSubData(GL_ARRAY_BUFFER, 0, bytes, data);
}

}  // namespace

void RunArrays::forget() {
  formBound_ = false;
  vertexArray_ = positions_ = attributes_ = 0;
  positionBytes_ = attributeBytes_ = 0;
}

void RunArrays::make() {
  glGenVertexArrays(1, &vertexArray_);
  glGenBuffers(1, &positions_);
  glGenBuffers(1, &attributes_);
  glBindVertexArray(vertexArray_);
  glBindBuffer(GL_ARRAY_BUFFER, positions_);
  glEnableVertexAttribArray(InPosition);
  glVertexAttribPointer(InPosition, 3, GL_FLOAT, GL_FALSE, sizeof(VertexPosition), nullptr);
  glBindBuffer(GL_ARRAY_BUFFER, attributes_);
  const GLint sizes[] = {4, 4, 3};
  const size_t offsets[] = {offsetof(VertexAttributes, color), offsetof(VertexAttributes, texCoord),
                            offsetof(VertexAttributes, normal)};
  for (GLuint input = InColor; input <= InNormal; ++input)
    glVertexAttribPointer(
        input, sizes[input - InColor], GL_FLOAT, GL_FALSE, sizeof(VertexAttributes),
        reinterpret_cast<const void*>(offsets[input - InColor]));  // NOLINT(performance-no-int-to-ptr)
}

void RunArrays::upload(const VertexRuns& runs, int32_t end, bool withAttributes) {
  if (vertexArray_ == 0) make();
  formBound_ = false;
  glBindBuffer(GL_ARRAY_BUFFER, positions_);
  uploadInto(positionBytes_, GLsizeiptr(end) * GLsizeiptr(sizeof(VertexPosition)), runs.positions);
  if (withAttributes) {
    glBindBuffer(GL_ARRAY_BUFFER, attributes_);
    uploadInto(attributeBytes_, GLsizeiptr(end) * GLsizeiptr(sizeof(VertexAttributes)), runs.attributes);
  }
}

void RunArrays::bindForm(const VertexRuns& runs, const VertexRun& run) {
  if (formBound_ && run.valuesFrom == boundValuesFrom_ && run.varying.color == boundVarying_.color &&
      run.varying.texCoord == boundVarying_.texCoord && run.varying.normal == boundVarying_.normal)
    return;
  formBound_ = true;
  boundVarying_ = run.varying;
  boundValuesFrom_ = run.valuesFrom;
  glBindVertexArray(vertexArray_);
  const VertexAttributes& values = runs.attributes[run.valuesFrom];
  const bool varying[] = {run.varying.color, run.varying.texCoord, run.varying.normal};
  for (GLuint input = InColor; input <= InNormal; ++input) {
    if (varying[input - InColor])
      glEnableVertexAttribArray(input);
    else
      glDisableVertexAttribArray(input);
  }
  if (!run.varying.color) glVertexAttrib4fv(InColor, values.color);
  if (!run.varying.texCoord) glVertexAttrib4fv(InTexCoord, values.texCoord);
  if (!run.varying.normal) glVertexAttrib3fv(InNormal, values.normal);
  // Lines from the arrays are thin and whole: no offset, no stipple.
  glVertexAttrib3f(InLineExtra, 0.0f, 0.0f, 0.0f);
}
