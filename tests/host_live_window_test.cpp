// The live window while a script is broken: the last good picture, the red
// frame and the error's text, wrapped inside the frame at any window size;
// and the drawing state set back for the next script.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "drawing/style_state.h"
#include "drawing/vertex_batch.h"
#include "engine_session.h"
#include "run/live/live_window.h"
#include "view/projection.h"

namespace {

constexpr int kFrame = 6;

struct Rgb {
  int r, g, b;
  bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};
const Rgb kWhite{255, 255, 255}, kBlack{0, 0, 0}, kRed{255, 0, 0}, kBlue{0, 0, 255};

// The back buffer, row 0 at the bottom.
class Picture {
 public:
  Picture(int width, int height) : width_(width), height_(height), rgb_(size_t(width) * size_t(height) * 3) {
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, rgb_.data());
  }
  Rgb at(int x, int y) const {
    const size_t i = (size_t(y) * size_t(width_) + size_t(x)) * 3;
    return {rgb_[i], rgb_[i + 1], rgb_[i + 2]};
  }
  int width() const { return width_; }
  int height() const { return height_; }

 private:
  int width_, height_;
  std::vector<unsigned char> rgb_;
};

// What the text left on the picture: where its white pixels lie, how many
// bands of text rows they make and how tall the first band is.
struct TextMarks {
  int white = 0, blue = 0, other = 0, whiteOutsideFrame = 0, frameNotRed = 0;
  int left = 1 << 30, right = -1, bands = 0, firstBandHeight = 0;
};

TextMarks look(const Picture& picture) {
  TextMarks marks;
  bool inBand = false;
  int bandRows = 0;
  for (int y = picture.height() - 1; y >= 0; --y) {
    bool rowHasWhite = false;
    for (int x = 0; x < picture.width(); ++x) {
      const Rgb pixel = picture.at(x, y);
      const bool inside = x >= kFrame && y >= kFrame && x < picture.width() - kFrame && y < picture.height() - kFrame;
      if (!inside) {
        marks.frameNotRed += !(pixel == kRed);
        marks.whiteOutsideFrame += pixel == kWhite;
        continue;
      }
      if (pixel == kWhite) {
        ++marks.white;
        rowHasWhite = true;
        marks.left = std::min(marks.left, x);
        marks.right = std::max(marks.right, x);
      } else if (pixel == kBlue) {
        ++marks.blue;
      } else if (!(pixel == kBlack)) {
        ++marks.other;
      }
    }
    if (rowHasWhite && !inBand) ++marks.bands;
    if (inBand && !rowHasWhite && marks.bands == 1) marks.firstBandHeight = bandRows;
    bandRows = rowHasWhite ? bandRows + 1 : 0;
    inBand = rowHasWhite;
  }
  return marks;
}

struct WindowCase {
  int width, height;
  int minBandHeight, maxBandHeight;  // the first line's glyphs, in pixels
};

class BrokenScriptWindow : public testing::TestWithParam<WindowCase> {};

TEST_P(BrokenScriptWindow, ShowsTheErrorWrappedInsideTheFrameOverThePicture) {
  const WindowCase c = GetParam();
  startEngineWithWindow(c.width, c.height);
  // The last good picture: blue all over.
  runLua("background(0, 0, 1, 1)");
  vorami_liveKeepPicture();
  const std::string error =
      "ERROR -- demo.lua:12: attempt to call global 'circle' (a nil value), "
      "and a long tail of words so that every window needs more than one line for it";
  vorami_liveSetErrorText(error);
  vorami_liveShowKeptPicture();
  const TextMarks marks = look(Picture(c.width, c.height));
  stopEngine();
  EXPECT_EQ(marks.frameNotRed, 0);
  EXPECT_EQ(marks.whiteOutsideFrame, 0);
  EXPECT_EQ(marks.other, 0) << "the text is white on a black shadow, nothing else";
  EXPECT_GT(marks.white, 0);
  // Wrapped: several lines, reaching across most of the inside.
  EXPECT_GT(marks.bands, 1);
  EXPECT_GT(marks.right, c.width / 2);
  // The picture stays around and between the glyphs.
  EXPECT_GT(marks.blue, (c.width - 2 * kFrame) * (c.height - 2 * kFrame) / 3);
  EXPECT_GE(marks.firstBandHeight, c.minBandHeight);
  EXPECT_LE(marks.firstBandHeight, c.maxBandHeight);
}

// The font's glyphs are at most 15 pixels tall; "E" alone is 10 of them.
// A large window draws each font pixel as a square of several.
INSTANTIATE_TEST_SUITE_P(Sizes, BrokenScriptWindow,
                         testing::Values(WindowCase{160, 120, 8, 15}, WindowCase{640, 480, 8, 15},
                                         WindowCase{1280, 960, 16, 30}, WindowCase{300, 1000, 8, 15}),
                         [](const testing::TestParamInfo<WindowCase>& size) {
                           return std::to_string(size.param.width) + "x" + std::to_string(size.param.height);
                         });

TEST(BrokenScriptWindow, ErrorLineBreaksStartNewLines) {
  startEngineWithWindow(640, 480);
  runLua("background(0, 0, 1, 1)");
  vorami_liveKeepPicture();
  // A text that fits one line, in three; the last one's blanks are kept.
  vorami_liveSetErrorText("ERROR -- one\ntwo\n\tthree");
  vorami_liveShowKeptPicture();
  const TextMarks marks = look(Picture(640, 480));
  stopEngine();
  EXPECT_EQ(marks.bands, 3);
  EXPECT_LT(marks.right, 640 / 4);
}

TEST(BrokenScriptWindow, NoTextWithoutAnError) {
  startEngineWithWindow(160, 120);
  runLua("background(0, 0, 1, 1)");
  vorami_liveKeepPicture();
  vorami_liveSetErrorText("");
  vorami_liveShowKeptPicture();
  const TextMarks marks = look(Picture(160, 120));
  stopEngine();
  EXPECT_EQ(marks.white, 0);
  EXPECT_EQ(marks.blue, (160 - 2 * kFrame) * (120 - 2 * kFrame));
}

// The kept picture and the font are the context's: an engine ended and
// started again in the same process makes them afresh in its new window.
TEST(BrokenScriptWindow, ShowsTheSameAfterTheEngineStartsAgain) {
  std::vector<TextMarks> runs;
  for (const int width : {640, 160}) {
    startEngineWithWindow(width, 120);
    runLua("background(0, 0, 1, 1)");
    vorami_liveKeepPicture();
    vorami_liveSetErrorText("ERROR -- one\ntwo");
    vorami_liveShowKeptPicture();
    runs.push_back(look(Picture(width, 120)));
    stopEngine();
  }
  for (const TextMarks& marks : runs) {
    EXPECT_EQ(marks.bands, 2);
    EXPECT_LE(marks.firstBandHeight, 15);
    EXPECT_EQ(marks.other, 0);
    EXPECT_GT(marks.blue, 0) << "the kept picture";
  }
  EXPECT_EQ(runs[1].white, runs[0].white) << "the same text in the same font";
}

// A script that fails between beginShape and endShape leaves OpenGL inside
// its glBegin; the frame and the text show all the same.
TEST(BrokenScriptWindow, ShowsAfterAnErrorInsideAShape) {
  startEngineWithWindow(160, 120);
  runLua("background(0, 0, 1, 1)");
  vorami_liveKeepPicture();
  runLua("beginShape(4) vertex(0, 0, 0) vertex(1, 0, 0)");
  vorami_liveSetErrorText("ERROR -- demo.lua:1: inside a shape");
  vorami_liveShowKeptPicture();
  const TextMarks marks = look(Picture(160, 120));
  stopEngine();
  EXPECT_EQ(marks.frameNotRed, 0);
  EXPECT_GT(marks.white, 0);
  EXPECT_GT(marks.blue, 0);
}

// Everything a script can change and the reset sets back: what the engine
// stores and what OpenGL holds, as numbers.
std::vector<double> drawingState() {
  vorami_gfxFlush();
  std::vector<double> state;
  const StyleState& style = vorami_styleState();
  state.insert(state.end(), {double(style.useFill), double(style.useStroke)});
  state.insert(state.end(), style.fillColor, style.fillColor + 4);
  state.insert(state.end(), style.strokeColor, style.strokeColor + 4);
  const ViewState& view = vorami_viewState();
  state.insert(state.end(), {view.fov, view.aspect, view.zNear, view.zFar, view.orthoNear, view.orthoFar});
  for (GLenum capability : {GL_BLEND, GL_LINE_STIPPLE, GL_DEPTH_TEST, GL_LIGHTING, GL_LIGHT0, GL_LIGHT1, GL_LIGHT2,
                            GL_LIGHT3, GL_LIGHT4, GL_LIGHT5, GL_LIGHT6, GL_LIGHT7, GL_FOG, GL_TEXTURE_2D})
    state.push_back(glIsEnabled(capability));
  for (GLenum integer : {GL_PROJECTION_STACK_DEPTH, GL_MODELVIEW_STACK_DEPTH, GL_MATRIX_MODE, GL_SHADE_MODEL,
                         GL_LINE_STIPPLE_PATTERN, GL_LINE_STIPPLE_REPEAT, GL_BLEND_EQUATION, GL_BLEND_SRC, GL_BLEND_DST,
                         GL_FOG_MODE, GL_FOG_HINT, GL_TEXTURE_BINDING_2D})
    state.push_back(readInteger(integer));
  GLfloat values[16];
  for (auto [name, count] : {std::pair{GL_CURRENT_COLOR, 4},
                             {GL_CURRENT_NORMAL, 3},
                             {GL_CURRENT_TEXTURE_COORDS, 4},
                             {GL_COLOR_CLEAR_VALUE, 4},
                             {GL_LINE_WIDTH, 1},
                             {GL_POINT_SIZE, 1},
                             {GL_FOG_COLOR, 4},
                             {GL_FOG_DENSITY, 1},
                             {GL_FOG_START, 1},
                             {GL_FOG_END, 1},
                             {GL_VIEWPORT, 4},
                             {GL_PROJECTION_MATRIX, 16},
                             {GL_MODELVIEW_MATRIX, 16}}) {
    glGetFloatv(name, values);
    state.insert(state.end(), values, values + count);
  }
  for (GLenum light = GL_LIGHT0; light <= GL_LIGHT7; ++light)
    for (GLenum parameter : {GL_POSITION, GL_AMBIENT, GL_DIFFUSE, GL_SPOT_DIRECTION}) {
      glGetLightfv(light, parameter, values);
      state.insert(state.end(), values, values + 4);
    }
  return state;
}

// A scene that shows each of those in its pixels, drawn with the view in force.
const char* const kSceneAfterReset =
    "line(-0.9, 0.9, 0, 0.9, 0.9, 0) "
    "beginShape(0) vertex(-0.8, 0.7, 0) endShape() "
    "triangle(-1, -1, 0, -0.5, -1, 0, -1, -0.5, 0) "
    "color(1, 0, 0, 1) beginShape(4) vertex(-0.4, -1, 0) color(0, 0, 1, 1) vertex(0, -1, 0) "
    "vertex(-0.4, -0.5, 0) endShape() "
    "color(1, 1, 1, 0.5) beginShape(4) vertex(-0.45, -1, 0) vertex(0, -0.6, 0) vertex(-0.45, -0.6, 0) endShape() "
    "lightEnabled(1, true) beginShape(4) vertex(0.1, -1, 0) vertex(0.5, -1, 0) vertex(0.1, -0.5, 0) endShape() "
    "noLights() "
    "fogMode(1) beginShape(4) vertex(0.6, -1, -0.5) vertex(1, -1, -0.5) vertex(0.6, -0.5, -0.5) endShape() "
    "fogMode(0) "
    "color(0, 1, 0, 1) beginShape(4) vertex(0.1, 0, -0.5) vertex(0.9, 0, -0.5) vertex(0.1, 0.5, -0.5) endShape() "
    "color(1, 0, 1, 1) beginShape(4) vertex(0.1, 0, 0.5) vertex(0.9, 0, 0.5) vertex(0.1, 0.5, 0.5) endShape() "
    "camera(0, 0, 3, 0, 0, 0, 0, 1, 0) triangle(-0.9, 0, 0, -0.1, 0, 0, -0.5, 0.6, 0) restoreProjection()";

std::vector<unsigned char> sceneAfterReset() {
  runLua("background(0, 0, 0, 1)");
  runLua(kSceneAfterReset);
  std::vector<unsigned char> rgba(64 * 64 * 4);
  glReadPixels(0, 0, 64, 64, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  return rgba;
}

TEST(LiveReset, TheNextScriptStartsAsInAFreshRun) {
  startEngineWithWindow(64, 64);
  const std::vector<double> fresh = drawingState();
  const std::vector<unsigned char> freshScene = sceneAfterReset();
  // A script that changes all it can and stops inside a shape, as one that
  // fails there does.
  runLua(
      "fill(1, 0, 0, 0.5) stroke(0, 1, 0, 0.5) noFill() noStroke() background(0.5, 0.25, 0.75, 1) "
      "color(0.2, 0.4, 0.6, 0.8) colorMode(1) strokeWeight(5) pointSize(7) stipple(3, 3855) blending(2) "
      "perspective(20, 3, 0.5, 9) ortho() ortho() camera(1, 2, 3, 0, 0, 0, 0, 1, 0) billboard() depthTest() "
      "lightEnabled(0, true) lightEnabled(1, true) lightDiffuse(1, 1, 0, 0, 1) lightAmbient(1, 0, 0.5, 0, 1) "
      "lightPosition(1, 1, 1, 1, 0) lightSpotDirection(1, 1, 0, 0, 0) lightEnabled(3, true) "
      "fogMode(2) fogDensity(0.3) fogStartEnd(0.2, 0.4) fogColor(0, 0, 1, 1) useTexture(5) "
      "normal(1, 0, 0) beginShape(0) vertex(0, 0, 0, 0.5, 0.5)");
  ASSERT_NE(drawingState(), fresh) << "the script changes nothing";
  vorami_liveResetDrawingState();
  EXPECT_EQ(drawingState(), fresh);
  EXPECT_EQ(sceneAfterReset(), freshScene);
  stopEngine();
}

}  // namespace
