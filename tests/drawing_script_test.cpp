// The drawing functions run by the real binary: before the window exists they
// cannot crash and only loadImage speaks; with a window, odd arguments are
// read as numbers and the image-loading failures reach standard error.
#include <gtest/gtest.h>

#include <string>

#include "run_vorami.h"

namespace {

// Adjacent literals join into one Lua chunk, so it can be pasted at top level or inside a function
// body. There, nan and inf become locals of that function. Each beginShape has its endShape, so no
// shape is left open for the calls that follow.
const char kDrawingCalls[] =
    "background(0.2) background() fill(1, 0, 0) fill() noFill() stroke(0, 1, 0, 1) noStroke()\n"
    "color(1, 0, 0, 1) colorMode(1) strokeWeight(3) pointSize(0) stipple(3, 255) stipple() noStipple()\n"
    "blending(6) noBlending() line(0, 0, 0, 1, 1, 0) triangle(0, 0, 0, 1, 0, 0, 0, 1, 0)\n"
    "beginShape(3) normal(0, 0, 1) vertex(0, 0) vertex(1, 0, 0, 1, 1) vertex(0, 1, 0) endShape()\n"
    "image(0, 0, 0, 10, 10) useTexture(7) noTexture() loading_progress_bar(0.5)\n"
    // Values no script should pass, which must still do no harm.
    "local nan, inf = 0/0, 1/0\n"
    "fill(nan, inf, -inf, 1e300) stroke('x', {}, print) background(nan) color(inf, inf, inf, inf)\n"
    "colorMode(nan) strokeWeight(inf) pointSize(-inf) stipple(1e300, -1e300) blending(nan) blending(1e300)\n"
    "line(nan, inf, 0, 1e300, -1e300, 0) triangle(nan, nan, nan, inf, inf, inf, 1e300, 1e300, 1e300)\n"
    "beginShape(inf) vertex(nan, inf) vertex(1e300, 1, 1, nan, inf) endShape() beginShape(-inf) endShape()\n"
    "image(1e300, nan, inf, 1e300, -1e300) image(-1, 0, 0, 10, 10) useTexture(1e300) useTexture(-5)\n"
    "loading_progress_bar(nan) loading_progress_bar(1e300) loading_progress_bar()\n";

const char kUnableToOpen[] = "SOIL loading error: \nUnable to open file\n";
const char kCorrupt[] = "SOIL loading error: \nImage not of any known type, or corrupt\n";

// The script never calls size(), so every call runs without a GL context.
TEST(DrawingScript, CallsBeforeTheWindowAreHarmless) {
  TempFolder folder;
  // The file exists but is empty. The expected message is still the one about the missing context,
  // not the one for a corrupt image.
  folder.write("picture.bmp", "");
  const std::string script = std::string(kDrawingCalls) +
                             "io.write(loadImage('picture.bmp'), ' ', loadImage(), '\\n')\n"
                             "quit()\n";
  const DemoRun run = runDemo(folder, script);
  EXPECT_FALSE(run.timedOut);
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.out, "0 0\n");
  // Lua evaluates arguments from left to right, so the report for picture.bmp comes before the one
  // for the call without a name. The comparison is exact, so any word from a drawing call fails
  // the test.
  EXPECT_EQ(run.err,
            "SOIL loading error: \nFailed to generate an OpenGL texture name; missing OpenGL context?\n"
            "vorami: loadImage(\"picture.bmp\") failed\n" +
                std::string(kUnableToOpen) + "vorami: loadImage() failed\n");
}

TEST(DrawingScript, CallsInsideSetupActOnTheWindow) {
  TempFolder folder;
  // These bytes can be opened but match no image format, while missing.png is never written, so
  // the two loads fail at different stages.
  folder.write("junk.png", "not a picture");
  // Two set-up frames, each loading twice and drawing everything.
  const std::string script = std::string("local frames = 0\nfunction setup()\n size(320, 240)\n") + kDrawingCalls +
                             " io.write(loadImage('missing.png'), ' ', loadImage('junk.png'), '\\n')\n"
                             " frames = frames + 1\n if frames == 2 then quit() end\nend\n";
  const DemoRun run = runDemo(folder, script);
  EXPECT_FALSE(run.timedOut);
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.out, "0 0\n0 0\n");
  const std::string frame = std::string(kUnableToOpen) + "vorami: loadImage(\"missing.png\") failed\n" + kCorrupt +
                            "vorami: loadImage(\"junk.png\") failed\n";
  // A failed load is tried and reported afresh on the second frame.
  EXPECT_EQ(run.err, frame + frame);
}

}  // namespace
