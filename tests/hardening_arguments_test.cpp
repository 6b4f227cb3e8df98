// Every script function called from Lua with every kind of wrong argument,
// under a real window and before one exists: no call raises a Lua error,
// returns other results than usual, crashes or leaves the engine unable to
// draw.
#include <GL/gl.h>
#include <SDL.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "engine_session.h"
#include "ground/arguments.h"
#include "ground/window_handle.h"
#include "music_fixtures.h"
#include "run_vorami.h"
#include "script/script_host.h"

// A test's function is named by its name where a failure shows it.
static void PrintTo(const ScriptFunction* function, std::ostream* out) { *out << function->name; }

namespace {

// Calls the function it is given the name of, for 0 to 10 arguments, with
// each odd value in each position among plausible ones and in all positions
// at once; returns the texts of the calls that went wrong. `wanted` is the
// type of the one result the function gives, nil for those that give none.
const char kArgumentFuzz[] = R"lua(
local name, wanted = ...
local failures = {}

local function pack(...) return {n = select("#", ...), ...} end

-- Each odd value with its label; {"nil"} has no value, so it reads as nil.
local oddValues = {
  {"nil"}, {"true", true}, {"false", false},
  {'""', ""}, {'"12"', "12"}, {'"1e3"', "1e3"}, {'" 0x10 "', " 0x10 "},
  {"{}", {}}, {"{1, 2, 3}", {1, 2, 3}}, {"print", print}, {"a Lua function", function() end},
  {"a coroutine", coroutine.create(function() end)}, {"io.stdout", io.stdout},
  {"nan", 0/0}, {"inf", 1/0}, {"-inf", -1/0}, {"1e300", 1e300}, {"-1e300", -1e300},
  {"-1", -1}, {"2^31", 2^31}, {"-2^31 - 1", -2^31 - 1}, {"2^53", 2^53}, {"0.5", 0.5}, {"-2.75", -2.75},
}
-- Also handle 1 of the two modules and two streams loaded beforehand.
local plausible = 1

-- Drawing in the pixel view, so what a call set up reaches the rasteriser.
local function drawSome()
  triangle(2, 2, 0, 60, 2, 0, 2, 60, 0)
  line(0, 0, 0, 63, 63, 0)
  beginShape(0) vertex(32, 32, 0) endShape()
  image(1, 0, 0, 16, 16)
end
local function openPolygon() beginShape(9) vertex(2, 2, 0) vertex(60, 2, 0) end
local function closePolygon() vertex(2, 60, 0) endShape() end
local function lightOn() lightEnabled(1, true) end
local function drawAndRestore() drawSome() restoreProjection() end

-- Calls around a call: shapes are closed, pushed matrices popped, and the
-- state a call set is drawn with.
local before = {
  vertex = openPolygon, normal = openPolygon,
  restoreProjection = function() ortho() end, noBillboard = billboard,
  lightPosition = lightOn, lightAmbient = lightOn, lightDiffuse = lightOn, lightSpotDirection = lightOn,
  fogDensity = function() fogMode(3) end, fogStartEnd = function() fogMode(1) end,
  fogColor = function() fogMode(2) end,
}
local after = {
  beginShape = function() vertex(2, 2, 0) vertex(60, 2, 0) vertex(2, 60, 0) vertex(60, 60, 0) endShape() end,
  vertex = closePolygon, normal = closePolygon,
  ortho = drawAndRestore, camera = drawAndRestore,
  perspective = function() camera(0, 0, 5, 0, 0, 0, 0, 1, 0) drawAndRestore() end,
  billboard = function() drawSome() noBillboard() end,
}
for _, name in ipairs({"stipple", "fill", "stroke", "color", "colorMode", "strokeWeight", "pointSize",
                       "blending", "useTexture", "lightEnabled", "lightPosition", "lightAmbient",
                       "lightDiffuse", "lightSpotDirection", "fogMode", "fogDensity", "fogStartEnd",
                       "fogColor"}) do
  after[name] = drawSome
end

local function describe(name, count, position, label)
  if count == 0 then return name .. " with no arguments" end
  local where = position and ("argument " .. position) or "every argument"
  return string.format("%s with %d arguments, %s %s", name, count, where, label)
end

local function check(name, args, count, position, label)
  if before[name] then before[name]() end
  local results = pack(pcall(_G[name], unpack(args, 1, count)))
  if after[name] then after[name]() end
  local call = describe(name, count, position, label)
  if not results[1] then
    failures[#failures + 1] = call .. " raised: " .. tostring(results[2])
    return
  end
  local got = results.n - 1
  if wanted and (got ~= 1 or type(results[2]) ~= wanted) then
    failures[#failures + 1] = string.format("%s gave %d results, the first a %s", call, got, type(results[2]))
  elseif not wanted and got ~= 0 then
    failures[#failures + 1] = string.format("%s gave %d results", call, got)
  end
end

check(name, {}, 0)
for count = 1, 10 do
  for _, odd in ipairs(oddValues) do
    local label, value = odd[1], odd[2]
    for position = 1, count do
      local args = {}
      for i = 1, count do args[i] = plausible end
      args[position] = value
      check(name, args, count, position, label)
    end
    if count > 1 then
      local args = {}
      for i = 1, count do args[i] = value end
      check(name, args, count, nil, label)
    end
  end
end
return failures
)lua";

// Every registered function but three, which pause for seconds, end the run
// or remake the window by design.
std::vector<const ScriptFunction*> fuzzedFunctions() {
  std::vector<const ScriptFunction*> functions;
  for (int i = 0; i < vorami_functionCount(); ++i) {
    const std::string name = vorami_function(i).name;
    if (name != "setupIsDone" && name != "quit" && name != "size") functions.push_back(&vorami_function(i));
  }
  return functions;
}

// The Lua type of the result the fuzz wants, or nullptr for none. No odd
// value names a file in the folder, so every load fails and a handle or nil
// is always nil.
const char* wantedResultType(ScriptResult result) {
  switch (result) {
    case ScriptResult::Nothing: return nullptr;
    case ScriptResult::Number: return "number";
    case ScriptResult::Boolean: return "boolean";
    case ScriptResult::Table: return "table";
    case ScriptResult::HandleOrNil: return "nil";
  }
  return nullptr;
}

// Sends standard output and error to /dev/null while it lives, so the light
// message, image-loading failures and trace lines do not flood the log.
class SilencedOutput {
 public:
  SilencedOutput() {
    std::fflush(stdout);
    std::fflush(stderr);
    savedOut_ = dup(STDOUT_FILENO);
    savedErr_ = dup(STDERR_FILENO);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    close(null);
  }
  ~SilencedOutput() {
    std::fflush(stdout);
    std::fflush(stderr);
    dup2(savedOut_, STDOUT_FILENO);
    dup2(savedErr_, STDERR_FILENO);
    close(savedOut_);
    close(savedErr_);
  }
  SilencedOutput(const SilencedOutput&) = delete;
  SilencedOutput& operator=(const SilencedOutput&) = delete;

 private:
  int savedOut_;
  int savedErr_;
};

// Runs the fuzz for one function with the output silenced, and fails the
// test with the first calls that went wrong; the Lua stack ends as it began.
void expectOddArgumentsHandled(const ScriptFunction& function) {
  SCOPED_TRACE(function.name);
  const int top = lua_gettop(vorami_scriptHost.lua);
  ASSERT_EQ(luaL_loadstring(vorami_scriptHost.lua, kArgumentFuzz), 0) << lua_tostring(vorami_scriptHost.lua, -1);
  lua_pushstring(vorami_scriptHost.lua, function.name);
  if (const char* wanted = wantedResultType(function.result))
    lua_pushstring(vorami_scriptHost.lua, wanted);
  else
    lua_pushnil(vorami_scriptHost.lua);
  int luaStatus = 0;
  {
    SilencedOutput silenced;
    luaStatus = lua_pcall(vorami_scriptHost.lua, 2, 1, 0);
  }
  ASSERT_EQ(luaStatus, 0) << lua_tostring(vorami_scriptHost.lua, -1);
  const int failures = static_cast<int>(lua_objlen(vorami_scriptHost.lua, -1));
  for (int i = 1; i <= failures && i <= 20; ++i) {
    lua_rawgeti(vorami_scriptHost.lua, -1, i);
    ADD_FAILURE() << lua_tostring(vorami_scriptHost.lua, -1);
    lua_pop(vorami_scriptHost.lua, 1);
  }
  EXPECT_EQ(failures, 0) << "calls that went wrong (the first 20 are listed)";
  lua_pop(vorami_scriptHost.lua, 1);
  EXPECT_EQ(lua_gettop(vorami_scriptHost.lua), top);
}

void drainGlErrors() {
  for (int i = 0; i < 64 && glGetError() != GL_NO_ERROR; ++i) {}
}

// The working folder while it lives: it holds a module, a tone and an image
// and nothing whose name an odd text argument could spell.
class FuzzFolder {
 public:
  FuzzFolder() {
    EXPECT_TRUE(getcwd(previousFolder_, sizeof previousFolder_));
    EXPECT_EQ(chdir(folder_.path().c_str()), 0);
    EXPECT_TRUE(music_fixtures::writeFile(folder_.file("song.mod"), music_fixtures::testSongBytes()));
    EXPECT_TRUE(music_fixtures::writeTone(folder_.file("tone.wav"), music_fixtures::Tone{}));
    EXPECT_TRUE(music_fixtures::writeFile(folder_.file("red.png"), music_fixtures::tinyPng()));
  }
  ~FuzzFolder() { EXPECT_EQ(chdir(previousFolder_), 0); }
  FuzzFolder(const FuzzFolder&) = delete;
  FuzzFolder& operator=(const FuzzFolder&) = delete;

 private:
  TempFolder folder_;
  char previousFolder_[4096] = {};
};

// Handles 0 and 1 of each kind name real sounds.
void loadTwoOfEachSound() {
  runLua(
      "assert(loadMusicModule('song.mod') == 0 and loadMusicModule('song.mod') == 1)"
      "assert(loadMusicStream('tone.wav') == 0 and loadMusicStream('tone.wav') == 1)");
}

// The engine with a window, two of each sound and image 1 loaded.
void startEngineToFuzz() {
  startEngineWithWindow(64, 64);
  loadTwoOfEachSound();
  runLua("assert(loadImage('red.png') == 1)");
}

// A case that starts an engine of its own in the fuzz's folder.
class ScriptFolder : public testing::Test {
 protected:
  void TearDown() override { stopEngine(); }

  FuzzFolder folder_;
};

// One function per case, so that a failure names it and the slow ones (two
// swap the buffers on every call) run beside the others. The cases of a
// process share one engine: starting one costs more than most functions'
// fuzz, as the driver compiles its shaders again for each new context. Each
// case still checks what its own calls left, and a case that fails hands
// the next one a new engine.
class HardeningArguments : public testing::TestWithParam<const ScriptFunction*> {
 protected:
  static void SetUpTestSuite() {
    folder_.emplace();
    startEngineToFuzz();
  }
  static void TearDownTestSuite() {
    stopEngine();
    folder_.reset();
  }
  void TearDown() override {
    if (!HasFailure()) return;
    stopEngine();
    startEngineToFuzz();
  }

  static std::optional<FuzzFolder> folder_;
};
std::optional<FuzzFolder> HardeningArguments::folder_;

TEST_P(HardeningArguments, OddValuesNeverRaiseCrashOrStopTheDrawing) {
  ASSERT_TRUE(vorami_hasWindow());
  usePixelView();
  expectOddArgumentsHandled(*GetParam());

  // Every push of a matrix was paired with its pop.
  drainGlErrors();
  EXPECT_EQ(readInteger(GL_PROJECTION_STACK_DEPTH), 1);
  EXPECT_EQ(readInteger(GL_MODELVIEW_STACK_DEPTH), 1);

  // With the style put back by script calls, a triangle still draws.
  runLua(
      "noLights() fogMode(0) noBlending() noTexture() noStipple() noDepthTest()"
      "fill(1, 0, 0, 1) noStroke() background(0, 0, 0, 1)");
  usePixelView();
  runLua("triangle(-1, -1, 0, 200, -1, 0, -1, 200, 0)");
  const auto pixel = readPixel(32, 32);
  EXPECT_EQ(pixel[0], 255);
  EXPECT_EQ(pixel[1], 0);
  EXPECT_EQ(pixel[2], 0);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

INSTANTIATE_TEST_SUITE_P(EveryFunction, HardeningArguments, testing::ValuesIn(fuzzedFunctions()),
                         [](const testing::TestParamInfo<const ScriptFunction*>& test) { return test.param->name; });

using HardeningNoWindow = ScriptFolder;

// Before `size` nothing has an OpenGL context to act on; every function
// still takes every odd value, one engine for all of them.
TEST_F(HardeningNoWindow, OddValuesBeforeTheWindowAreHarmless) {
  startEngine();
  loadTwoOfEachSound();
  for (const ScriptFunction* function : fuzzedFunctions()) expectOddArgumentsHandled(*function);
}

using HardeningWarnings = ScriptFolder;

// With --warn the handlers look at the same odd values first (and carry
// their names); that writes lines and changes nothing else.
TEST_F(HardeningWarnings, OddValuesWithWarningsOnAreHarmless) {
  struct WarningsOn {
    WarningsOn() { vorami_argumentWarnings = true; }
    ~WarningsOn() { vorami_argumentWarnings = false; }
  } warningsOn;
  startEngineToFuzz();
  usePixelView();
  for (const ScriptFunction* function : fuzzedFunctions()) expectOddArgumentsHandled(*function);
}

using HardeningTitle = ScriptFolder;

TEST_F(HardeningTitle, ValueWithoutTextLeavesTheTitleAsItWas) {
  startEngineWithWindow(64, 64);
  for (const char* call :
       {"windowTitle(nil)", "windowTitle()", "windowTitle({})", "windowTitle(print)", "windowTitle(true)"}) {
    SCOPED_TRACE(call);
    runLua("windowTitle('kept')");
    runLua(call);
    char* title = nullptr;
    char* icon = nullptr;
    SDL_WM_GetCaption(&title, &icon);
    ASSERT_NE(title, nullptr);
    EXPECT_STREQ(title, "kept");
  }
}

}  // namespace
