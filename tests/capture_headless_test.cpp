// A capture that cannot read its pictures.
#include <gtest/gtest.h>

#include <string>

#include "capture/capture_session.h"
#include "ground/window_handle.h"
#include "run_vorami.h"

namespace {

// A window whose picture cannot be read (no context current here) ends the
// capture as a failure rather than as black frames.
TEST(CaptureSession, UnreadableWindowFailsTheCapture) {
  TempFolder folder;
  CaptureSettings settings;
  settings.out = folder.file("out");
  settings.seconds = 1;
  CaptureSession session(settings, "out");
  std::string mistake;
  ASSERT_TRUE(session.open(mistake)) << mistake;
  SDL_Surface window{};
  window.w = 32;
  window.h = 24;
  screen = &window;
  session.pictureSwapped();
  screen = nullptr;
  EXPECT_TRUE(session.stopped());
  testing::internal::CaptureStderr();
  int status = session.finish();
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "vorami: cannot read the window's picture back: no OpenGL context is current\n");
  EXPECT_EQ(status, 1);
}

}  // namespace
