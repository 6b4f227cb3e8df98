// Lines, triangles and free shapes drawn on a real OpenGL context, checked by
// the pixels they cover and the OpenGL state they leave.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "engine_session.h"

namespace {

using Pixel = std::array<uint8_t, 4>;
using Color = std::array<float, 4>;

// Shapes are drawn by running script text against a started engine, and single pixels are then
// probed to see which parts were covered. The fixture gives each test a view with one unit per
// pixel and a black background. Corners mostly end in .5 so that they fall on pixel centres, which
// makes it predictable which row or column an edge lights. Tests that loop over cases either reset
// colours and background for each one or rely on nothing having been drawn. Current colour,
// texture coordinate and normal are read from OpenGL afterwards, since they outlast the shape that
// set them.
struct Point {
  int x, y;
};

void expectColor(const Color& actual, const Color& expected) {
  for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(actual[i], expected[i]) << "component " << i;
}

// Alpha is ignored, as the background sets it to 1.
bool isBlack(const Pixel& pixel) { return pixel[0] == 0 && pixel[1] == 0 && pixel[2] == 0; }

// Window pixels as coordinates, origin at the bottom left, depths -10..10.

class PrimitivesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    startEngineWithWindow();
    usePixelView(10);  // depths -10..10 for the z tests
    runLua("background(0, 0, 0, 1)");
  }
  void TearDown() override { stopEngine(); }
};

// Corners on pixel centres: the face covers (150, 150); the bottom edge of the
// outline runs along row 100.
const char kTriangle[] = "triangle(100.5, 100.5, 0, 300.5, 100.5, 0, 100.5, 300.5, 0)";
// The slanted side runs along x + y = 401, and 150 + 150 = 300 lies well below it.
const Point kInside = {150, 150};
// Also on the line at height 100.5 that the wrong-count calls would draw, so one probe serves both
// functions.
const Point kOnEdge = {200, 100};

TEST_F(PrimitivesTest, StartUpTriangleIsGreyWithAWhiteOutline) {
  // Blue appears in neither face nor outline, which shows that the triangle does not take its
  // colours from the current one.
  runLua("color(0, 0, 1, 1)");
  runLua(kTriangle);
  const Pixel face = readPixel(kInside.x, kInside.y);
  // Half of 255 is 127.5, which may be stored as 127 or 128.
  EXPECT_NEAR(face[0], 128, 1);
  EXPECT_NEAR(face[1], 128, 1);
  EXPECT_NEAR(face[2], 128, 1);
  EXPECT_EQ(face[3], 255);
  EXPECT_EQ(readPixel(kOnEdge.x, kOnEdge.y), (Pixel{255, 255, 255, 255}));
  expectColor(readColor(GL_CURRENT_COLOR), {1, 1, 1, 1});
}

TEST_F(PrimitivesTest, TriangleSwitchesDecideFaceOutlineAndCurrentColour) {
  const Pixel red = {255, 0, 0, 255};
  const Pixel green = {0, 255, 0, 255};
  const Pixel black = {0, 0, 0, 255};
  struct {
    const char* switches;
    Pixel face;
    bool outline;
    // The current colour ends as the last one used: the outline's if there is one, else the
    // face's, else the blue set before.
    Color current;
  } const cases[] = {
      {"", red, true, {0, 1, 0, 1}},
      {"noStroke()", red, false, {1, 0, 0, 1}},
      {"noFill()", black, true, {0, 1, 0, 1}},
      {"noFill() noStroke()", black, false, {0, 0, 1, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.switches);
    // fill and stroke must also switch back on what the case before switched off: the third case
    // expects an outline right after noStroke.
    runLua("background(0, 0, 0, 1) fill(1, 0, 0, 1) stroke(0, 1, 0, 1) color(0, 0, 1, 1)");
    runLua(c.switches);
    runLua(kTriangle);
    EXPECT_EQ(readPixel(kInside.x, kInside.y), c.face);
    EXPECT_EQ(readPixel(kOnEdge.x, kOnEdge.y) == green, c.outline);
    expectColor(readColor(GL_CURRENT_COLOR), c.current);
  }
}

TEST_F(PrimitivesTest, WrongArgumentCountsDrawNothing) {
  // One argument too few and one too many for each function. A trailing nil counts as an argument,
  // so the last two calls are too long as well.
  const char* const calls[] = {
      "triangle(100.5, 100.5, 0, 300.5, 100.5, 0, 100.5, 300.5)",
      "triangle(100.5, 100.5, 0, 300.5, 100.5, 0, 100.5, 300.5, 0, 0)",
      "line(0, 100.5, 640, 100.5)",
      "line(0, 100.5, 0, 640, 100.5, 0, 0)",
      "line(0, 100.5, 0, 640, 100.5, 0, nil)",
      "triangle(100.5, 100.5, 0, 300.5, 100.5, 0, 100.5, 300.5, 0, nil)",
  };
  for (const char* call : calls) {
    SCOPED_TRACE(call);
    runLua("color(0, 0, 1, 1)");
    runLua(call);
    EXPECT_TRUE(isBlack(readPixel(kInside.x, kInside.y)));
    EXPECT_TRUE(isBlack(readPixel(kOnEdge.x, kOnEdge.y)));
    // Blue must survive: a triangle that got as far as drawing would leave its outline colour
    // current.
    expectColor(readColor(GL_CURRENT_COLOR), {0, 0, 1, 1});
  }
}

TEST_F(PrimitivesTest, LineUsesCurrentColourAndWidth) {
  runLua("color(1, 1, 0, 1) strokeWeight(3) line(0, 50.5, 0, 640, 50.5, 0)");
  // A width of three centred on row 50 covers rows 49 to 51. Rows 48 and 52 are left unchecked.
  for (int y : {49, 50, 51}) EXPECT_EQ(readPixel(320, y), (Pixel{255, 255, 0, 255})) << y;
  for (int y : {47, 53}) EXPECT_TRUE(isBlack(readPixel(320, y))) << y;
}

TEST_F(PrimitivesTest, CornersReadNumericStringsAndOtherValuesAsNumbers) {
  // Spaces around a number are accepted, '0x64' reads as 100, and nil, a table or 'x' reads as 0.
  // The corners come out almost as in kTriangle.
  runLua("noStroke() fill(1, 0, 0, 1) triangle('100.5', ' 100.5 ', nil, 300.5, '0x64', {}, 100.5, 300.5, 'x')");
  EXPECT_EQ(readPixel(kInside.x, kInside.y), (Pixel{255, 0, 0, 255}));
  // '0x280' is 640, so the line crosses the whole width.
  runLua("color(1, 1, 0, 1) line(' 0 ', '50.5', nil, '0x280', 50.5, {})");
  EXPECT_EQ(readPixel(320, 50), (Pixel{255, 255, 0, 255}));
}

TEST_F(PrimitivesTest, OutlineStippleRunsOnAcrossCorners) {
  // Edge AB is 12 pixels long, so a pattern that carried on from it starts
  // edge BC at step 12: four pixels off, then eight on. A pattern restarted
  // at B would draw the first eight pixels of BC instead.
  runLua("noFill() stroke(1, 1, 1, 1) stipple(255)");
  runLua("triangle(100.5, 100.5, 0, 112.5, 100.5, 0, 112.5, 140.5, 0)");
  // Rows 101 and 102 are steps 13 and 14 of the running pattern, which are off; rows 109 and 110
  // are steps 21 and 22, on again. A restart at B would swap both results.
  for (int y : {101, 102}) EXPECT_TRUE(isBlack(readPixel(112, y))) << y;
  for (int y : {109, 110}) EXPECT_EQ(readPixel(112, y), (Pixel{255, 255, 255, 255})) << y;
}

// Probes around the square (100, 100) - (300, 300), drawn white on black.
const Point kCorner = {100, 100};
const Point kBottomEdge = {200, 100};
const Point kRightEdge = {300, 200};
const Point kTopEdge = {200, 300};
// The side from the last corner back to the first, lit only if the outline is closed.
const Point kLeftEdge = {100, 200};
const Point kBelowDiagonal = {250, 150};      // in the triangle of corners 0, 1, 2
const Point kAboveDiagonal = {130, 230};      // only in the triangle of corners 0, 2, 3
const Point kAboveAntiDiagonal = {250, 280};  // in the triangle of corners 1, 2, 3
const Point kAboveTheSquare = {180, 350};     // under the roof point (200, 400)

// Corners 0 to 3 run anticlockwise from the bottom left, the numbering used by the probes above.
const char kSquare[] = "vertex(100.5, 100.5) vertex(300.5, 100.5) vertex(300.5, 300.5) vertex(100.5, 300.5)";

TEST_F(PrimitivesTest, ShapeKindsChooseThePrimitive) {
  const std::string square = kSquare;
  // Corners in strip order: bottom pair, top pair, then a fifth above them.
  const std::string zigzag =
      "vertex(100.5, 100.5) vertex(300.5, 100.5) vertex(100.5, 300.5) vertex(300.5, 300.5) vertex(100.5, 400.5)";
  // The roof point comes between the two top corners, so the outline stays convex, as an OpenGL
  // polygon requires.
  const std::string pentagon =
      "vertex(100.5, 100.5) vertex(300.5, 100.5) vertex(300.5, 300.5) vertex(200.5, 400.5) vertex(100.5, 300.5)";
  // The kinds are the script's own numbers, not OpenGL's: 2 leaves the left side open, where
  // OpenGL's 2 is a closed loop. Fractions are cut off, so 2.9 acts as 2, and 9 or -1 gives the
  // same polygon as 7. Corners that do not complete a primitive are dropped, such as the fifth one
  // for kinds 5 and 6.
  struct {
    const char* begin;
    std::string vertices;
    std::vector<Point> lit;
    std::vector<Point> dark;
  } const cases[] = {
      {"beginShape()", square, {kCorner}, {kBottomEdge, kRightEdge, kBelowDiagonal}},
      {"beginShape(0)", square, {kCorner}, {kBottomEdge, kRightEdge, kBelowDiagonal}},
      {"beginShape(1)", square, {kBottomEdge, kTopEdge}, {kRightEdge, kLeftEdge}},
      {"beginShape(2)", square, {kBottomEdge, kRightEdge, kTopEdge}, {kLeftEdge}},
      {"beginShape(2.9)", square, {kBottomEdge, kRightEdge, kTopEdge}, {kLeftEdge}},
      {"beginShape(3)", square, {kBelowDiagonal}, {kAboveDiagonal, kAboveAntiDiagonal}},
      {"beginShape(4)", square, {kBelowDiagonal, kAboveAntiDiagonal}, {kAboveDiagonal}},
      {"beginShape(5)",
       square + " vertex(200.5, 400.5)",
       {kBelowDiagonal, kAboveDiagonal, kAboveAntiDiagonal},
       {kAboveTheSquare}},
      {"beginShape(6)", zigzag, {kBelowDiagonal, kAboveDiagonal, kAboveAntiDiagonal}, {kAboveTheSquare}},
      {"beginShape(4)", zigzag, {kAboveTheSquare}, {}},
      {"beginShape(7)", pentagon, {kBelowDiagonal, kAboveDiagonal, kAboveTheSquare}, {}},
      {"beginShape(9)", pentagon, {kBelowDiagonal, kAboveDiagonal, kAboveTheSquare}, {}},
      {"beginShape(-1)", pentagon, {kBelowDiagonal, kAboveDiagonal, kAboveTheSquare}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.begin) + " " + c.vertices);
    runLua("background(0, 0, 0, 1) color(1, 1, 1, 1)");
    runLua(std::string(c.begin) + " " + c.vertices + " endShape()");
    for (const Point& p : c.lit) EXPECT_EQ(readPixel(p.x, p.y)[0], 255) << "lit " << p.x << ", " << p.y;
    for (const Point& p : c.dark) EXPECT_EQ(readPixel(p.x, p.y)[0], 0) << "dark " << p.x << ", " << p.y;
  }
}

TEST_F(PrimitivesTest, VertexArgumentsGivePositionDepthAndTextureCoordinate) {
  // Without the depth test OpenGL does not write the depth buffer, and the depth read below would
  // say nothing about the vertex.
  glEnable(GL_DEPTH_TEST);
  // Depth of z in the pixel view: z = 0 lies at 0.5, z = 3 at 0.35.
  struct {
    const char* vertex;
    // The view maps z to (10 - z) / 20, so z = 3 gives 7 / 20 = 0.35.
    float depth;
    // Only a call with exactly five arguments sets the coordinate; four or six leave (0.25, 0.75).
    // Values that are not numbers still count as arguments and read as 0.
    std::pair<float, float> texCoord;
  } const cases[] = {
      {"vertex(110.5, 120.5)", 0.5f, {0.25f, 0.75f}},
      {"vertex(110.5, 120.5, 3)", 0.35f, {0.25f, 0.75f}},
      {"vertex(110.5, 120.5, 3, 0.5)", 0.35f, {0.25f, 0.75f}},
      {"vertex(110.5, 120.5, 3, 0.5, 0.125)", 0.35f, {0.5f, 0.125f}},
      {"vertex('110.5', 120.5, '3', '0.5', 0.125)", 0.35f, {0.5f, 0.125f}},
      {"vertex(110.5, 120.5, 3, 0.5, 0.125, 9)", 0.35f, {0.25f, 0.75f}},
      {"vertex(110.5, 120.5, 3, nil, nil)", 0.35f, {0, 0}},
      {"vertex(' 0x6E ' + 0.5, 120.5, nil, 'x', {})", 0.5f, {0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.vertex);
    // The background has to clear depth as well as colour: with OpenGL's default comparison, a
    // point at the same depth as the last one, or behind it, would not be drawn.
    runLua("background(0, 0, 0, 1) color(1, 1, 1, 1)");
    // A known coordinate that no case passes, so an untouched one can be told from one set to
    // zero.
    glTexCoord2f(0.25f, 0.75f);
    runLua(std::string("beginShape(0) ") + c.vertex + " endShape()");
    EXPECT_EQ(readPixel(110, 120)[0], 255);
    GLfloat depth = 0;
    glReadPixels(110, 120, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    EXPECT_NEAR(depth, c.depth, 1e-4);
    const Color texCoord = readColor(GL_CURRENT_TEXTURE_COORDS);
    EXPECT_FLOAT_EQ(texCoord[0], c.texCoord.first);
    EXPECT_FLOAT_EQ(texCoord[1], c.texCoord.second);
  }
}

TEST_F(PrimitivesTest, NormalReadsMissingComponentsAsZero) {
  const std::pair<const char*, Color> cases[] = {
      {"normal(0.5, 0.25, -2)", {0.5f, 0.25f, -2, 0}},
      {"normal(1, 2)", {1, 2, 0, 0}},
      {"normal()", {0, 0, 0, 0}},
      {"normal(0, 0, 1, 7)", {0, 0, 1, 0}},
      {"normal('0.5', 'x', {})", {0.5f, 0, 0, 0}},
  };
  for (const auto& [call, expected] : cases) {
    SCOPED_TRACE(call);
    // Nines appear in no expected result, so a component left unset would not pass for zero.
    glNormal3f(9, 9, 9);
    runLua(call);
    Color normal{};
    glGetFloatv(GL_CURRENT_NORMAL, normal.data());
    // A normal has three components; the fourth of Color is only filler.
    for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(normal[i], expected[i]) << "component " << i;
  }
  // Inside a shape the normal is accepted as well.
  runLua("beginShape(3) normal(0, 1, 0) vertex(0, 0) vertex(1, 0) vertex(0, 1) endShape()");
  // Read after endShape, because OpenGL does not allow glGetError between the begin and end of a
  // shape.
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
