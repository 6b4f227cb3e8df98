// Orthographic view, camera, perspective, billboards and the depth test,
// checked on a real OpenGL context through the script functions.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <ostream>
#include <string>

#include "engine_session.h"
#include "render/renderer.h"
#include "view/projection.h"

namespace {

using Matrix = std::array<float, 16>;  // column-major, as OpenGL keeps it

// Checks the view functions in two ways: by comparing matrices and by looking at pixels. Small
// helpers build the expected matrices on the CPU, runLua() issues the script calls, and
// readMatrix() fetches what the renderer then holds. The pixel tests clear the window, draw simple
// shapes through the renderer and probe single pixels with lit() or readPixel(). Stack depths are
// checked as well, because ortho and camera push a projection that restoreProjection has to pop.
// Tests that provoke an OpenGL error on purpose read it off before they end.
Matrix identity() { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; }

// Element (row, column) sits at column * 4 + row. The product applies b to a vertex first and then
// a, so a projection goes on the left and a camera translation on the right.
Matrix multiply(const Matrix& a, const Matrix& b) {
  Matrix product{};
  for (int column = 0; column < 4; ++column)
    for (int row = 0; row < 4; ++row)
      for (int k = 0; k < 4; ++k) product[column * 4 + row] += a[k * 4 + row] * b[column * 4 + k];
  return product;
}

// The window-pixel box of width x height with the view's depth planes 0 and 200.
Matrix orthoBox(float width, float height) {
  Matrix m = identity();
  m[0] = 2.0f / width;
  m[5] = 2.0f / height;
  // With m[14] = -1 this sends z = 0 to -1, the near plane, and z = -200 to 1, the far plane.
  m[10] = -2.0f / 200.0f;
  m[14] = -1.0f;
  return m;
}

Matrix perspectiveMatrix(double fovDegrees, double aspect, double zNear, double zFar) {
  // Dividing by 360 rather than 180 gives half the angle in radians: 60 degrees makes f = 1 / tan
  // 30 = 1.732.
  const double f = 1.0 / std::tan(fovDegrees * M_PI / 360.0);
  Matrix m{};
  m[0] = static_cast<float>(f / aspect);
  m[5] = static_cast<float>(f);
  m[10] = static_cast<float>((zFar + zNear) / (zNear - zFar));
  // Puts -z into w, so the divide by w shrinks things with their distance from the eye.
  m[11] = -1.0f;
  m[14] = static_cast<float>(2.0 * zFar * zNear / (zNear - zFar));
  return m;
}

Matrix translation(float x, float y, float z) {
  Matrix m = identity();
  m[12] = x;
  m[13] = y;
  m[14] = z;
  return m;
}

// The top of the projection or the modelview stack, as the renderer keeps it.
Matrix readMatrix(GLenum which) {
  Matrix m{};
  // Anything other than GL_PROJECTION_MATRIX reads the modelview stack.
  vorami_renderer().readMatrix(which == GL_PROJECTION_MATRIX ? MatrixStack::Projection : MatrixStack::Modelview,
                               m.data());
  return m;
}

// The tolerance is 1e-5 for elements up to 1 and grows with larger ones; an expected 100 may be
// off by 0.001.
void expectMatrixNear(const Matrix& actual, const Matrix& expected) {
  for (int i = 0; i < 16; ++i)
    EXPECT_NEAR(actual[i], expected[i], 1e-5 * std::max(1.0f, std::fabs(expected[i]))) << "element " << i;
}

// The colour the next vertices take, set through the renderer.
void useColor(float red, float green, float blue) {
  const float color[4] = {red, green, blue, 1};
  vorami_renderer().setColor(color);
}

// An axis-aligned rectangle at depth z in the current colour, drawn through
// the renderer as the topics draw.
void drawRect(float x0, float y0, float x1, float y1, float z) {
  Renderer& renderer = vorami_renderer();
  renderer.beginPrimitive(Primitive::Quads);
  renderer.vertex(x0, y0, z);
  renderer.vertex(x1, y0, z);
  renderer.vertex(x1, y1, z);
  renderer.vertex(x0, y1, z);
  renderer.endPrimitive();
}

// A triangle at depth z around the window's middle in an ortho() view.
void drawTriangle(float z) {
  Renderer& renderer = vorami_renderer();
  renderer.beginPrimitive(Primitive::Triangles);
  renderer.vertex(-100, -100, z);
  renderer.vertex(100, -100, z);
  renderer.vertex(0, 100, z);
  renderer.endPrimitive();
}

void clearBlack() {
  glClearColor(0, 0, 0, 1);
  // Depth is cleared too, so that an earlier shape cannot hide a later one when the depth test is
  // on.
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

// Looks at red only, so a shape must be drawn with red in its colour to count as lit.
bool lit(int x, int y) { return readPixel(x, y)[0] > 128; }

class View : public ::testing::Test {
 protected:
  void SetUp() override { startEngineWithWindow(640, 480); }
  void TearDown() override { stopEngine(); }
};

TEST(ViewDefaults, StartUpValues) {
  // No window is opened, so these are the values before any window size can affect them; the
  // aspect is 1.3, not 4:3.
  startEngine();
  EXPECT_EQ(vorami_viewState().fov, 60.0f);
  EXPECT_EQ(vorami_viewState().aspect, 1.3f);
  EXPECT_EQ(vorami_viewState().zNear, 1.0f);
  EXPECT_EQ(vorami_viewState().zFar, 100.0f);
  EXPECT_EQ(vorami_viewState().orthoNear, 0.0f);
  EXPECT_EQ(vorami_viewState().orthoFar, 200.0f);
  stopEngine();
}

struct OrthoCase {
  const char* call;
  float width;
  float height;
};

std::ostream& operator<<(std::ostream& out, const OrthoCase& c) { return out << c.call; }

class OrthoBox : public View, public ::testing::WithParamInterface<OrthoCase> {};

TEST_P(OrthoBox, PushesTheBoxAndSetsTheWholeViewport) {
  // An odd viewport beforehand makes sure that the full one found below was set by ortho.
  glViewport(10, 20, 30, 40);
  runLua(GetParam().call);
  expectMatrixNear(readMatrix(GL_PROJECTION_MATRIX), orthoBox(GetParam().width, GetParam().height));
  // One pushed matrix above the initial one.
  EXPECT_EQ(readInteger(GL_PROJECTION_STACK_DEPTH), 2);
  EXPECT_EQ(readInteger(GL_MATRIX_MODE), GL_PROJECTION);
  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(viewport[0], 0);
  EXPECT_EQ(viewport[1], 0);
  EXPECT_EQ(viewport[2], 640);
  EXPECT_EQ(viewport[3], 480);
}

// Numbers are cut to integers before -1 is taken to mean the window's own size, so -1.5 also gives
// 640, while -799.9 becomes -799 and makes a mirrored box. Any count of arguments other than two
// gives the whole window.
INSTANTIATE_TEST_SUITE_P(Arguments, OrthoBox,
                         ::testing::Values(OrthoCase{"ortho()", 640, 480}, OrthoCase{"ortho(320, 240)", 320, 240},
                                           OrthoCase{"ortho(-1, 100)", 640, 100},
                                           OrthoCase{"ortho(-1.5, 100)", 640, 100},
                                           OrthoCase{"ortho(799.9, 600.5)", 799, 600},
                                           OrthoCase{"ortho(-799.9, -600.5)", -799, -600},
                                           OrthoCase{"ortho(800)", 640, 480}, OrthoCase{"ortho(800, 600, 0)", 640, 480},
                                           OrthoCase{"ortho('320', '240')", 320, 240}));

TEST_F(View, OrthoMapsWindowPixelsAndClipsOutsideItsDepth) {
  runLua("ortho()");
  useColor(1, 1, 1);
  clearBlack();
  drawRect(-320, -240, -319, -239, 0);  // the bottom-left pixel, on the near plane
  drawRect(319, 239, 320, 240, -100);   // the top-right pixel
  EXPECT_TRUE(lit(0, 0));
  EXPECT_FALSE(lit(1, 1));
  EXPECT_TRUE(lit(639, 479));
  EXPECT_FALSE(lit(638, 478));

  struct DepthCase {
    float z;
    bool visible;
  };
  // The box reaches from z = 0 down to -200; 1 and -201 lie just outside its two ends.
  for (DepthCase depth : {DepthCase{0, true}, DepthCase{-199, true}, DepthCase{1, false}, DepthCase{-201, false}}) {
    clearBlack();
    drawRect(-320, -240, 320, 240, depth.z);
    EXPECT_EQ(lit(320, 240), depth.visible) << "z = " << depth.z;
  }
}

TEST_F(View, OrthoWithHalfTheWindowSizeDrawsTwoPixelsPerUnit) {
  runLua("ortho(320, 240)");
  useColor(1, 1, 1);
  clearBlack();
  drawRect(-160, -120, 160, 120, 0);
  EXPECT_TRUE(lit(0, 0));
  EXPECT_TRUE(lit(639, 479));
  clearBlack();
  // One unit is two pixels here, so the square covers 320 and 321 in both directions: 321 is lit,
  // 319 and 322 are not.
  drawRect(0, 0, 1, 1, 0);
  EXPECT_TRUE(lit(321, 241));
  EXPECT_FALSE(lit(322, 242));
  EXPECT_FALSE(lit(319, 239));
}

TEST_F(View, SecondOrthoMultipliesOntoTheFirstAndRestoreUndoesOneEach) {
  runLua("ortho() ortho(320, 240)");
  // The second box is multiplied onto a copy of the first instead of replacing it.
  expectMatrixNear(readMatrix(GL_PROJECTION_MATRIX), multiply(orthoBox(640, 480), orthoBox(320, 240)));
  EXPECT_EQ(readInteger(GL_PROJECTION_STACK_DEPTH), 3);
  runLua("restoreProjection()");
  expectMatrixNear(readMatrix(GL_PROJECTION_MATRIX), orthoBox(640, 480));
  runLua("restoreProjection()");
  expectMatrixNear(readMatrix(GL_PROJECTION_MATRIX), identity());
  EXPECT_EQ(readInteger(GL_PROJECTION_STACK_DEPTH), 1);
}

TEST_F(View, RestoreProjectionWithNothingPushedChangesNothing) {
  // Different factors on each axis make any change to the matrix show.
  const Matrix scaled = {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1};
  glMatrixMode(GL_PROJECTION);
  glLoadMatrixf(scaled.data());
  // Leaves the other mode selected, so that the mode check below proves restoreProjection selects
  // the projection even when there is nothing to pop.
  glMatrixMode(GL_MODELVIEW);
  runLua("restoreProjection() restoreProjection(1, 2)");
  expectMatrixNear(readMatrix(GL_PROJECTION_MATRIX), scaled);
  EXPECT_EQ(readInteger(GL_PROJECTION_STACK_DEPTH), 1);
  EXPECT_EQ(readInteger(GL_MATRIX_MODE), GL_PROJECTION);
  glGetError();  // the refused pop leaves a stack underflow behind
}

TEST_F(View, EmptyOrthoBoxKeepsThePushedProjection) {
  // 0.5 is cut to 0, a box without width. The push still happens, hence depth 2, but the pushed
  // copy stays the identity.
  runLua("ortho(0.5, 100)");
  expectMatrixNear(readMatrix(GL_PROJECTION_MATRIX), identity());
  EXPECT_EQ(readInteger(GL_PROJECTION_STACK_DEPTH), 2);
  glGetError();
}

TEST_F(View, CameraPlacesTheStartUpSixtyDegreeView) {
  runLua("camera(0, 0, 5, 0, 0, 0, 0, 1, 0)");
  expectMatrixNear(readMatrix(GL_PROJECTION_MATRIX),
                   multiply(perspectiveMatrix(60, 1.3f, 1, 100), translation(0, 0, -5)));
  // The camera goes into the projection matrix; the modelview is left for placing objects.
  expectMatrixNear(readMatrix(GL_MODELVIEW_MATRIX), identity());

  // From z = 5 the half-height at the origin is 5 tan 30 = 2.887 units and
  // the half-width 1.3 times that: x = 3 ends at pixel 575.8 (569.4 with
  // 4:3), y = 2 at row 406.3 (471.8 with 45 degrees).
  useColor(1, 1, 1);
  clearBlack();
  drawRect(-3, -2, 3, 2, 0);
  EXPECT_TRUE(lit(574, 240));
  EXPECT_FALSE(lit(577, 240));
  // The left edge mirrors the right one: 320 - 255.8 = 64.2, so 65 is inside and 62 outside.
  EXPECT_TRUE(lit(65, 240));
  EXPECT_FALSE(lit(62, 240));
  EXPECT_TRUE(lit(320, 405));
  EXPECT_FALSE(lit(320, 408));

  // Nearer than 1 to the eye, or behind it, is clipped.
  for (float z : {4.5f, 6.0f}) {
    clearBlack();
    // The eye is at z = 5: 4.5 is only half a unit in front of it, and 6 is behind it.
    drawRect(-3, -2, 3, 2, z);
    EXPECT_FALSE(lit(320, 240)) << "z = " << z;
  }
}

TEST_F(View, CameraStartsFromTheIdentityAndGrowsTheStackUntilItIsFull) {
  // Looking from (1, 2, 3) to (1, 2, 0) turns nothing, so the view is a plain shift by the negated
  // eye position.
  const Matrix expected = multiply(perspectiveMatrix(60, 1.3f, 1, 100), translation(-1, -2, -3));
  runLua("ortho()");
  const GLint maxDepth = readInteger(GL_MAX_PROJECTION_STACK_DEPTH);
  // After ortho() the depth is 2, and frame is the depth before each call until the stack is full.
  // The last four rounds start on a full stack, where the push is refused. The matrix must still
  // be right then, which works only if camera starts from the identity and not from the matrix on
  // top.
  for (GLint frame = 2; frame <= maxDepth + 3; ++frame) {
    runLua("camera(1, 2, 3, 1, 2, 0, 0, 1, 0)");
    // ASSERT ends the test at the first wrong depth, before every later round fails as well.
    ASSERT_EQ(readInteger(GL_PROJECTION_STACK_DEPTH), std::min(frame + 1, maxDepth));
    expectMatrixNear(readMatrix(GL_PROJECTION_MATRIX), expected);
  }
  glGetError();  // the refused pushes leave a stack overflow behind
}

TEST_F(View, CameraWithFewerThanNineNumbersIgnoresThemAll) {
  runLua("camera()");
  const Matrix defaults = readMatrix(GL_PROJECTION_MATRIX);
  // Eight numbers must give the same view as none at all.
  runLua("camera(1, 2, 3, 4, 5, 6, 7, 8)");
  expectMatrixNear(readMatrix(GL_PROJECTION_MATRIX), defaults);

  // A tenth number is ignored and the first nine are used.
  runLua("camera(0, 0, 5, 0, 0, 0, 0, 1, 0, 99)");
  expectMatrixNear(readMatrix(GL_PROJECTION_MATRIX),
                   multiply(perspectiveMatrix(60, 1.3f, 1, 100), translation(0, 0, -5)));
}

TEST_F(View, RestoreAfterCameraBringsBackTheOrtho) {
  runLua("ortho() camera(0, 0, 5, 0, 0, 0, 0, 1, 0) restoreProjection()");
  expectMatrixNear(readMatrix(GL_PROJECTION_MATRIX), orthoBox(640, 480));
}

struct PerspectiveCase {
  const char* call;
  float fov, aspect, zNear, zFar;
};

std::ostream& operator<<(std::ostream& out, const PerspectiveCase& c) { return out << c.call; }

class Perspective : public View, public ::testing::WithParamInterface<PerspectiveCase> {};

TEST_P(Perspective, StoresOrResetsTheValuesAndTheNextCameraUsesThem) {
  runLua(GetParam().call);
  EXPECT_EQ(vorami_viewState().fov, GetParam().fov);
  EXPECT_EQ(vorami_viewState().aspect, GetParam().aspect);
  EXPECT_EQ(vorami_viewState().zNear, GetParam().zNear);
  EXPECT_EQ(vorami_viewState().zFar, GetParam().zFar);
  // perspective only stores its values; the projection changes with the next camera call.
  EXPECT_EQ(readInteger(GL_PROJECTION_STACK_DEPTH), 1);

  // An eye at the origin looking down -z with y up adds no transformation, so the projection read
  // back is the bare perspective matrix.
  runLua("camera(0, 0, 0, 0, 0, -1, 0, 1, 0)");
  expectMatrixNear(readMatrix(GL_PROJECTION_MATRIX),
                   perspectiveMatrix(GetParam().fov, GetParam().aspect, GetParam().zNear, GetParam().zFar));
}

// Four numbers are stored and a fifth is ignored. With fewer, all values are reset, and the aspect
// becomes 640 / 480 = 1.3333334, not the 1.3 the engine starts with.
INSTANTIATE_TEST_SUITE_P(Arguments, Perspective,
                         ::testing::Values(PerspectiveCase{"perspective(45, 2, 0.1, 50)", 45, 2, 0.1f, 50},
                                           PerspectiveCase{"perspective(45, 2, 0.1, 50, 7)", 45, 2, 0.1f, 50},
                                           PerspectiveCase{"perspective(45, 2, 0.1)", 60, 1.3333334f, 1, 100},
                                           PerspectiveCase{"perspective()", 60, 1.3333334f, 1, 100}));

TEST(ViewBeforeWindow, PerspectiveStoresAndResetsToTheWindowAspect) {
  startEngine();
  runLua("perspective(30, 2, 0.5, 10)");
  EXPECT_EQ(vorami_viewState().fov, 30.0f);
  EXPECT_EQ(vorami_viewState().aspect, 2.0f);
  runLua("size(800, 450) perspective()");
  // The reset takes the aspect of the window opened just before, 800 / 450 or about 1.78, not the
  // stored 2.
  EXPECT_EQ(vorami_viewState().aspect, static_cast<float>(800.0 / 450.0));
  EXPECT_EQ(vorami_viewState().fov, 60.0f);
  stopEngine();
}

TEST_F(View, BillboardKeepsOnlyTheTranslationAndNoBillboardPopsIt) {
  glMatrixMode(GL_MODELVIEW);
  glTranslatef(3, 4, 5);
  glRotatef(30, 1, 1, 0);
  glScalef(2, 3, 4);
  // Rotation and uneven scale fill the upper-left block, so the billboard has something to remove
  // and noBillboard something to bring back.
  const Matrix placed = readMatrix(GL_MODELVIEW_MATRIX);
  runLua("billboard()");
  expectMatrixNear(readMatrix(GL_MODELVIEW_MATRIX), translation(3, 4, 5));
  EXPECT_EQ(readInteger(GL_MODELVIEW_STACK_DEPTH), 2);
  runLua("noBillboard()");
  expectMatrixNear(readMatrix(GL_MODELVIEW_MATRIX), placed);
  EXPECT_EQ(readInteger(GL_MODELVIEW_STACK_DEPTH), 1);

  // Only the upper-left 3 x 3 block is replaced; the bottom row stays.
  const Matrix any = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  glLoadMatrixf(any.data());
  runLua("billboard()");
  // Elements 3, 7 and 11 form the bottom row and 12 to 15 the last column; these keep their
  // numbers while the other nine become the identity.
  expectMatrixNear(readMatrix(GL_MODELVIEW_MATRIX), {1, 0, 0, 4, 0, 1, 0, 8, 0, 0, 1, 12, 13, 14, 15, 16});
  // A second round gives the same result because noBillboard brought back the loaded matrix.
  runLua("noBillboard() billboard()");
  expectMatrixNear(readMatrix(GL_MODELVIEW_MATRIX), {1, 0, 0, 4, 0, 1, 0, 8, 0, 0, 1, 12, 13, 14, 15, 16});
}

struct DepthOrder {
  bool depthTest;
  bool nearFirst;
  // The expected outcome: true when the red triangle at z = -50 wins over the blue one at z =
  // -150.
  bool nearShows;
};

std::ostream& operator<<(std::ostream& out, const DepthOrder& c) {
  return out << (c.depthTest ? "depth test, " : "no depth test, ") << (c.nearFirst ? "near first" : "far first");
}

class DepthTest : public View, public ::testing::WithParamInterface<DepthOrder> {};

TEST_P(DepthTest, DecidesWhetherTheNearerOrTheLaterTriangleShows) {
  // Without a depth buffer the depth test has no effect, and the cases that need it would prove
  // nothing.
  ASSERT_GT(readInteger(GL_DEPTH_BITS), 0);
  // The opposite call comes first, so the state found afterwards is the last call's doing and not
  // a default.
  runLua(GetParam().depthTest ? "noDepthTest() depthTest()" : "depthTest() noDepthTest()");
  EXPECT_EQ(glIsEnabled(GL_DEPTH_TEST), GetParam().depthTest ? GL_TRUE : GL_FALSE);
  runLua("ortho()");
  clearBlack();
  auto drawNear = [] {
    useColor(1, 0, 0);
    drawTriangle(-50);
  };
  auto drawFar = [] {
    useColor(0, 0, 1);
    drawTriangle(-150);
  };
  if (GetParam().nearFirst) {
    drawNear();
    drawFar();
  } else {
    drawFar();
    drawNear();
  }
  const auto pixel = readPixel(320, 240);
  EXPECT_EQ(pixel[0] > 128, GetParam().nearShows);
  // Checking blue as the exact opposite of red also catches the case where neither triangle was
  // drawn.
  EXPECT_EQ(pixel[2] > 128, !GetParam().nearShows);
}

// With the test on, the nearer triangle shows in either order; with it off, the one drawn last
// does.
INSTANTIATE_TEST_SUITE_P(Orders, DepthTest,
                         ::testing::Values(DepthOrder{true, true, true}, DepthOrder{true, false, true},
                                           DepthOrder{false, true, false}, DepthOrder{false, false, true}));

}  // namespace
