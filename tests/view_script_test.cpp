// The view, light and fog functions run by the real binary, before the window
// exists and inside set-up frames with unpaired pushes and pops: the run ends
// cleanly, and the light call's message is the only output, a line per call.
#include <gtest/gtest.h>

#include <string>

#include "run_vorami.h"

namespace {

const char kViewCalls[] =
    "perspective(30, 2, 0.5, 10) perspective()\n"
    "ortho() ortho(320, 240) restoreProjection() restoreProjection() restoreProjection()\n"
    "camera(0, 0, 5, 0, 0, 0, 0, 1, 0) camera() billboard() noBillboard() noBillboard()\n"
    "depthTest() noDepthTest()\n"
    "noLights() lightEnabled(1, true) lightEnabled(9, false)\n"
    "lightPosition(0, 0, 0, 1)\n"
    "lightAmbient(2, 0.1, 0.1, 0.1, 1)\n"
    "lightDiffuse(3, 1, 0, 0)\n"
    "lightSpotDirection(1, 0, 0, -1, 0)\n"
    "fogMode(1) fogMode(2.9) fogMode(-7) fogMode() fogDensity(0.3) fogStartEnd(10, 50) fogColor(0.5, 0.5, 0.5)\n";

const char kTwoMessages[] = "Missing parameter in light call!\nMissing parameter in light call!\n";

TEST(ViewScript, CallsBeforeTheWindowAreHarmless) {
  TempFolder folder;
  DemoRun run = runDemo(folder, std::string(kViewCalls) + "quit()\n");
  EXPECT_FALSE(run.timedOut);
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.out, kTwoMessages);
  EXPECT_EQ(run.err, "");
}

TEST(ViewScript, CallsInsideSetupFramesRunCleanly) {
  TempFolder folder;
  // Two set-up frames: the second finds the first one's state still in force.
  const std::string script = std::string("local frames = 0\nfunction setup()\n size(320, 240)\n") + kViewCalls +
                             " frames = frames + 1\n if frames == 2 then quit() end\nend\n";
  DemoRun run = runDemo(folder, script);
  EXPECT_FALSE(run.timedOut);
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.out, std::string(kTwoMessages) + kTwoMessages);
  EXPECT_EQ(run.err, "");
}

}  // namespace
