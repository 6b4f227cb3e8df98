// The projection and modelview stacks kept on the CPU, computed in floats as
// OpenGL's own glOrtho, gluPerspective, gluLookAt, glScale and glTranslate do.
#pragma once
#include <vector>

// A column-major 4x4 matrix.
struct Matrix4 {
  float m[16];
};

Matrix4 vorami_identityMatrix();
// a * b, as OpenGL multiplies the top of a stack.
Matrix4 vorami_multiplyMatrices(const Matrix4& a, const Matrix4& b);

class MatrixStack4 {
 public:
  MatrixStack4();
  const Matrix4& top() const { return matrices_.back(); }
  void push();
  void pop();
  void load(const Matrix4& matrix) { matrices_.back() = matrix; }
  // Drops every matrix but the first, and makes that the identity.
  void empty();
  void multiply(const Matrix4& matrix);
  void multiplyOrtho(double left, double right, double bottom, double top, double zNear, double zFar);
  void multiplyPerspective(double fov, double aspect, double zNear, double zFar);
  void multiplyLookAt(const double eyeCentreUp[9]);
  void multiplyScale(float x, float y, float z);
  void multiplyTranslate(float x, float y, float z);

 private:
  std::vector<Matrix4> matrices_;
};
