// `size` with sizes no window can have, run by the real binary: the script
// either goes on with a window that draws and swaps, or the run ends with the
// video-mode failure line and status 1. Never a signal, a hang or a
// sanitizer report.
#include <gtest/gtest.h>

#include <string>

#include "run_vorami.h"

namespace {

struct SizeCase {
  const char* arguments;
  // The "WxH" part of the failure line, where the numbers are known.
  const char* sizeText;
};

const SizeCase kSizes[] = {
    {"", "0X0"},
    {"640", "640X0"},
    {"0, 0", "0X0"},
    {"-1, -1", "-1X-1"},
    {"-640, 480", "-640X480"},
    {"-2^31, -2^31", "-2147483648X-2147483648"},
    {"100000, 100000", "100000X100000"},
    {"2^31 - 1, 2^31 - 1", "2147483647X2147483647"},
    {"2^31 - 64, 1", "2147483584X1"},
    {"64, 2^31 - 1", "64X2147483647"},
    {"1e300, 1e300", nullptr},
    {"0/0, 0/0", nullptr},
    {"'wide', 'high'", "0X0"},
    {"'320', '240'", "320X240"},
};

// Draws and shows one frame in the new window before it says so.
std::string demoFor(const char* arguments) {
  return std::string("size(") + arguments + ")\n" +
         "background(1, 0, 0, 1)\n"
         "ortho()\n"
         "triangle(-10, -10, 0, 10, -10, 0, 0, 10, 0)\n"
         "restoreProjection()\n"
         "swap_buffers()\n"
         "print('drawn')\n"
         "quit()\n";
}

TEST(HardeningWindowSize, OddSizesGiveAWindowOrTheFailureLine) {
  for (const SizeCase& size : kSizes) {
    SCOPED_TRACE(std::string("size(") + size.arguments + ")");
    TempFolder folder;
    const DemoRun run = runDemo(folder, demoFor(size.arguments), {}, 60);
    if (run.timedOut) {
      ADD_FAILURE() << "no end within a minute";
      continue;
    }
    if (run.exitStatus == 0) {
      EXPECT_EQ(run.out, "drawn\n");
      EXPECT_EQ(run.err, "");
      continue;
    }
    EXPECT_EQ(run.exitStatus, 1) << run.err;
    EXPECT_EQ(run.out, "");
    const std::string prefix = "Unable to set desired video mode: ";
    if (run.err.rfind(prefix, 0) != 0) {
      ADD_FAILURE() << "no failure line: " << run.err;
      continue;
    }
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line only: " << run.err;
    if (size.sizeText) {
      const std::string sizeText = std::string(size.sizeText) + " ";
      EXPECT_EQ(run.err.compare(prefix.size(), sizeText.size(), sizeText), 0) << run.err;
    }
  }
}

}  // namespace
