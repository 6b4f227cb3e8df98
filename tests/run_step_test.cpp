// The one frame step driven a frame at a time by a loop of its own, as a platform's animation frame drives it.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "engine_session.h"
#include "run/run.h"
#include "run_control/run_control.h"
#include "script/script_host.h"

namespace {

// Writes down every hook the step calls, in order; its calls are protected
// and its clock stands at 1234.
class RecordingPolicy final : public RunPolicy {
 public:
  explicit RecordingPolicy(bool scriptRuns) : script_runs_(scriptRuns) {}
  std::string trace;

  void frameBegins() override { note("begins"); }
  // Asked by the step but not noted, so it never shows in a trace.
  bool scriptRuns() override { return script_runs_; }
  // Expects the function and its arguments on the Lua stack. lua_pcall removes them either way and
  // on failure leaves one error message, which is popped here so that the stack returns to its
  // level. The count goes into the trace: call0 is setup, call1 is draw.
  bool callScript(int arguments) override {
    note("call" + std::to_string(arguments));
    if (lua_pcall(vorami_scriptHost.lua, arguments, 0, 0) == 0) return true;
    lua_pop(vorami_scriptHost.lua, 1);
    note("failed");
    return false;
  }
  void setupReturned() override { note("setupReturned"); }
  void drawStarts() override { note("drawStarts"); }
  // The step hands this value to draw; the second case raises an error on any other, which would
  // show as "failed" in the trace.
  uint32_t drawClock() override {
    note("clock");
    return 1234;
  }
  void drawReturned() override { note("drawReturned"); }
  void beforeSwap() override { note("swap"); }
  void takeEvents() override { note("events"); }
  void frameEnded() override { note("ended"); }

 private:
  void note(const std::string& hook) { trace += (trace.empty() ? "" : " ") + hook; }
  bool script_runs_;
};

struct StepCase {
  const char* label;
  const char* script;
  bool scriptRuns;
  const char* trace;  // of the first frame
  int statusAfter;
};

class RunStep : public testing::TestWithParam<StepCase> {
 protected:
  void SetUp() override {
    startEngine();
    // Lets setupIsDone return without its pause, so that setup and draw can follow in one step.
    vorami_skipSetupPause(true);
  }
  void TearDown() override {
    // The setting outlives a single test, so it is put back for the others.
    vorami_skipSetupPause(false);
    stopEngine();
  }
};

TEST_P(RunStep, CallsItsHooksInTheFrameOrder) {
  const StepCase& step = GetParam();
  runLua(step.script);
  RecordingPolicy policy(step.scriptRuns);
  // Taken once the script is loaded, so that it measures the step alone: whatever path the frame
  // takes, it must leave nothing on the Lua stack.
  const int top = lua_gettop(vorami_scriptHost.lua);
  vorami_stepFrame(policy);
  EXPECT_EQ(policy.trace, step.trace);
  EXPECT_EQ(vorami_runState.status, step.statusAfter);
  EXPECT_EQ(lua_gettop(vorami_scriptHost.lua), top);
}

// The traces show what each outcome leaves out: a failed call has no "Returned" hook after it, a
// missing draw has neither clock nor call1, and swap, events and ended come in every case.
const StepCase kSteps[] = {
    {"without setup or draw", "", true, "begins drawStarts drawReturned swap events ended", STATUS_DRAWING},
    {"setup done, then draw on the policy's clock",
     "function setup() setupIsDone() end function draw(t) if t ~= 1234 then error('clock ' .. t) end end", true,
     "begins call0 setupReturned drawStarts clock call1 drawReturned swap events ended", STATUS_DRAWING},
    {"setup not done yet", "function setup() end function draw() end", true,
     "begins call0 setupReturned swap events ended", STATUS_SETTING_UP},
    {"quit in setup: no draw that frame", "function setup() setupIsDone() quit() end function draw() end", true,
     "begins call0 setupReturned swap events ended", STATUS_FINISHED},
    {"a failing draw still swaps and takes events", "function draw() error('broken') end", true,
     "begins drawStarts clock call1 failed swap events ended", STATUS_DRAWING},
    {"a failing setup draws nothing", "function setup() error('broken') end function draw() end", true,
     "begins call0 failed swap events ended", STATUS_SETTING_UP},
    {"the script held back", "function setup() error('called') end", false, "begins swap events ended",
     STATUS_SETTING_UP},
};

// The label with every character that a test name cannot hold as "_".
std::string testName(const testing::TestParamInfo<StepCase>& test) {
  // Labels must stay distinct after the change: "quit in setup: no draw that frame" becomes
  // quit_in_setup__no_draw_that_frame. The cast matters because isalnum is undefined for a
  // negative char.
  std::string name = test.param.label;
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Frames, RunStep, testing::ValuesIn(kSteps), testName);

}  // namespace
