// The CPU matrix stacks, in the same float steps as the fixed pipeline's.
#include "render/shaders/matrix_stack.h"

#include <cmath>

namespace {

// OpenGL's smallest stack depths: a push beyond them, or a pop of the last
// matrix, is ignored, as it is an error there.
const size_t kDeepest = 32;

}  // namespace

Matrix4 vorami_identityMatrix() {
  Matrix4 identity{};
  // The braces zero all 16 values; the diagonal of a column-major matrix sits 5 apart.
  identity.m[0] = identity.m[5] = identity.m[10] = identity.m[15] = 1.0f;
  return identity;
}

// Element (row, column) is at m[column * 4 + row]. The result is built in a matrix of its own, so
// either argument may be the stack's top, which multiply then overwrites.
Matrix4 vorami_multiplyMatrices(const Matrix4& a, const Matrix4& b) {
  Matrix4 product;
  for (int row = 0; row < 4; ++row) {
    const float a0 = a.m[row], a1 = a.m[4 + row], a2 = a.m[8 + row], a3 = a.m[12 + row];
    for (int column = 0; column < 4; ++column) {
      const float* bColumn = &b.m[column * 4];
      product.m[column * 4 + row] = a0 * bColumn[0] + a1 * bColumn[1] + a2 * bColumn[2] + a3 * bColumn[3];
    }
  }
  return product;
}

MatrixStack4::MatrixStack4() : matrices_{vorami_identityMatrix()} {}

void MatrixStack4::push() {
  if (matrices_.size() < kDeepest) matrices_.push_back(matrices_.back());
}

void MatrixStack4::pop() {
  if (matrices_.size() > 1) matrices_.pop_back();
}

void MatrixStack4::empty() {
  // The stack never holds fewer than one matrix, so this only shrinks it.
  matrices_.resize(1);
  matrices_[0] = vorami_identityMatrix();
}

void MatrixStack4::multiply(const Matrix4& matrix) { load(vorami_multiplyMatrices(top(), matrix)); }

void MatrixStack4::multiplyOrtho(double left, double right, double bottom, double top, double zNear, double zFar) {
  // OpenGL takes the box in floats.
  const float l = float(left), r = float(right), b = float(bottom), t = float(top), n = float(zNear), f = float(zFar);
  // Compared after narrowing, since doubles that differ can become equal floats and would then
  // divide by zero. The top stays unchanged.
  if (l == r || b == t || n == f) return;
  Matrix4 box = vorami_identityMatrix();
  // A box from 0 to 800 gives scale 0.0025 and offset -1, so x 0 lands at -1 and 800 at 1.
  box.m[0] = 2.0f / (r - l);
  box.m[12] = -(r + l) / (r - l);
  box.m[5] = 2.0f / (t - b);
  box.m[13] = -(t + b) / (t - b);
  box.m[10] = -2.0f / (f - n);
  box.m[14] = -(f + n) / (f - n);
  multiply(box);
}

void MatrixStack4::multiplyPerspective(double fov, double aspect, double zNear, double zFar) {
  // In doubles, handed over as floats.
  const double radians = fov / 2 * 3.14159265358979323846 / 180;
  const double deltaZ = zFar - zNear;
  const double sine = std::sin(radians);
  if (deltaZ == 0 || sine == 0 || aspect == 0) return;
  // The angle is halved first: a fov of 90 gives a cotangent of 1.
  const double cotangent = std::cos(radians) / sine;
  Matrix4 frustum{};
  frustum.m[0] = float(cotangent / aspect);
  frustum.m[5] = float(cotangent);
  frustum.m[10] = float(-(zFar + zNear) / deltaZ);
  // Together with the -1 below, which makes w the distance in front of the eye, this maps zNear to
  // depth -1 and zFar to 1 after the division by w.
  frustum.m[11] = -1.0f;
  frustum.m[14] = float(-2 * zNear * zFar / deltaZ);
  multiply(frustum);
}

namespace {

void normalize(float v[3]) {
  const float length = float(std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]));
  // A zero vector stays zero instead of dividing by zero.
  if (length == 0.0f) return;
  v[0] /= length;
  v[1] /= length;
  v[2] /= length;
}

void cross(const float a[3], const float b[3], float result[3]) {
  result[0] = a[1] * b[2] - a[2] * b[1];
  result[1] = a[2] * b[0] - a[0] * b[2];
  result[2] = a[0] * b[1] - a[1] * b[0];
}

}  // namespace

void MatrixStack4::multiplyLookAt(const double eyeCentreUp[9]) {
  const double* v = eyeCentreUp;
  float forward[3] = {float(v[3] - v[0]), float(v[4] - v[1]), float(v[5] - v[2])};
  float up[3] = {float(v[6]), float(v[7]), float(v[8])};
  float side[3];
  normalize(forward);
  cross(forward, up, side);
  normalize(side);
  // Recomputed from side and forward, so `up` is perpendicular to both even when the caller's was
  // tilted.
  cross(side, forward, up);
  Matrix4 camera = vorami_identityMatrix();
  for (int i = 0; i < 3; ++i) {
    camera.m[i * 4 + 0] = side[i];
    camera.m[i * 4 + 1] = up[i];
    camera.m[i * 4 + 2] = -forward[i];
  }
  multiply(camera);
  // Comes after the rotation so that vertices are moved first: with the eye at (0, 0, 5) looking
  // at the origin, the origin lands at z -5.
  multiplyTranslate(float(-v[0]), float(-v[1]), float(-v[2]));
}

void MatrixStack4::multiplyScale(float x, float y, float z) {
  float* m = matrices_.back().m;
  for (int i = 0; i < 4; ++i) {
    m[i] *= x;
    m[4 + i] *= y;
    m[8 + i] *= z;
  }
}

void MatrixStack4::multiplyTranslate(float x, float y, float z) {
  float* m = matrices_.back().m;
  // Safe in place: each row reads its own old m[12 + i] before writing it.
  for (int i = 0; i < 4; ++i) m[12 + i] = m[i] * x + m[4 + i] * y + m[8 + i] * z + m[12 + i];
}
