// Lines, triangles and shapes gathered and drawn together leave the same
// pixels and the same OpenGL state as the same calls made one by one in
// immediate mode: each scene runs from a script, then as plain OpenGL calls
// on a fresh window, and the whole pictures are compared.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "engine_session.h"
#include "ground/window_handle.h"
#include "run/run.h"

namespace {

// The scenes' shapes lie within this window, apart from the triangle of the swap test, which
// reaches past its edges on purpose. One picture is 160 * 120 * 4 = 76800 bytes.
const int kWidth = 160;
const int kHeight = 120;

// What a scene leaves behind that a script or a test can see.
struct Outcome {
  // Four bytes a pixel, red first, with the bottom row first as OpenGL returns it. A row is 640
  // bytes, a multiple of the default pack alignment of 4, so there is no padding between rows.
  std::vector<uint8_t> pixels;
  std::array<float, 4> color;
  std::array<float, 4> texCoord;
  // OpenGL writes three floats here. The fourth stays at the zero that readOutcome sets, since
  // comparing the arrays would otherwise read an indeterminate value.
  std::array<float, 4> normal;
  GLenum error;
};

// Must run while the scene's engine is still up, because it asks the current OpenGL context. The
// error is read last, so it also covers a failure in the reads before it, and glGetError clears
// the flag it returns.
Outcome readOutcome() {
  Outcome outcome;
  outcome.pixels.resize(kWidth * kHeight * 4);
  glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, outcome.pixels.data());
  outcome.color = readColor(GL_CURRENT_COLOR);
  outcome.texCoord = readColor(GL_CURRENT_TEXTURE_COORDS);
  outcome.normal = {};
  glGetFloatv(GL_CURRENT_NORMAL, outcome.normal.data());
  outcome.error = glGetError();
  return outcome;
}

// Both ways of drawing begin here, so they start from the same black, opaque picture. The loop
// empties the pending errors, as glGetError hands back one flag at a time; an error left from
// starting up would otherwise be taken for the scene's own.
void startScene() {
  startEngineWithWindow(kWidth, kHeight);
  usePixelView();
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  while (glGetError() != GL_NO_ERROR) {}
}

// The calls a script's `line` and `triangle` made one by one; the colours
// are the style's defaults unless a scene passes others.
void line(float x0, float y0, float x1, float y1) {
  glBegin(GL_LINES);
  glVertex3f(x0, y0, 0);
  glVertex3f(x1, y1, 0);
  glEnd();
}

const float kGrey[4] = {0.5f, 0.5f, 0.5f, 1};
const float kWhite[4] = {1, 1, 1, 1};

// A null fill or stroke leaves that part out. The face goes first so that the outline lies on top
// of it. The outline is one strip that returns to its first corner, so a stipple runs on around
// the corners and restarts at the next triangle. The current colour afterwards is the stroke, or
// the fill if there is no stroke, and Outcome compares it.
void triangle(const float a[2], const float b[2], const float c[2], const float* fill = kGrey,
              const float* stroke = kWhite) {
  if (fill) {
    glBegin(GL_TRIANGLES);
    glColor4fv(fill);
    for (const float* corner : {a, b, c}) glVertex3f(corner[0], corner[1], 0);
    glEnd();
  }
  if (stroke) {
    glColor4fv(stroke);
    glBegin(GL_LINE_STRIP);
    for (const float* corner : {a, b, c, a}) glVertex3f(corner[0], corner[1], 0);
    glEnd();
  }
}

// A 2 x 2 texture of red, green, blue and white, bound; filtered linearly,
// each pixel of a shape shows its exact texture coordinate.
GLuint checkerTexture(GLint filter = GL_NEAREST) {
  // Two rows of two texels: red and green at the low texture coordinate t, then blue and white
  // above them.
  const uint8_t texels[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  // The filter has to be set: the default minifying filter expects mipmaps, and a texture with a
  // single level would then count as incomplete and not be applied.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
  return texture;
}

// One picture described twice: `script` goes through the engine and `immediate` makes the OpenGL
// calls it must match. A change to one side needs the same change in the other, including the
// colour, normal and texture coordinate left at the end.
struct Scene {
  const char* name;
  std::string script;
  std::function<void()> immediate;
  // Makes the test bind the checker texture before both versions, through useTexture for the
  // script and by plain calls for the other.
  bool textured;
};

// GoogleTest finds this by its name and prints the scene's name for a failing parameter instead of
// the raw bytes of the struct.
void PrintTo(const Scene& scene, std::ostream* out) { *out << scene.name; }

// The corners of the two triangles that many scripts below spell out as numbers; they overlap, so
// the order of drawing shows in the picture.
const float kA[2] = {20.5f, 20.5f}, kB[2] = {100.5f, 30.5f}, kC[2] = {40.5f, 90.5f};
const float kD[2] = {30.5f, 10.5f}, kE[2] = {120.5f, 60.5f}, kF[2] = {60.5f, 110.5f};

const Scene kScenes[] = {
    {"stipple restarts on every line of a run",
     "stipple(0x0F0F) for i = 0, 9 do line(10.5, 10.5 + i * 3, 0, 23.5, 10.5 + i * 3, 0) end "
     "for i = 0, 9 do line(40.5 + i * 5, 20.5, 0, 40.5 + i * 5, 33.5 + i, 0) end",
     [] {
       glEnable(GL_LINE_STIPPLE);
       glLineStipple(1, 0x0F0F);
       for (int i = 0; i < 10; ++i) line(10.5f, 10.5f + i * 3, 23.5f, 10.5f + i * 3);
       for (int i = 0; i < 10; ++i) line(40.5f + i * 5, 20.5f, 40.5f + i * 5, 33.5f + i);
     },
     false},
    {"stipple runs on around each outline and restarts on the next",
     "stipple(2, 0x00FF) noFill() triangle(20.5, 20.5, 0, 100.5, 30.5, 0, 40.5, 90.5, 0) "
     "triangle(30.5, 10.5, 0, 120.5, 60.5, 0, 60.5, 110.5, 0)",
     [] {
       glEnable(GL_LINE_STIPPLE);
       // The factor 2 doubles each bit, giving 16 pixels on and 16 off, long enough for a dash to
       // run across a corner of the outline.
       glLineStipple(2, 0x00FF);
       triangle(kA, kB, kC, nullptr);
       triangle(kD, kE, kF, nullptr);
     },
     false},
    {"a face covers the outline of the triangle before it",
     "fill(1, 0, 0, 1) stroke(0, 1, 0, 1) triangle(20.5, 20.5, 0, 100.5, 30.5, 0, 40.5, 90.5, 0) "
     "fill(0, 0, 1, 1) stroke(1, 1, 0, 1) triangle(30.5, 10.5, 0, 120.5, 60.5, 0, 60.5, 110.5, 0) "
     "line(0.5, 50.5, 0, 150.5, 50.5, 0)",
     [] {
       const float red[4] = {1, 0, 0, 1}, green[4] = {0, 1, 0, 1}, blue[4] = {0, 0, 1, 1}, yellow[4] = {1, 1, 0, 1};
       // Drawing both faces first and both outlines after would put this green outline on top of
       // the blue face, where the triangles overlap. The line at the end sets no colour and takes
       // the yellow of the last stroke.
       triangle(kA, kB, kC, red, green);
       triangle(kD, kE, kF, blue, yellow);
       line(0.5f, 50.5f, 150.5f, 50.5f);
     },
     false},
    {"faces alone, outlines alone, then both",
     "noStroke() triangle(20.5, 20.5, 0, 100.5, 30.5, 0, 40.5, 90.5, 0) "
     "triangle(30.5, 10.5, 0, 120.5, 60.5, 0, 60.5, 110.5, 0) "
     "stroke(1, 0, 1, 1) noFill() triangle(20.5, 20.5, 0, 100.5, 30.5, 0, 40.5, 90.5, 0) "
     "fill(0, 1, 1, 1) triangle(30.5, 10.5, 0, 120.5, 60.5, 0, 60.5, 110.5, 0)",
     [] {
       const float magenta[4] = {1, 0, 1, 1}, cyan[4] = {0, 1, 1, 1};
       // Without an outline the grey of the face stays current, until magenta replaces it.
       triangle(kA, kB, kC, kGrey, nullptr);
       triangle(kD, kE, kF, kGrey, nullptr);
       glColor4fv(magenta);
       triangle(kA, kB, kC, nullptr, magenta);
       triangle(kD, kE, kF, cyan, magenta);
     },
     false},
    {"colours change between lines and inside shapes",
     "colorMode(1) color(1, 0, 0, 1) line(10.5, 10.5, 0, 150.5, 10.5, 0) color(0, 1, 0, 0.5) "
     "line(10.5, 12.5, 0, 150.5, 12.5, 0) "
     "beginShape(3) color(1, 0, 0, 1) vertex(20, 20, 0) color(0, 1, 0, 1) vertex(140, 20, 0) "
     "color(0, 0, 1, 1) vertex(80, 110, 0) endShape() "
     "beginShape(1) vertex(5, 5, 0) stroke(1, 1, 0, 1) vertex(155, 115, 0) endShape() color(0.25, 0.5, 0.75, 1)",
     [] {
       glShadeModel(GL_SMOOTH);
       glColor4f(1, 0, 0, 1);
       line(10.5f, 10.5f, 150.5f, 10.5f);
       glColor4f(0, 1, 0, 0.5f);
       line(10.5f, 12.5f, 150.5f, 12.5f);
       glBegin(GL_TRIANGLES);
       glColor4f(1, 0, 0, 1);
       glVertex3d(20, 20, 0);
       glColor4f(0, 1, 0, 1);
       glVertex3d(140, 20, 0);
       glColor4f(0, 0, 1, 1);
       glVertex3d(80, 110, 0);
       glEnd();
       glBegin(GL_LINES);
       // The first end has no colour of its own and takes the blue left by the triangle's last
       // corner, so the line fades from blue to yellow.
       glVertex3d(5, 5, 0);
       glColor4f(1, 1, 0, 1);
       glVertex3d(155, 115, 0);
       glEnd();
       // Nothing is drawn after this, so it shows only in the current colour that Outcome
       // compares.
       glColor4f(0.25f, 0.5f, 0.75f, 1);
     },
     false},
    {"texture coordinates change inside a shape and stay current",
     "beginShape(5) vertex(10, 10, 0, 0, 0) vertex(150, 10, 0, 1, 0) vertex(150, 110, 0, 1, 1) "
     "vertex(10, 110, 0, 0, 1) endShape() line(0.5, 60.5, 0, 159.5, 60.5, 0) "
     "beginShape(3) normal(0, 0, -1) vertex(20, 20, 0, 0.25, 0.75) vertex(60, 20, 0) vertex(20, 60, 0, 0.75) "
     "endShape()",
     [] {
       glBegin(GL_QUADS);
       const float corners[4][4] = {{10, 10, 0, 0}, {150, 10, 1, 0}, {150, 110, 1, 1}, {10, 110, 0, 1}};
       for (const auto& corner : corners) {
         glTexCoord2f(corner[2], corner[3]);
         glVertex3d(corner[0], corner[1], 0);
       }
       glEnd();
       // The quad leaves (0, 1) as the current texture coordinate. Both ends of the line take it,
       // so one texel colours the whole line.
       line(0.5f, 60.5f, 159.5f, 60.5f);
       glBegin(GL_TRIANGLES);
       glNormal3d(0, 0, -1);
       glTexCoord2f(0.25f, 0.75f);
       glVertex3d(20, 20, 0);
       // The script gives this corner no coordinate and the next one a lone 0.75; neither changes
       // the current one. All three corners use (0.25, 0.75), which is also what must remain
       // current afterwards.
       glVertex3d(60, 20, 0);
       glVertex3d(20, 60, 0);
       glEnd();
     },
     true},
    {"a later colour and line leave a textured quad as it was",
     "color(0.75, 1, 1, 1) beginShape(5) vertex(10, 10, 0, 0, 0) vertex(150, 20, 0, 1, 0) vertex(120, 110, 0, 1, 1) "
     "vertex(30, 90, 0, 0, 1) endShape() color(1, 0, 0, 1) line(150.5, 2.5, 0, 158.5, 2.5, 0)",
     [] {
       glColor4f(0.75f, 1, 1, 1);
       glBegin(GL_QUADS);
       // These corners do not form a parallelogram, so the texture inside depends on how the quad
       // is split into triangles, and a different split shows in the pixels.
       const float corners[4][4] = {{10, 10, 0, 0}, {150, 20, 1, 0}, {120, 110, 1, 1}, {30, 90, 0, 1}};
       for (const auto& corner : corners) {
         glTexCoord2f(corner[2], corner[3]);
         glVertex3d(corner[0], corner[1], 0);
       }
       glEnd();
       // The quad's colour multiplies its texture, so if this red reached back to the quad, its
       // green and blue would vanish.
       glColor4f(1, 0, 0, 1);
       line(150.5f, 2.5f, 158.5f, 2.5f);
     },
     true},
    {"blended lines and faces keep their order",
     "blending(2) color(0.5, 0.5, 0.5, 1) line(10.5, 30.5, 0, 150.5, 30.5, 0) background(1, 1, 1, 1) "
     "fill(0.25, 0.5, 0, 0.5) stroke(0, 0.25, 0.5, 1) triangle(20.5, 20.5, 0, 100.5, 30.5, 0, 40.5, 90.5, 0) "
     "triangle(30.5, 10.5, 0, 120.5, 60.5, 0, 60.5, 110.5, 0) blending(0) fill(1, 0, 0, 0.5) "
     "triangle(30.5, 10.5, 0, 120.5, 60.5, 0, 60.5, 110.5, 0)",
     [] {
       glEnable(GL_BLEND);
       // Subtraction gives source * alpha - destination, clamped at 0, so order matters. The line
       // on black becomes 0.5 grey and is then wiped by the clear; held back until after the
       // clear, it would be 0.5 - 1 and leave a black line on white.
       glBlendEquation(GL_FUNC_SUBTRACT);
       glBlendFunc(GL_SRC_ALPHA, GL_ONE);
       glColor4f(0.5f, 0.5f, 0.5f, 1);
       line(10.5f, 30.5f, 150.5f, 30.5f);
       glClearColor(1, 1, 1, 1);
       glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
       const float fill[4] = {0.25f, 0.5f, 0, 0.5f}, stroke[4] = {0, 0.25f, 0.5f, 1}, red[4] = {1, 0, 0, 0.5f};
       triangle(kA, kB, kC, fill, stroke);
       // Over white the fill's green gives 0.25 - 1, clamped to 0; over the black face of the
       // first triangle it gives 0.25. The overlap therefore shows whether the first face was
       // drawn before the second.
       triangle(kD, kE, kF, fill, stroke);
       glBlendEquation(GL_FUNC_ADD);
       glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
       triangle(kD, kE, kF, red, stroke);
     },
     false},
    {"shapes in a row drop their unfinished pieces and keep strips apart",
     "beginShape(3) vertex(10, 10, 0) vertex(70, 10, 0) vertex(10, 70, 0) vertex(150, 110, 0) endShape() "
     "beginShape(3) vertex(80, 10, 0) vertex(150, 10, 0) vertex(150, 70, 0) endShape() "
     "beginShape(2) vertex(10, 100, 0) vertex(80, 80, 0) vertex(150, 100, 0) endShape() "
     "beginShape(2) vertex(10, 110, 0) vertex(150, 90, 0) endShape() "
     "beginShape(0) vertex(5.5, 5.5, 0) endShape() beginShape(1) vertex(1.5, 1.5, 0) endShape() "
     "beginShape(7) vertex(100, 40, 0) vertex(120, 40, 0) vertex(130, 60, 0) vertex(100, 60, 0) endShape()",
     [] {
       // Four corners make one triangle, and the fourth is dropped. Carried over into the next
       // shape's list, it would pair with that shape's first two corners and shift the triangles.
       glBegin(GL_TRIANGLES);
       for (const auto& corner : {std::array<double, 2>{10, 10}, {70, 10}, {10, 70}, {150, 110}})
         glVertex3d(corner[0], corner[1], 0);
       glEnd();
       glBegin(GL_TRIANGLES);
       for (const auto& corner : {std::array<double, 2>{80, 10}, {150, 10}, {150, 70}})
         glVertex3d(corner[0], corner[1], 0);
       glEnd();
       glBegin(GL_LINE_STRIP);
       for (const auto& corner : {std::array<double, 2>{10, 100}, {80, 80}, {150, 100}})
         glVertex3d(corner[0], corner[1], 0);
       glEnd();
       // If this strip were joined to the one before, an extra segment would run from (150, 100)
       // to (10, 110).
       glBegin(GL_LINE_STRIP);
       glVertex3d(10, 110, 0);
       glVertex3d(150, 90, 0);
       glEnd();
       glBegin(GL_POINTS);
       glVertex3d(5.5, 5.5, 0);
       glEnd();
       // One vertex makes no line, so this draws nothing, unlike the single point before it.
       glBegin(GL_LINES);
       glVertex3d(1.5, 1.5, 0);
       glEnd();
       glBegin(GL_POLYGON);
       for (const auto& corner : {std::array<double, 2>{100, 40}, {120, 40}, {130, 60}, {100, 60}})
         glVertex3d(corner[0], corner[1], 0);
       glEnd();
     },
     false},
    {"calls inside a shape act as they always did",
     "beginShape(3) vertex(10, 10, 0) fill(1, 0, 0, 1) vertex(150, 10, 0) strokeWeight(5) "
     "vertex(80, 110, 0) line(0.5, 60.5, 0, 159.5, 60.5, 0) vertex(5, 100, 0) endShape() "
     "line(0.5, 5.5, 0, 159.5, 5.5, 0)",
     [] {
       glBegin(GL_TRIANGLES);
       glVertex3d(10, 10, 0);
       glVertex3d(150, 10, 0);
       // Not allowed between glBegin and glEnd: OpenGL records an invalid operation and keeps the
       // old width. The script must leave the same error, and its last line must still be one
       // pixel wide.
       glLineWidth(5);
       glVertex3d(80, 110, 0);
       // The glBegin in here fails because a shape is open, so its two vertices join the triangle
       // list and are dropped as an unfinished piece. Its glEnd closes the shape, which leaves the
       // vertex after it outside any shape and makes the glEnd below a further error.
       line(0.5f, 60.5f, 159.5f, 60.5f);
       glVertex3d(5, 100, 0);
       glEnd();
       line(0.5f, 5.5f, 159.5f, 5.5f);
     },
     false},
};

class BatchedDrawing : public ::testing::TestWithParam<Scene> {};

// Runs the script and reads its outcome, then does the same with the plain calls on a new window,
// so no state passes from one to the other. The comparisons of the state are exact, with no
// tolerance.
TEST_P(BatchedDrawing, LeavesWhatImmediateModeLeaves) {
  const Scene& scene = GetParam();
  startScene();
  if (scene.textured) runLua("useTexture(" + std::to_string(checkerTexture()) + ")");
  runLua(scene.script);
  const Outcome batched = readOutcome();
  stopEngine();

  startScene();
  if (scene.textured) {
    // Binding alone does not turn texturing on in plain OpenGL, hence the enable that follows.
    checkerTexture();
    glEnable(GL_TEXTURE_2D);
  }
  scene.immediate();
  const Outcome immediate = readOutcome();
  stopEngine();

  EXPECT_EQ(batched.color, immediate.color);
  EXPECT_EQ(batched.texCoord, immediate.texCoord);
  EXPECT_EQ(batched.normal, immediate.normal);
  EXPECT_EQ(batched.error, immediate.error);
  // Counts the differences, so a failure prints one number and not two vectors of 76800 bytes.
  int differing = 0;
  for (size_t i = 0; i < batched.pixels.size(); ++i) differing += batched.pixels[i] != immediate.pixels[i];
  EXPECT_EQ(differing, 0) << "colour components differ";
  // A scene must draw something for the comparison to mean anything.
  int lit = 0;
  // Looks at red and green only; a scene drawn purely in blue would count as empty here.
  for (size_t i = 0; i < immediate.pixels.size(); i += 4) lit += immediate.pixels[i] || immediate.pixels[i + 1];
  EXPECT_GT(lit, 0);
}

INSTANTIATE_TEST_SUITE_P(Scenes, BatchedDrawing, ::testing::ValuesIn(kScenes));

// A call draws the same whatever the calls after it in the same flush: the
// earlier calls alone, then followed by calls that draw in a corner of their
// own, leave the same pixels everywhere the later calls alone leave black.
TEST(BatchedDrawing, ACallDrawsTheSameWhateverFollowsIt) {
  // The trailing space matters, because the earlier and later scripts are joined as they stand.
  const std::string quad =
      "color(1, 1, 1, 1) beginShape(5) vertex(10, 10, 0, 0, 0) vertex(150, 20, 0, 1, 0) vertex(120, 110, 0, 1, 1) "
      "vertex(30, 90, 0, 0, 1) endShape() ";
  const std::string redLine = "color(1, 0, 0, 1) line(150.5, 2.5, 0, 158.5, 2.5, 0)";
  const struct {
    const char* name;
    std::string earlier, later;
  } cases[] = {
      {"a red line after a textured quad", quad, redLine},
      {"a quad of another colour after a textured quad", quad,
       "color(0, 1, 0, 1) beginShape(5) vertex(152, 2, 0, 0, 0) vertex(158, 2, 0, 1, 0) vertex(158, 8, 0, 1, 1) "
       "vertex(152, 8, 0, 0, 1) endShape()"},
      {"a quad of changing colours after a textured quad", quad,
       "beginShape(5) color(0, 1, 0, 1) vertex(152, 2, 0) color(0, 0, 1, 1) vertex(158, 2, 0) vertex(158, 8, 0) "
       "vertex(152, 8, 0) endShape()"},
      {"a red line after a textured polygon",
       "color(1, 1, 1, 1) beginShape(7) vertex(10, 10, 0, 0, 0) vertex(150, 20, 0, 1, 0) vertex(140, 80, 0, 1, 0.5) "
       "vertex(120, 110, 0, 1, 1) vertex(30, 90, 0, 0, 1) endShape() ",
       redLine},
      {"a red line after a textured quad strip",
       "color(1, 1, 1, 1) beginShape(6) vertex(10, 10, 0, 0, 0) vertex(150, 20, 0, 1, 0) vertex(30, 60, 0, 0, 0.5) "
       "vertex(140, 70, 0, 1, 0.5) vertex(20, 110, 0, 0, 1) vertex(120, 100, 0, 1, 1) endShape() ",
       redLine},
      {"a red triangle after a grey one",
       "noStroke() fill(0.5, 0.5, 0.5, 1) triangle(10, 10, 0, 150, 20, 0, 60, 110, 0) ",
       "fill(1, 0, 0, 1) triangle(150, 2, 0, 158, 2, 0, 154, 8, 0)"},
      {"a red line after lines of one colour",
       "color(0.25, 0.5, 0.75, 1) for i = 0, 9 do line(10.5, 10.5 + i * 9, 0, 150.5, 100.5 - i * 9, 0) end ", redLine},
      {"texture coordinates after a triangle of one",
       "beginShape(3) vertex(10, 10, 0, 0.3, 0.6) vertex(150, 20, 0) vertex(60, 110, 0) endShape() ",
       "beginShape(3) vertex(150, 2, 0, 0, 0) vertex(158, 2, 0, 1, 0) vertex(154, 8, 0, 1, 1) endShape()"},
  };
  // Starts and stops an engine of its own for each picture, so the three pictures of a case share
  // no state. The texture is set in a separate script before the one under test.
  auto picture = [](const std::string& script) {
    startScene();
    runLua("useTexture(" + std::to_string(checkerTexture(GL_LINEAR)) + ")");
    runLua(script);  // one flush for all of it
    const std::vector<uint8_t> pixels = readOutcome().pixels;
    stopEngine();
    return pixels;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The later calls alone start from the default state and may come out in other colours than
    // they do after the earlier ones. Their picture serves just as a mask of where they draw.
    const std::vector<uint8_t> alone = picture(c.earlier), later = picture(c.later);
    const std::vector<uint8_t> both = picture(c.earlier + c.later);
    int changed = 0, kept = 0;
    for (size_t pixel = 0; pixel < alone.size(); pixel += 4) {
      // Pixels the later calls touch are left out. Alpha is ignored, as the cleared background is
      // already opaque.
      if (later[pixel] || later[pixel + 1] || later[pixel + 2]) continue;
      const bool same = std::equal(&alone[pixel], &alone[pixel + 4], &both[pixel]);
      changed += !same;
      // Counts unchanged pixels that are not black, so that a case whose earlier calls drew next
      // to nothing cannot pass on an empty picture.
      kept += same && (alone[pixel] || alone[pixel + 1] || alone[pixel + 2]);
    }
    EXPECT_EQ(changed, 0) << "pixels of the earlier calls changed";
    EXPECT_GT(kept, 1000) << "too little drawn for the comparison to mean anything";
  }
}

// What `draw` leaves held back is in the back buffer when the swap's watcher
// (the capture's read-back) looks at it.
std::array<uint8_t, 4> pixel_at_swap;

TEST(BatchedFrames, ReachTheBackBufferBeforeTheSwapShowsIt) {
  startEngineWithWindow(kWidth, kHeight);
  usePixelView();
  // The window's far corner lies on the slanted edge, as 160 / 320 + 120 / 240 = 1, so the middle
  // pixel is well inside the green face and away from the outline.
  runLua("function draw() background(0, 0, 0, 1) fill(0, 1, 0, 1) triangle(0, 0, 0, 320, 0, 0, 0, 240, 0) end");
  vorami_setSwapWatcher(
      [] { glReadPixels(kWidth / 2, kHeight / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel_at_swap.data()); });
  // Zero alpha marks a watcher that did not run: the test then sees {0, 0, 0, 0}, while a missing
  // triangle would give the opaque black of the background.
  pixel_at_swap = {};
  vorami_render();  // no setup function: straight on to draw
  // Taken away before the engine stops, so that swaps in later tests do not write to this pixel.
  vorami_setSwapWatcher(nullptr);
  stopEngine();
  EXPECT_EQ(pixel_at_swap, (std::array<uint8_t, 4>{0, 255, 0, 255}));
}

}  // namespace
