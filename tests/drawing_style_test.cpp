// The style state: stored fill and stroke colours with their switches, and the
// style that lives in OpenGL (current and clear colour, shading, line width,
// point size, stipple, blending), read back from a real context.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "drawing/style_state.h"
#include "engine_session.h"

namespace {

using Color = std::array<float, 4>;

// The parameter is really a pointer, so the caller must pass at least four floats. They are
// copied, so the result does not follow later style changes.
Color stored(const float color[4]) { return {color[0], color[1], color[2], color[3]}; }

const StyleState& style() { return vorami_styleState(); }

// EXPECT_FLOAT_EQ allows a few units of rounding and does not stop the test, so one failure
// reports all the components that differ.
void expectColor(const Color& actual, const Color& expected) {
  for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(actual[i], expected[i]) << "component " << i;
}

// GL state can be read back only with a current context, so the window opens before each test
// body. The tests then draw in window pixels, and the engine is stopped after each one so that its
// style does not reach the next.
class StyleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    startEngineWithWindow();
    usePixelView();
  }
  void TearDown() override { stopEngine(); }
};

TEST(StyleStartUp, StoredValuesBeforeAnyStyleCall) {
  startEngine();
  EXPECT_TRUE(style().useFill);
  EXPECT_TRUE(style().useStroke);
  expectColor(stored(style().fillColor), {0.5f, 0.5f, 0.5f, 1.0f});
  expectColor(stored(style().strokeColor), {1, 1, 1, 1});
  stopEngine();
}

// The switches are turned off first, so finding them on shows that fill and stroke turn them on
// again. The three-argument stroke stores alpha 0. The other calls must leave both stored colours
// alone.
TEST(StyleStartUp, CallsBeforeTheWindowStillStore) {
  startEngine();
  runLua("noFill() noStroke() fill(0.1, 0.2, 0.3, 0.4) stroke(0.5, 0.6, 0.7) background(0.9, 0.8)");
  runLua("color(1, 0, 0, 1) colorMode(1) strokeWeight(3) pointSize(2) stipple(3, 255) noStipple()");
  runLua("blending(2) noBlending()");
  EXPECT_TRUE(style().useFill);
  EXPECT_TRUE(style().useStroke);
  expectColor(stored(style().fillColor), {0.1f, 0.2f, 0.3f, 0.4f});
  expectColor(stored(style().strokeColor), {0.5f, 0.6f, 0.7f, 0.0f});
  stopEngine();
}

// One row gives a script call and the whole state expected after it. The stored fill and stroke
// are kept apart from the current colour, which belongs to OpenGL.
struct ColorCallCase {
  const char* calls;  // run after noFill() noStroke() color(0, 0, 1, 1)
  bool useFill;
  Color fill;
  bool useStroke;
  Color stroke;
  Color current;
};

const Color kStartFill = {0.5f, 0.5f, 0.5f, 1.0f};
const Color kWhite = {1, 1, 1, 1};
const Color kBlue = {0, 0, 1, 1};

// fill and stroke take three or four arguments and ignore any other count; color takes exactly
// four, where an explicit nil counts. A missing alpha becomes 0, numeric strings are converted and
// other values read as 0, so stroke('0.5', '1', 'x', {}) gives 0.5, 1, 0, 0. stroke also changes
// the current colour at once, while fill leaves it blue.
const ColorCallCase kColorCalls[] = {
    {"fill(1, 0, 0)", 1, {1, 0, 0, 0}, 0, kWhite, kBlue},
    {"fill(1, 0, 0, 0.5)", 1, {1, 0, 0, 0.5f}, 0, kWhite, kBlue},
    {"fill()", 0, kStartFill, 0, kWhite, kBlue},
    {"fill(1, 0)", 0, kStartFill, 0, kWhite, kBlue},
    {"fill(1, 0, 0, 1, 5)", 0, kStartFill, 0, kWhite, kBlue},
    {"stroke(0, 1, 0)", 0, kStartFill, 1, {0, 1, 0, 0}, {0, 1, 0, 0}},
    {"stroke(0, 1, 0, 0.25)", 0, kStartFill, 1, {0, 1, 0, 0.25f}, {0, 1, 0, 0.25f}},
    {"stroke(0, 1, 0, 1, 1)", 0, kStartFill, 0, kWhite, kBlue},
    {"stroke(0, 1)", 0, kStartFill, 0, kWhite, kBlue},
    {"stroke('0.5', '1', 'x', {})", 0, kStartFill, 1, {0.5f, 1, 0, 0}, {0.5f, 1, 0, 0}},
    {"color(1, 0, 0)", 0, kStartFill, 0, kWhite, kBlue},
    {"color(1, 0, 0, 1, 1)", 0, kStartFill, 0, kWhite, kBlue},
    {"color(1, 0, 0, 1)", 0, kStartFill, 0, kWhite, {1, 0, 0, 1}},
    {"color(1, 0, 0, nil)", 0, kStartFill, 0, kWhite, {1, 0, 0, 0}},
    {"color('0.5', ' 1 ', 'x', true)", 0, kStartFill, 0, kWhite, {0.5f, 1, 0, 0}},
    {"stroke(0, 1, 0, 1) noStroke()", 0, kStartFill, 0, {0, 1, 0, 1}, {0, 1, 0, 1}},
};

TEST_F(StyleTest, ColourCallsStoreAndSetTheCurrentColour) {
  for (const ColorCallCase& c : kColorCalls) {
    SCOPED_TRACE(c.calls);
    // noFill() and noStroke() clear the switches but not the stored colours, so without this reset
    // one row's colours would carry over into the next.
    vorami_resetStyleState();
    // With both switches off and a blue that differs from both starting colours, any change made
    // by the row's call shows up.
    runLua("noFill() noStroke() color(0, 0, 1, 1)");
    runLua(c.calls);
    EXPECT_EQ(style().useFill, c.useFill);
    expectColor(stored(style().fillColor), c.fill);
    EXPECT_EQ(style().useStroke, c.useStroke);
    expectColor(stored(style().strokeColor), c.stroke);
    expectColor(readColor(GL_CURRENT_COLOR), c.current);
  }
}

// The omitted alpha is 0, so source-alpha blending gives 0 * red + 1 * black and the pixel stays
// black. With alpha 1 the same triangle is fully red. Pixel (150, 150) lies well inside it, as 150
// + 150 is below the 400 of the slanted edge.
TEST_F(StyleTest, FillWithThreeComponentsIsInvisibleUnderAlphaBlending) {
  runLua("background(0, 0, 0, 1) blending() fill(1, 0, 0) noStroke()");
  runLua("triangle(100, 100, 0, 300, 100, 0, 100, 300, 0)");
  EXPECT_EQ(readPixel(150, 150), (std::array<uint8_t, 4>{0, 0, 0, 255}));
  runLua("fill(1, 0, 0, 1) triangle(100, 100, 0, 300, 100, 0, 100, 300, 0)");
  EXPECT_EQ(readPixel(150, 150), (std::array<uint8_t, 4>{255, 0, 0, 255}));
}

// fill comes last, yet the line is green. Its alpha reads 0 because stroke was given three
// components and nothing is blended. The y of 20.5 runs through the centres of pixel row 20.
TEST_F(StyleTest, LinesTakeTheStrokeColourAtOnceButNotTheFillColour) {
  runLua("background(0, 0, 0, 1) stroke(0, 1, 0) fill(0, 0, 1, 1)");
  runLua("line(10, 20.5, 0, 200, 20.5, 0)");
  EXPECT_EQ(readPixel(100, 20), (std::array<uint8_t, 4>{0, 255, 0, 0}));
}

TEST_F(StyleTest, BackgroundClearsColourAndDepth) {
  // Filling the depth buffer with 0.25 makes the later 1.0 proof that background cleared it. The
  // clear value goes back to 1.0 first, because glClear writes whatever value is set at that time.
  glClearDepth(0.25);
  glClear(GL_DEPTH_BUFFER_BIT);
  glClearDepth(1.0);
  runLua("background(0.2)");
  // A single argument sets red and leaves the rest 0, alpha included. In 8 bits, 0.2 * 255 is 51,
  // and 0.4 further down gives 102.
  expectColor(readColor(GL_COLOR_CLEAR_VALUE), {0.2f, 0, 0, 0});
  EXPECT_EQ(readPixel(320, 240), (std::array<uint8_t, 4>{51, 0, 0, 0}));
  GLfloat depth = 0;
  glReadPixels(320, 240, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
  EXPECT_FLOAT_EQ(depth, 1.0f);

  runLua("background(0, 0.4, 1, 1)");
  EXPECT_EQ(readPixel(10, 10), (std::array<uint8_t, 4>{0, 102, 255, 255}));
}

TEST_F(StyleTest, ColorModeSelectsTheShadeModel) {
  // OpenGL itself starts with GL_SMOOTH, so flat shading here comes from the engine's start-up.
  EXPECT_EQ(readInteger(GL_SHADE_MODEL), GL_FLAT);
  // The argument loses its fraction and any non-zero result means smooth: 0.5 becomes 0 and stays
  // flat, -1 is smooth. 2^32 is smooth too, although its low 32 bits are all zero.
  const std::pair<const char*, GLint> cases[] = {
      {"colorMode(1)", GL_SMOOTH},    {"colorMode(0)", GL_FLAT},    {"colorMode(2)", GL_SMOOTH},
      {"colorMode()", GL_FLAT},       {"colorMode(-1)", GL_SMOOTH}, {"colorMode(0.5)", GL_FLAT},
      {"colorMode(2^32)", GL_SMOOTH},
  };
  for (const auto& [call, mode] : cases) {
    runLua(call);
    EXPECT_EQ(readInteger(GL_SHADE_MODEL), mode) << call;
  }
}

// The line spans x 0 to 640, so pixel 320 is halfway and gets about half of red and half of blue,
// near 128 each. Flat shading would give it one vertex's colour unmixed.
TEST_F(StyleTest, SmoothShadingBlendsColoursGivenBetweenVertices) {
  runLua("background(0, 0, 0, 1) colorMode(1) beginShape(1)");
  runLua("color(1, 0, 0, 1) vertex(0, 10.5) color(0, 0, 1, 1) vertex(640, 10.5) endShape()");
  std::array<uint8_t, 4> middle = readPixel(320, 10);
  EXPECT_NEAR(middle[0], 128, 3);
  EXPECT_NEAR(middle[2], 128, 3);
}

TEST_F(StyleTest, LineWidthAndPointSizeKeepTheirValueWhenRefused) {
  runLua("strokeWeight(3) pointSize(5)");
  EXPECT_FLOAT_EQ(readFloat(GL_LINE_WIDTH), 3.0f);
  EXPECT_FLOAT_EQ(readFloat(GL_POINT_SIZE), 5.0f);
  // Missing and non-numeric arguments read as 0. OpenGL rejects a width or size of 0 or less and
  // keeps the previous one, so 3 and 5 remain.
  runLua("strokeWeight() pointSize(0) strokeWeight(-2) pointSize('x')");
  EXPECT_FLOAT_EQ(readFloat(GL_LINE_WIDTH), 3.0f);
  EXPECT_FLOAT_EQ(readFloat(GL_POINT_SIZE), 5.0f);
  runLua("strokeWeight(2.5)");
  EXPECT_FLOAT_EQ(readFloat(GL_LINE_WIDTH), 2.5f);
}

TEST_F(StyleTest, StippleTakesTheLowSixteenBits) {
  // One argument is the pattern with factor 1; two are factor and pattern, and a third is ignored.
  // Fractions are dropped and bits above the sixteenth are cut, so 255 + 65536 gives 255 and -1
  // gives 0xFFFF. OpenGL would clamp a factor of 65539 to 256, so reading back 3 shows that it was
  // cut before the call.
  struct {
    const char* call;
    GLint factor;
    GLint pattern;
  } const cases[] = {
      {"stipple(255)", 1, 255},
      {"stipple(3, 255)", 3, 255},
      {"stipple(255 + 65536)", 1, 255},
      {"stipple(3 + 65536, 255 + 65536 * 7)", 3, 255},
      {"stipple(2, 0x0F0F, 99)", 2, 0x0F0F},
      {"stipple(-1)", 1, 0xFFFF},
      {"stipple(2.9, 255.7)", 2, 255},
      {"stipple()", 1, 0},
  };
  EXPECT_FALSE(glIsEnabled(GL_LINE_STIPPLE));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.call);
    // Stippling is switched off before each row, so the enabled check proves that the row's own
    // call turned it on.
    runLua("noStipple()");
    runLua(c.call);
    EXPECT_TRUE(glIsEnabled(GL_LINE_STIPPLE));
    EXPECT_EQ(readInteger(GL_LINE_STIPPLE_REPEAT), c.factor);
    EXPECT_EQ(readInteger(GL_LINE_STIPPLE_PATTERN), c.pattern);
  }
  runLua("noStipple()");
  EXPECT_FALSE(glIsEnabled(GL_LINE_STIPPLE));
}

// Which of the first 32 pixels of a stippled line along y = 10 were drawn.
std::string stippledRun(const std::string& stippleCall) {
  // The background wipes the previous line, and the new one runs past pixel 32 so that its end
  // does not look like a gap.
  runLua("background(0, 0, 0, 1) stroke(1, 1, 1, 1) " + stippleCall + " line(0.5, 10.5, 0, 40.5, 10.5, 0)");
  std::string drawn;
  for (int x = 0; x < 32; ++x) drawn += readPixel(x, 10)[0] == 255 ? '#' : '.';
  return drawn;
}

// The lowest bit comes first: 255 draws eight pixels, then skips eight. Factor 2 uses each bit for
// two pixels, so the four set bits of 0x0F also cover eight, but the gap grows to 24. An empty
// pattern draws nothing.
TEST_F(StyleTest, StipplePatternsOnALine) {
  EXPECT_EQ(stippledRun("stipple(255)"), "########........########........");
  EXPECT_EQ(stippledRun("stipple(2, 0x0F)"), "########........................");
  EXPECT_EQ(stippledRun("stipple()"), "................................");
  EXPECT_EQ(stippledRun("noStipple()"), "################################");
}

TEST_F(StyleTest, BlendingModeTable) {
  // Fractions are dropped, so 2.9 acts as 2. Numbers without a mode of their own fall back to
  // plain alpha blending, and 2^32 + 1 does so too instead of wrapping round to mode 1.
  struct {
    const char* call;
    GLint equation, source, destination;
  } const cases[] = {
      {"blending(1)", GL_FUNC_ADD, GL_SRC_ALPHA, GL_ONE},
      {"blending(2)", GL_FUNC_SUBTRACT, GL_SRC_ALPHA, GL_ONE},
      {"blending(2.9)", GL_FUNC_SUBTRACT, GL_SRC_ALPHA, GL_ONE},
      {"blending(6)", GL_FUNC_ADD, GL_ONE, GL_ONE},
      {"blending(8)", GL_FUNC_ADD, GL_ONE_MINUS_DST_COLOR, GL_SRC_COLOR},
      {"blending()", GL_FUNC_ADD, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
      {"blending(0)", GL_FUNC_ADD, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
      {"blending(3)", GL_FUNC_ADD, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
      {"blending(7)", GL_FUNC_ADD, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
      {"blending(9)", GL_FUNC_ADD, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
      {"blending(-1)", GL_FUNC_ADD, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
      {"blending(2^32 + 1)", GL_FUNC_ADD, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.call);
    // This clears the enable flag but not the equation or factors. The first fallback row
    // therefore starts with mode 8's factors and has to replace them.
    runLua("noBlending()");
    runLua(c.call);
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_EQ(readInteger(GL_BLEND_EQUATION), c.equation);
    EXPECT_EQ(readInteger(GL_BLEND_SRC), c.source);
    EXPECT_EQ(readInteger(GL_BLEND_DST), c.destination);
  }
}

// Switching off leaves mode 2's subtraction in OpenGL, so the next blending call must set the
// equation again; mode 6 brings back addition.
TEST_F(StyleTest, NoBlendingKeepsEquationAndFactors) {
  runLua("blending(2) noBlending()");
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  EXPECT_EQ(readInteger(GL_BLEND_EQUATION), GL_FUNC_SUBTRACT);
  EXPECT_EQ(readInteger(GL_BLEND_DST), GL_ONE);
  runLua("blending(6)");
  EXPECT_TRUE(glIsEnabled(GL_BLEND));
  EXPECT_EQ(readInteger(GL_BLEND_EQUATION), GL_FUNC_ADD);
  EXPECT_EQ(readInteger(GL_BLEND_SRC), GL_ONE);
}

TEST_F(StyleTest, AdditiveBlendingAddsTheFaces) {
  runLua("background(0.25, 0, 0, 1) blending(6) noStroke() fill(0.5, 0, 0, 1)");
  runLua("triangle(100, 100, 0, 300, 100, 0, 100, 300, 0)");
  // Both factors are one, so red is 0.25 + 0.5 = 0.75, or about 191 of 255. The tolerance covers
  // rounding of the stored background.
  EXPECT_NEAR(readPixel(150, 150)[0], 191, 1);
}

}  // namespace
