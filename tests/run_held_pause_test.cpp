// The set-up pause held as frames, as the browser's loop runs it: the step does nothing until its time has passed.
#include <gtest/gtest.h>

#include <cstdint>

#include "engine_session.h"
#include "ground/window_handle.h"
#include "run/run.h"
#include "run_control/run_clock.h"

namespace {

// The window clock's milliseconds, moved by the test alone.
uint32_t now_ms = 0;
uint32_t testTicks() { return now_ms; }

class HeldPause : public ::testing::Test {
 protected:
  void SetUp() override {
    now_ms = 1000;
    vorami_setTickSource(testTicks);
    startEngineWithWindow(32, 32);
    vorami_holdPauses();
  }
  void TearDown() override {
    stopEngine();
    vorami_setTickSource(nullptr);
  }
  RunPolicy plain_;
};

TEST_F(HeldPause, FramesStandStillForThreeSecondsAndTheFrameThatPausedDrawsAfter) {
  runLua(
      "setups, draws, rest = 0, 0, false\n"
      "function setup() setups = setups + 1; setupIsDone(); rest = true end\n"
      "function draw(ms) draws = draws + 1; drawn_at = ms end");
  vorami_stepFrame(plain_);
  // setupIsDone returned at once: the rest of setup ran, draw waits.
  EXPECT_EQ(evalNumber("setups"), 1);
  EXPECT_EQ(evalNumber("rest and 1 or 0"), 1);
  EXPECT_EQ(evalNumber("draws"), 0);
  EXPECT_TRUE(vorami_pauseHolds());
  for (uint32_t at : {1000u, 2500u, 3999u}) {
    now_ms = at;
    vorami_stepFrame(plain_);
    EXPECT_EQ(evalNumber("draws"), 0) << "at " << at << " ms";
  }
  now_ms = 4000;
  vorami_stepFrame(plain_);
  EXPECT_FALSE(vorami_pauseHolds());
  EXPECT_EQ(evalNumber("setups"), 1);
  EXPECT_EQ(evalNumber("draws"), 1);
  // The window clock started with the window, at 1000 ms.
  EXPECT_EQ(evalNumber("drawn_at"), 3000);
  vorami_stepFrame(plain_);
  EXPECT_EQ(evalNumber("draws"), 2);
}

// A pause held ends when its time has come, also after the clock's count
// wraps around (a browser tab open for 49 days).
TEST_F(HeldPause, APauseAcrossTheClocksWrapEndsOnTime) {
  runLua("draws = 0; function setup() setupIsDone() end; function draw() draws = draws + 1 end");
  now_ms = 0xFFFFFF00u;
  vorami_stepFrame(plain_);
  now_ms = 0xFFFFFF00u + 2999u;
  vorami_stepFrame(plain_);
  EXPECT_EQ(evalNumber("draws"), 0);
  now_ms = 0xFFFFFF00u + 3000u;
  vorami_stepFrame(plain_);
  EXPECT_EQ(evalNumber("draws"), 1);
}

}  // namespace
