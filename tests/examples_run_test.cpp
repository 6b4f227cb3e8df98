// Runs every example demo in the real binary for a few seconds of drawing,
// with the dummy audio driver, and expects a clean run: no Lua error, no
// panic, no failed load, no sound error, exit status 0.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>

#include "build_paths.h"
#include "run_vorami.h"

namespace {

namespace fs = std::filesystem;

struct Example {
  const char* name;
  // Lua condition that holds once the example has drawn for a while: the
  // music it names was loaded and is playing.
  const char* playing;
};

void PrintTo(const Example& example, std::ostream* out) { *out << example.name; }

// The example's own script runs unchanged as example.lua; this demo.lua
// wraps its draw to end the run after 2.5 seconds and at least 5 frames.
std::string wrapper(const Example& example) {
  return std::string(R"(
local example = assert(loadfile("example.lua"))
example()
local exampleDraw, frames, stopAt = draw, 0, nil
function draw(ms)
  exampleDraw(ms)
  frames = frames + 1
  stopAt = stopAt or ms + 2500
  if ms >= stopAt and frames >= 5 then
    if )") +
         example.playing + R"( then trace("ok") else trace("music not playing") end
    quit()
  end
end
)";
}

class ExampleRun : public testing::TestWithParam<Example> {};

TEST_P(ExampleRun, DrawsForSecondsWithoutAnyMessage) {
  const Example& example = GetParam();
  TempFolder folder;
  fs::copy(fs::path(kSourceDir) / "examples" / example.name, folder.path(), fs::copy_options::recursive);
  fs::rename(folder.file("demo.lua"), folder.file("example.lua"));

  DemoRun run = runDemo(folder, wrapper(example), {}, 120);

  EXPECT_FALSE(run.timedOut);
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.err, "trace: ok\n");
  EXPECT_EQ(run.out, "");
}

INSTANTIATE_TEST_SUITE_P(Examples, ExampleRun,
                         testing::Values(Example{"hello", "true"}, Example{"showcase", "getMusicModuleTime(0) > 1000"},
                                         Example{"stream", "getMusicStreamTime(0) > 1000"}),
                         [](const testing::TestParamInfo<Example>& test) { return std::string(test.param.name); });

}  // namespace
