// vorami --warn: one line per call site whose arguments read as zeros or are
// ignored, the first time; nothing of it without --warn.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run_vorami.h"

namespace {

// Runs the vorami binary on generated Lua scripts and compares its whole standard error and
// standard output with expected text. One table drives the first two tests: script() turns each
// case into one line of draw(), and the first test rebuilds the expected warnings from the same
// table in the same order, so a case's position decides its line number. The second runs that
// script without --warn and expects just the image failure there. The third covers the option next
// to a folder, alone, and before an unknown option.
struct WarningCase {
  const char* calls;    // one line of draw()
  const char* warning;  // what follows "demo.lua:LINE: ", or "" for none
};

// Each line runs in both frames, so a second warning from it would show.
const WarningCase kCases[] = {
    {"fill(1, 0, 0)", "fill got 3 numbers; alpha reads 0, so nothing shows"},
    {"stroke(0, 1, 0)", "stroke got 3 numbers; alpha reads 0, so nothing shows"},
    {"fill(1)", "fill got 1 number; needs 3 or 4, so it does nothing"},
    {"stroke()", "stroke got no numbers; needs 3 or 4, so it does nothing"},
    {"color(1, 0, 0)", "color got 3 numbers; needs 4, so it does nothing"},
    {"background(0.2)", "background got 1 number; green and blue read 0, so it clears to a red"},
    {"background(0.2, 0.1)", "background got 2 numbers; blue reads 0"},
    {"triangle(0, 0, 0, 1, 0, 0, 0, 1)", "triangle got 8 numbers; needs 9, so nothing is drawn"},
    {"line(0, 0, 100, 100)", "line got 4 numbers; needs 6, so nothing is drawn"},
    {"camera(0, 0, 5, 0, 0, 0, 0, 1)",
     "camera got 8 numbers; needs 9, so all are ignored and it looks from the origin at the origin"},
    {"perspective(45, 2, 0.1)", "perspective got 3 numbers; needs 4, so all are ignored and the defaults come back"},
    {"image(7, 0, 0, 256)", "image got 4 arguments; needs 5, so nothing is drawn"},
    {"image(0, 0, 0, 10, 10)", "image got texture 0, so it draws a white rectangle"},
    {"useTexture(0) noTexture()", "useTexture got texture 0, so what follows is drawn untextured"},
    {"lightDiffuse(3, 1, 0, 0)", "lightDiffuse got 4 arguments; needs 5, so the missing numbers read 0"},
    {"strokeWeight('thick')", "strokeWeight got a string as argument 1; it reads 0"},
    {"fill(1, {}, 0, 1)", "fill got a table as argument 2; it reads 0"},
    {"vertex(1, nil)", "vertex got a nil as argument 2; it reads 0"},
    {"normal(0, 0, 'up')", "normal got a string as argument 3; it reads 0"},
    {"fogStartEnd(10, false)", "fogStartEnd got a boolean as argument 2; it reads 0"},
    {"beginShape(3) background(0) endShape()", "background between beginShape and endShape; OpenGL ignores it there"},
    {"beginShape(1) triangle(0, 0, 0, 1, 0, 0, 0, 1, 0) endShape()",
     "triangle between beginShape and endShape; OpenGL ignores it there"},
    {"beginShape(5) depthTest() endShape() noDepthTest()",
     "depthTest between beginShape and endShape; OpenGL ignores it there"},
    // Through pcall the line is the script's; under another name the function keeps its own.
    {"pcall(color, 1)", "color got 1 number; needs 4, so it does nothing"},
    {"local paint = fill paint(0, 0, 1)", "fill got 3 numbers; alpha reads 0, so nothing shows"},
    // What the engine reads as the script meant it.
    {"fill(1, 0, 0, 1) stroke('1', 0, 0, 1) color(1, 1, 1, 1) background(0.1, 0.2, 0.3) background()", ""},
    {"triangle(0, 0, 0, 1, 0, 0, 0, 1, 0) line(0, 0, 0, 1, 1, 0) image(7, 0, 0, 1, 1) useTexture(7)", ""},
    {"camera(0, 0, 5, 0, 0, 0, 0, 1, 0) restoreProjection() perspective() perspective(60, 1, 1, 100)", ""},
    {"beginShape(5) vertex(1, 2) vertex(1, 2, 3, 0.5, 0.5) color(1, 0, 0, 1) stroke(1, 1, 1, 1) normal(0, 0, 1)", ""},
    {"fill(1, 1, 1, 1) noFill() noStroke() endShape() noTexture() lightPosition(0, 0, 0, 1, 0)", ""},
};

// The main chunk loads an image before size(); draw runs every case twice.
std::string script() {
  std::string text = "loadImage('missing.png')\nsize(64, 48)\nfunction draw()\n";
  for (const WarningCase& c : kCases) text += std::string("  ") + c.calls + "\n";
  // frames is unset on the first pass, so it counts 1 and then 2, and quit() comes after the
  // second pass.
  text += "  frames = (frames or 0) + 1 if frames == 2 then quit() end\nend\n";
  return text;
}

// Expected with and without --warn; with it, the warning for demo.lua:1 has to come first.
const char* const kLoadFailure =
    "SOIL loading error: \nFailed to generate an OpenGL texture name; missing OpenGL context?\n"
    "vorami: loadImage(\"missing.png\") failed\n";

TEST(Warnings, EachMistakenCallSiteIsNamedOnce) {
  std::string expected = std::string(
                             "demo.lua:1: loadImage ran before the window exists (size makes it), so it "
                             "returns 0\n") +
                         kLoadFailure;
  // Must match the number of lines script() writes before the cases, plus one.
  int line = 4;
  for (const WarningCase& c : kCases) {
    // A case with an empty warning adds no text but still takes up a script line, so the count
    // moves on outside the condition.
    if (*c.warning) expected += "demo.lua:" + std::to_string(line) + ": " + c.warning + "\n";
    ++line;
  }
  TempFolder folder;
  folder.write("demo.lua", script());
  DemoRun run = runVorami(folder.path(), {"--warn", folder.path()});
  ASSERT_FALSE(run.timedOut);
  EXPECT_EQ(run.exitStatus, 0);
  // Comparing the whole text also catches a warning that is repeated in the second frame, out of
  // order or not in the table.
  EXPECT_EQ(run.err, expected);
  // The engine's own message stays as it was, on standard output.
  EXPECT_EQ(run.out, "Missing parameter in light call!\nMissing parameter in light call!\n");
}

TEST(Warnings, NoneWithoutTheOption) {
  TempFolder folder;
  DemoRun run = runDemo(folder, script());
  ASSERT_FALSE(run.timedOut);
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.err, kLoadFailure);
  // The message comes once per frame, from the lightDiffuse call with four arguments; unlike the
  // warnings it is not held back the second time.
  EXPECT_EQ(run.out, "Missing parameter in light call!\nMissing parameter in light call!\n");
}

TEST(Warnings, OptionTakesTheFolderOrNone) {
  TempFolder folder;
  folder.write("demo.lua", "fill(1, 0, 0) quit()\n");
  // With nothing after --warn, the demo comes from the folder the program is started in.
  EXPECT_EQ(runVorami(folder.path(), {"--warn"}).err,
            "demo.lua:1: fill got 3 numbers; alpha reads 0, so nothing shows\n");
  // Started from /, the program can find demo.lua only through the argument, so --warn must leave
  // the folder after it in place.
  EXPECT_EQ(runVorami("/", {"--warn", folder.path()}).err,
            "demo.lua:1: fill got 3 numbers; alpha reads 0, so nothing shows\n");
  // A word with leading dashes after --warn is checked as an option of its own and not taken for
  // the folder.
  DemoRun bogus = runVorami(folder.path(), {"--warn", "--bogus"});
  EXPECT_EQ(bogus.exitStatus, 2);
  EXPECT_EQ(bogus.err, "vorami: unknown option --bogus\n");
}

}  // namespace
