// The live window while a script is broken: the last good picture, the red
// frame and the error's text, wrapped inside the frame at any window size.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine_session.h"
#include "run/live/live_window.h"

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

}  // namespace
