// A display that goes away in the middle of a run: the demo's own X server
// is killed while it draws, and the engine ends with a message instead of
// spinning on the dead connection.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "own_display.h"
#include "run_vorami.h"

namespace {

TEST(DisplayLost, TheRunEndsWithAMessageAndAFailingStatus) {
  OwnDisplay display("640x480x24");
  ASSERT_FALSE(display.name().empty()) << "no X server of the test's own";
  TempFolder folder;
  // The first frame leaves a mark, so the display goes away mid-run however
  // slowly the run starts on a loaded machine.
  folder.write("demo.lua",
               "size(64, 64)\nfunction draw(t)\n"
               "  if not marked then marked = true io.open('drawing', 'w'):close() end\n"
               "  print('frame')\nend\n");
  const std::string mark = folder.file("drawing");
  std::chrono::steady_clock::time_point killedAt;
  auto killTheDisplay = [&](pid_t) {
    for (int wait = 0; wait < 150 && !std::filesystem::exists(mark); ++wait)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    killedAt = std::chrono::steady_clock::now();
    display.kill();
  };
  const DemoRun run = runVorami(folder.path(), {}, {{"DISPLAY", display.name()}}, 20, killTheDisplay);
  const double endedAfter = std::chrono::duration<double>(std::chrono::steady_clock::now() - killedAt).count();
  EXPECT_FALSE(run.timedOut);
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.err, "vorami: the connection to the display was lost\n");
  // The frames drawn before keep their output.
  EXPECT_EQ(run.out.rfind("frame\n", 0), 0u);
  std::printf("the run ended %.2f s after the display went away\n", endedAfter);
}

}  // namespace
