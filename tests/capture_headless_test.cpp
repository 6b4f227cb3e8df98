// A capture with no display at all, and a capture that cannot read its pictures.
#include <gtest/gtest.h>
#include "png_pixels.h"

#include <filesystem>
#include <vector>

#include "ground/window_handle.h"
#include "run/capture/capture_session.h"
#include "run/capture/output_kinds.h"
#include "run_vorami.h"

namespace {

// The child sees no display, as on a server, although the suite runs under a
// virtual one.
const Environment kNoDisplay = {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"SDL_VIDEODRIVER", ""}};

struct NoDisplayCase {
  const char* name;
  const char* settings;  // window settings before size()
};

void PrintTo(const NoDisplayCase& c, std::ostream* os) { *os << c.name; }

class CaptureWithoutDisplay : public testing::TestWithParam<NoDisplayCase> {};

// Every frame shows what the demo drew, as under a display.
TEST_P(CaptureWithoutDisplay, FramesShowTheDrawing) {
  TempFolder folder;
  folder.write("demo.lua", std::string(GetParam().settings) +
                               "size(32, 24)\n"
                               "function draw() background(0.8, 0.4, 0.2, 1) end\n");
  DemoRun run = runVorami(folder.path(), {"--capture", "out", "--fps", "10", "--seconds", "0.3"}, kNoDisplay);
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.err, "vorami: captured 3 frames (0.300 s at 10 fps) in out\n");
  EXPECT_EQ(run.out, "");
  for (const char* frame : {"out/frame-000000.png", "out/frame-000002.png"}) {
    EXPECT_EQ(pngPixel(folder.file(frame), 0, 0), (Rgb{204, 102, 51})) << frame;
    EXPECT_EQ(pngPixel(folder.file(frame), 31, 23), (Rgb{204, 102, 51})) << frame;
  }
}

const NoDisplayCase kNoDisplayCases[] = {
    {"Plain", ""},
    {"Antialiased", "antialias(2)\n"},
};

INSTANTIATE_TEST_SUITE_P(Windows, CaptureWithoutDisplay, testing::ValuesIn(kNoDisplayCases),
                         [](const testing::TestParamInfo<NoDisplayCase>& test) {
                           return std::string(test.param.name);
                         });

// A video driver without OpenGL (the user's choice is kept): one line and
// status 1 before the demo runs or anything is written.
TEST(CaptureWithoutDisplay, NoOpenGLIsOneLine) {
  TempFolder folder;
  folder.write("demo.lua", "trace('ran') size(32, 24)\n");
  DemoRun run = runVorami(folder.path(), {"--capture", "out", "--seconds", "1"},
                          {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"SDL_VIDEODRIVER", "dummy"}});
  EXPECT_EQ(run.exitStatus, 1);
  const std::string start = "vorami: cannot capture: the dummy video driver gives no OpenGL context: ";
  EXPECT_EQ(run.err.substr(0, start.size()), start) << run.err;
  EXPECT_GT(run.err.size(), start.size() + 1);
  EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_FALSE(std::filesystem::exists(folder.file("out")));
}

// A window whose picture cannot be read (no context current here) ends the
// capture as a failure rather than as black frames.
TEST(CaptureSession, UnreadableWindowFailsTheCapture) {
  TempFolder folder;
  CaptureSettings settings;
  settings.out = folder.file("out");
  settings.seconds = 1;
  CaptureSession session(settings, "out");
  std::string mistake;
  ASSERT_TRUE(session.open(vorami_openCaptureWriters, mistake)) << mistake;
  SDL_Surface window{};
  window.w = 32;
  window.h = 24;
  vorami_setWindowSurface(&window);
  session.pictureSwapped();
  vorami_setWindowSurface(nullptr);
  EXPECT_TRUE(session.stopped());
  testing::internal::CaptureStderr();
  int status = session.finish();
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "vorami: cannot read the window's picture back: no OpenGL context is current\n");
  EXPECT_EQ(status, 1);
}

}  // namespace
