// Image files as textures, the textured rectangle of `image`, texturing of the
// script's own shapes and the loading bar, on a real OpenGL context. Fixture
// pictures are written by the tests themselves.
#include <GL/gl.h>
#include <SOIL/SOIL.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine_session.h"
#include "run_vorami.h"

namespace {
// Script calls run through a started engine and the tests then read back what they left:
// framebuffer pixels, OpenGL state or captured standard error. The image tests share a fixture
// that sets a pixel view and a black background, so one unit is one pixel and undrawn areas read
// as zero. Fixture pictures go from the quadrant writer to a temporary folder, through the
// script's loader to a texture name, and back as a string of corner letters. The loading bar has
// its own fixture, which sets no view. The swap counter is shared by the whole process and is
// never reset, so a test must compare it with a value taken beforehand.
int swapCount = 0;
}  // namespace

// Counts the buffer swaps on their way to SDL.
extern "C" void SDL_GL_SwapBuffers() {
  using Swap = void (*)();
  // RTLD_NEXT finds the next definition after this one in the library search order. Calling the
  // function by its plain name would recurse into this wrapper. The lookup happens once, at the
  // first swap.
  static const Swap real = reinterpret_cast<Swap>(dlsym(RTLD_NEXT, "SDL_GL_SwapBuffers"));
  ++swapCount;
  real();
}

namespace {

using Pixel = std::array<uint8_t, 4>;

struct Point {
  int x, y;
};

// The space before the line break is part of the text and matters, because it is compared exactly.
// The reason follows on the next line.
const char kLoadError[] = "SOIL loading error: \n";

// A picture split into quadrants, written top row first: red top left, green
// top right, blue bottom left, white bottom right.
void writeQuadrants(const std::string& path, int width, int height, int saveType = SOIL_SAVE_TYPE_BMP) {
  // The cast comes first so that the whole product is computed in size_t. Rows lie end to end,
  // three bytes a pixel without padding.
  std::vector<unsigned char> rgb(static_cast<size_t>(width) * height * 3);
  for (int row = 0; row < height; ++row) {
    for (int column = 0; column < width; ++column) {
      const bool top = row < height / 2;
      const bool left = column < width / 2;
      // Red fills one diagonal, green the right half and blue the bottom half. Bottom right gets
      // all three and so turns white, while each other quadrant gets exactly one.
      const unsigned char red = (top && left) || (!top && !left) ? 255 : 0;
      const unsigned char green = (top && !left) || (!top && !left) ? 255 : 0;
      const unsigned char blue = !top ? 255 : 0;
      unsigned char* texel = &rgb[(static_cast<size_t>(row) * width + column) * 3];
      texel[0] = red;
      texel[1] = green;
      texel[2] = blue;
    }
  }
  // A failed assertion returns from this helper only, so the caller carries on with the test
  // already marked as failed.
  ASSERT_TRUE(SOIL_save_image(path.c_str(), saveType, width, height, 3, rgb.data()));
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The stream is a temporary, flushed and closed at the end of the statement, so the file is
// complete before anything loads it. An existing file is replaced.
void writeFile(const std::string& path, const std::string& content) {
  std::ofstream(path, std::ios::binary) << content;
}

// The quadrant a pixel shows: 'R', 'G', 'B' or 'W', '-' for black, '?' else.
char quadrantOf(const Pixel& p) {
  // Values from 60 to 180 count as neither high nor low. Slight changes from filtering or
  // compression still pass, but an even mix such as (128, 128, 0) gives '?'.
  auto high = [](uint8_t v) { return v > 180; };
  auto low = [](uint8_t v) { return v < 60; };
  if (high(p[0]) && low(p[1]) && low(p[2])) return 'R';
  if (low(p[0]) && high(p[1]) && low(p[2])) return 'G';
  if (low(p[0]) && low(p[1]) && high(p[2])) return 'B';
  if (high(p[0]) && high(p[1]) && high(p[2])) return 'W';
  if (low(p[0]) && low(p[1]) && low(p[2])) return '-';
  return '?';
}

// The quadrants seen a few pixels inside the corners of a rectangle, in the
// order top left, top right, bottom left, bottom right.
std::string cornersOf(int x0, int y0, int x1, int y1) {
  // Clamped linear filtering mixes the border into the outer half texel. With texels 8 pixels wide
  // that is 4 pixels, and this inset puts the probed pixel centre 4.5 pixels in, just past it.
  const int in = 4;
  // x1 and y1 are exclusive and y grows upwards: (150, 100, 450, 300) is probed at columns 154 and
  // 445, rows 104 and 295.
  const int left = x0 + in, right = x1 - 1 - in, bottom = y0 + in, top = y1 - 1 - in;
  const Point points[] = {{left, top}, {right, top}, {left, bottom}, {right, bottom}};
  std::string seen;
  // An upright quadrant picture reads "RGBW"; upside down it would read "BWRG".
  for (const Point& p : points) seen += quadrantOf(readPixel(p.x, p.y));
  return seen;
}

// loadImage(argument) run with standard error captured.
struct LoadResult {
  double texture;
  std::string err;
};

// The argument is pasted in as Lua source, so an empty one makes a call without arguments and a
// file name must arrive already quoted.
LoadResult loadCapturingErrors(const std::string& argument) {
  testing::internal::CaptureStderr();
  // The call has to finish before the captured text is fetched, since fetching it also ends the
  // capture.
  const double texture = evalNumber("loadImage(" + argument + ")");
  return {texture, testing::internal::GetCapturedStderr()};
}

// Nothing is escaped, so the text must hold no single quote or backslash.
std::string quoted(const std::string& text) { return "'" + text + "'"; }

class ImagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The engine comes first, because the view and the background need its OpenGL context.
    startEngineWithWindow();
    usePixelView();
    runLua("background(0, 0, 0, 1)");
  }
  void TearDown() override { stopEngine(); }

  // Loads a picture written into the test's folder and returns its name.
  int loadQuadrants(int width, int height) {
    // Each call overwrites the same file, so only the texture made from an earlier picture
    // remains, not the picture itself.
    const std::string path = folder.file("quadrants.bmp");
    writeQuadrants(path, width, height);
    return static_cast<int>(evalNumber("loadImage(" + quoted(path) + ")"));
  }

  TempFolder folder;
};

// SOIL's two lines, then one naming the call and the file as the script
// gave it, on one line whatever the name holds.
TEST_F(ImagesTest, LoadFailuresReturnZeroAfterTheirLinesAndTheFile) {
  writeFile(folder.file("junk.png"), "this is no picture at all");
  writeFile(folder.file("empty.png"), "");
  writeQuadrants(folder.file("whole.tga"), 64, 32, SOIL_SAVE_TYPE_TGA);
  // Ten bytes end inside the 18-byte TGA header.
  writeFile(folder.file("header-cut.tga"), readFile(folder.file("whole.tga")).substr(0, 10));
  // A directory is expected to get past opening and fail only as an unknown picture, unlike the
  // missing file.
  std::filesystem::create_directory(folder.file("folder.png"));
  const std::string unreadable = "Unable to open file\n";
  const std::string unknown = "Image not of any known type, or corrupt\n";
  const auto named = [&](const std::string& name) { return "loadImage(\"" + folder.file(name) + "\")"; };
  // Values that are neither string nor number name no file, so the reported call has empty
  // brackets, while 42 is read as the name "42". The name with quotes holds a backslash, a line
  // break and the byte 1 once Lua has read it, and each must come back escaped.
  const struct {
    std::string argument, reason, call;
  } cases[] = {
      {quoted(folder.file("missing.png")), unreadable, named("missing.png")},
      {"", unreadable, "loadImage()"},
      {"nil", unreadable, "loadImage()"},
      {"{}", unreadable, "loadImage()"},
      {"true", unreadable, "loadImage()"},
      {"42", unreadable, "loadImage(\"42\")"},
      {"'say \"hi\"\\\\\\n\\1.png'", unreadable, "loadImage(\"say \\\"hi\\\"\\\\\\n\\1.png\")"},
      {quoted(folder.file("junk.png")), unknown, named("junk.png")},
      {quoted(folder.file("empty.png")), unknown, named("empty.png")},
      {quoted(folder.file("header-cut.tga")), unknown, named("header-cut.tga")},
      {quoted(folder.file("folder.png")), unknown, named("folder.png")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.argument);
    const LoadResult result = loadCapturingErrors(c.argument);
    EXPECT_EQ(result.texture, 0);
    // The whole text is compared, so an extra or missing line fails too.
    EXPECT_EQ(result.err, kLoadError + c.reason + "vorami: " + c.call + " failed\n");
  }
}

// A decoder may accept a shortened picture, so both outcomes are allowed, but each must be
// consistent: zero with an error text, or a real texture in silence.
TEST_F(ImagesTest, CutFilesNeitherCrashNorPassAsSuccessWithoutATexture) {
  for (int type : {SOIL_SAVE_TYPE_BMP, SOIL_SAVE_TYPE_TGA}) {
    const std::string whole = folder.file(type == SOIL_SAVE_TYPE_BMP ? "whole.bmp" : "whole.tga");
    writeQuadrants(whole, 300, 200, type);
    const std::string bytes = readFile(whole);
    // The fixed lengths lie at the ends of the headers and one byte short of them, 18 bytes for
    // TGA and 54 for BMP. The last two cut into the pixels.
    for (size_t length :
         {size_t(1), size_t(17), size_t(18), size_t(53), size_t(54), bytes.size() / 2, bytes.size() - 1}) {
      SCOPED_TRACE(whole + " cut to " + std::to_string(length));
      // The name has no extension, so only the content can tell the type.
      const std::string cut = folder.file("cut");
      writeFile(cut, bytes.substr(0, length));
      const LoadResult result = loadCapturingErrors(quoted(cut));
      if (result.texture == 0) {
        // Searching backwards from position 0 can only match at the very start, which makes this a
        // prefix test.
        EXPECT_EQ(result.err.rfind(kLoadError, 0), 0u);
        // More than one character must follow the prefix. The reason itself is left open, as it
        // may vary with the cut.
        EXPECT_GT(result.err.size(), std::string(kLoadError).size() + 1);
      } else {
        EXPECT_EQ(result.err, "");
        EXPECT_TRUE(glIsTexture(static_cast<GLuint>(result.texture)));
      }
    }
  }
}

TEST_F(ImagesTest, PictureBecomesAPowerOfTwoMipmappedTexture) {
  // Texturing is on for the first load and off for the second, to show that loading leaves the
  // switch as it was.
  glEnable(GL_TEXTURE_2D);
  const int texture = loadQuadrants(300, 200);
  ASSERT_NE(texture, 0);
  // The level and parameter queries below read the bound texture, so they depend on loading
  // leaving the new one bound.
  EXPECT_EQ(readInteger(GL_TEXTURE_BINDING_2D), texture);
  EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
  auto levelSize = [](int level) {
    GLint width = 0, height = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &height);
    return std::make_pair(width, height);
  };
  // Each side goes up to the next power of two: 300 to 512 and 200 to 256.
  EXPECT_EQ(levelSize(0), std::make_pair(512, 256));
  // Eight halvings take 512 to 2 and 256 to 1; at level 9 the height stays at 1. A level that was
  // never uploaded would report 0, so the 1 x 1 level shows that the chain reaches its end.
  EXPECT_EQ(levelSize(8), std::make_pair(2, 1));
  EXPECT_EQ(levelSize(9), std::make_pair(1, 1));
  auto parameter = [](GLenum name) {
    GLint value = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, name, &value);
    return value;
  };
  EXPECT_EQ(parameter(GL_TEXTURE_MIN_FILTER), GL_LINEAR_MIPMAP_LINEAR);
  EXPECT_EQ(parameter(GL_TEXTURE_MAG_FILTER), GL_LINEAR);
  EXPECT_EQ(parameter(GL_TEXTURE_WRAP_S), GL_CLAMP);
  EXPECT_EQ(parameter(GL_TEXTURE_WRAP_T), GL_CLAMP);

  glDisable(GL_TEXTURE_2D);
  const int second = loadQuadrants(300, 200);
  EXPECT_NE(second, 0);
  EXPECT_NE(second, texture);
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
}

TEST_F(ImagesTest, ImageShowsThePictureUprightAndWhole) {
  const int texture = loadQuadrants(300, 200);
  ASSERT_NE(texture, 0);
  // The position is counted in rectangle sizes: 0.5 * 300 = 150 and 0.5 * 200 = 100, which gives
  // the rectangle probed below.
  runLua("image(" + std::to_string(texture) + ", 0.5, 0.5, 300, 200)");
  EXPECT_EQ(cornersOf(150, 100, 450, 300), "RGBW");
  // A small, magnified copy as well: 16 x 8 picture on 128 x 64 pixels.
  runLua("background(0, 0, 0, 1)");
  const int small = loadQuadrants(16, 8);
  runLua("image(" + std::to_string(small) + ", 1, 2, 128, 64)");
  EXPECT_EQ(cornersOf(128, 128, 256, 192), "RGBW");
}

TEST_F(ImagesTest, ImagePlacementCountsInRectangleSizes) {
  struct {
    const char* arguments;  // after the texture name 0, which draws plain white
    // The near corner is the position times the size, as in 2 * 100 = 200 and 1 * 50 = 50. The far
    // sides x1 and y1 are the first pixels outside.
    int x0, y0, x1, y1;
  } const cases[] = {
      {"0, 0, 256, 128", 0, 0, 256, 128},
      {"1, 0, 256, 128", 256, 0, 512, 128},
      {"2, 1, 100, 50", 200, 50, 300, 100},
      {"0.5, 2, 200, 100", 100, 200, 300, 300},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    runLua("background(0, 0, 0, 1)");
    runLua(std::string("image(0, ") + c.arguments + ")");
    const int midX = (c.x0 + c.x1) / 2;
    const int midY = (c.y0 + c.y1) / 2;
    // First and last pixel inside, then one step beyond each side, so an error of a single pixel
    // shows.
    for (const Point& p : {Point{c.x0, c.y0}, Point{c.x1 - 1, c.y1 - 1}, Point{midX, midY}})
      EXPECT_EQ(readPixel(p.x, p.y), (Pixel{255, 255, 255, 255})) << "inside " << p.x << ", " << p.y;
    for (const Point& p : {Point{c.x0 - 1, midY}, Point{c.x1, midY}, Point{midX, c.y0 - 1}, Point{midX, c.y1}}) {
      // A rectangle touching the left or bottom of the window has no pixel beyond that side.
      if (p.x < 0 || p.y < 0) continue;
      EXPECT_EQ(readPixel(p.x, p.y)[0], 0) << "outside " << p.x << ", " << p.y;
    }
  }
}

TEST_F(ImagesTest, ImageWithOtherArgumentCountsOrNoWidthDrawsNothing) {
  // One argument too few, one too many, a width of zero, and none at all. The screen is not
  // cleared in between, so anything drawn by one call would also fail the later ones.
  for (const char* call : {"image(0, 0, 0, 256)", "image(0, 0, 0, 256, 128, 1)", "image(0, 0, 0, 0, 128)", "image()"}) {
    SCOPED_TRACE(call);
    runLua(call);
    EXPECT_EQ(readPixel(100, 64)[0], 0);
    EXPECT_EQ(readPixel(0, 0)[0], 0);
  }
}

TEST_F(ImagesTest, ImageLeavesTexturingOffAndWhiteCurrent) {
  const int texture = loadQuadrants(32, 32);
  const int other = loadQuadrants(32, 32);
  // Texturing on, the first texture bound and red current: each differs from what is expected
  // after the call, so a state that was not set shows up.
  runLua("useTexture(" + std::to_string(texture) + ") color(1, 0, 0, 1)");
  // A shifted matrix differs from the identity, so a matrix that was reset instead of restored
  // would be noticed.
  glTranslatef(5, 6, 0);
  GLfloat before[16], after[16];
  glGetFloatv(GL_MODELVIEW_MATRIX, before);
  const GLint depth = readInteger(GL_MODELVIEW_STACK_DEPTH);
  // Leaves the wrong matrix mode current, to show that the call itself switches to the modelview.
  glMatrixMode(GL_PROJECTION);

  runLua("image(" + std::to_string(other) + ", 0, 0, 64, 64)");
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
  EXPECT_EQ(readInteger(GL_TEXTURE_BINDING_2D), other);
  EXPECT_EQ(readInteger(GL_MATRIX_MODE), GL_MODELVIEW);
  EXPECT_EQ(readInteger(GL_MODELVIEW_STACK_DEPTH), depth);
  glGetFloatv(GL_MODELVIEW_MATRIX, after);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(after[i], before[i]) << i;
  GLfloat current[4];
  glGetFloatv(GL_CURRENT_COLOR, current);
  EXPECT_EQ(std::vector<float>(current, current + 4), (std::vector<float>{1, 1, 1, 1}));
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(ImagesTest, UseTextureTexturesTheScriptsShapes) {
  const int texture = loadQuadrants(64, 32);
  // Texturing is switched off first, so that finding it on is the work of useTexture.
  runLua("noTexture() useTexture(" + std::to_string(texture) + ")");
  EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
  EXPECT_EQ(readInteger(GL_TEXTURE_BINDING_2D), texture);
  runLua("color(1, 1, 1, 1) beginShape(5)");
  runLua("vertex(100, 100, 0, 0, 0) vertex(300, 100, 0, 1, 0) vertex(300, 200, 0, 1, 1) vertex(100, 200, 0, 0, 1)");
  runLua("endShape() noTexture()");
  EXPECT_EQ(cornersOf(100, 100, 300, 200), "RGBW");
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
  // noTexture turns only the switch off; the binding stays.
  EXPECT_EQ(readInteger(GL_TEXTURE_BINDING_2D), texture);

  // Untextured again: the same quad is plain white.
  runLua("beginShape(5) vertex(100, 100, 0, 0, 0) vertex(300, 100, 0, 1, 0)");
  runLua("vertex(300, 200, 0, 1, 1) vertex(100, 200, 0, 0, 1) endShape()");
  EXPECT_EQ(cornersOf(100, 100, 300, 200), "WWWW");
  runLua("useTexture()");
  EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
  EXPECT_EQ(readInteger(GL_TEXTURE_BINDING_2D), 0);
}

// Beyond 0 and 1 a texture neither repeats nor stretches its edge: its
// border is transparent black, mixed with the edge pixels.
TEST_F(ImagesTest, CoordinatesBeyondTheEdgeMixItWithTheBorder) {
  const std::string path = folder.file("white.bmp");
  const std::vector<unsigned char> white(8 * 8 * 3, 255);
  ASSERT_TRUE(SOIL_save_image(path.c_str(), SOIL_SAVE_TYPE_BMP, 8, 8, 3, white.data()));
  const int texture = static_cast<int>(evalNumber("loadImage(" + quoted(path) + ")"));
  runLua("useTexture(" + std::to_string(texture) + ") color(1, 1, 1, 1) beginShape(5)");
  // Two texture units span 200 pixels, so the picture itself covers 150 to 250 each way and the
  // rest lies beyond its edges.
  runLua("vertex(100, 100, 0, -0.5, -0.5) vertex(300, 100, 0, 1.5, -0.5) vertex(300, 300, 0, 1.5, 1.5)");
  runLua("vertex(100, 300, 0, -0.5, 1.5) endShape() noTexture()");
  const Pixel inside = readPixel(200, 200);
  EXPECT_GT(inside[0], 200);
  // Half beyond one edge, a quarter beyond two at a corner.
  const struct {
    Point at;
    // Divisor of the inner colour. Coordinates are clamped to 0 or 1, where linear filtering takes
    // half edge texel and half border; at a corner both directions halve, which leaves a quarter,
    // or about 63 of 255.
    int share;
  } beyond[] = {{{110, 200}, 2}, {{290, 200}, 2}, {{200, 110}, 2}, {{200, 290}, 2}, {{110, 110}, 4}, {{290, 290}, 4}};
  for (const auto& b : beyond) {
    const Pixel seen = readPixel(b.at.x, b.at.y);
    for (int channel : {0, 1, 2}) EXPECT_NEAR(seen[channel], inside[channel] / b.share, 3) << b.at.x << ", " << b.at.y;
  }
}

// The loading bar runs with the identity matrices in force before any view.
// Its pixels are read from the back buffer, which Mesa's software renderer
// keeps through a swap; the front buffer is the X window, which other tests
// running at the same time may cover.
class LoadingBarTest : public ::testing::Test {
 protected:
  void SetUp() override { startEngineWithWindow(); }
  void TearDown() override { stopEngine(); }
};

TEST_F(LoadingBarTest, BarLengthFollowsTheFraction) {
  const Pixel black = {0, 0, 0, 255};
  // Alpha is 0 because this is the clear colour (1, 1, 0, 0) that the bar leaves behind.
  const Pixel yellow = {255, 255, 0, 0};
  struct {
    const char* fraction;
    // The columns fit a bar that starts at 160 and is 320 pixels long per unit: 0.5 ends at 320, 1
    // at 480 and 1.5 at 640, while -1 runs left past column 0.
    std::vector<int> black;  // columns on the middle rows
    std::vector<int> yellow;
  } const cases[] = {
      {"0.5", {161, 240, 318}, {150, 322, 480}},
      {"1", {161, 400, 478}, {150, 482, 600}},
      {"1.5", {161, 400, 639}, {150}},
      {"-1", {0, 80, 158}, {162, 320}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fraction);
    runLua(std::string("loading_progress_bar(") + c.fraction + ")");
    for (int x : c.black)
      for (int y : {238, 239, 240, 241}) EXPECT_EQ(readPixel(x, y), black) << x << ", " << y;
    for (int x : c.yellow) EXPECT_EQ(readPixel(x, 240), yellow) << x;
    // The bar is four pixels thick, rows 238 to 241. These probes leave one row of slack on either
    // side.
    for (int y : {236, 243}) EXPECT_EQ(readPixel(200, y), yellow) << y;
  }
}

TEST_F(LoadingBarTest, LeavesItsStateBehindAndKeepsTheDepthBuffer) {
  // The buffer is filled with 0.25 and the clear value then put back to 1, so a depth clear by the
  // bar would read as 1 below.
  glClearDepth(0.25);
  glClear(GL_DEPTH_BUFFER_BIT);
  glClearDepth(1.0);
  const int swapsBefore = swapCount;
  // Blending, width and texturing are set to differ from the defaults, so the checks below
  // separate what the bar changes from what it leaves alone.
  runLua("blending() strokeWeight(2) stipple(255) useTexture(0) loading_progress_bar(0.5)");
  EXPECT_EQ(swapCount - swapsBefore, 1);
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  GLfloat width = 0;
  glGetFloatv(GL_LINE_WIDTH, &width);
  EXPECT_EQ(width, 4.0f);
  GLfloat current[4], clear[4];
  glGetFloatv(GL_CURRENT_COLOR, current);
  glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
  EXPECT_EQ(std::vector<float>(current, current + 4), (std::vector<float>{0, 0, 0, 1}));
  EXPECT_EQ(std::vector<float>(clear, clear + 4), (std::vector<float>{1, 1, 0, 0}));
  EXPECT_TRUE(glIsEnabled(GL_LINE_STIPPLE));
  EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
  GLfloat depth = 0;
  // Row 100 is far from the bar, so only a clear could have changed this depth.
  glReadPixels(320, 100, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
  EXPECT_FLOAT_EQ(depth, 0.25f);
}

}  // namespace
