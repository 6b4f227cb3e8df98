// The real binary on small scripts: exit status, standard output and
// standard error, byte for byte.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <thread>

#include "render/renderer.h"
#include "run_vorami.h"

namespace {

// A value whose finaliser writes "closed" when the Lua state is closed, so
// a run shows that the shut-down handler ran.
const char* const kShutdownProbe =
    "probe = newproxy(true) getmetatable(probe).__gc = function() io.stderr:write('closed\\n') end\n";

// One script and everything its run must leave behind. The name becomes part of a GoogleTest test
// name, so it must be unique in the table and hold only letters, digits and underscores.
struct CliCase {
  const char* name;
  std::string script;
  int exitStatus;
  std::string out;
  std::string err;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// CliCase. Without it a failing case would be printed as the raw bytes of the struct.
void PrintTo(const CliCase& c, std::ostream* os) { *os << c.name; }

class CliRun : public testing::TestWithParam<CliCase> {};

// A run that timed out stops here, because its status and partial output would only add misleading
// failures.
TEST_P(CliRun, ExitStatusAndOutputAreExact) {
  const CliCase& c = GetParam();
  TempFolder folder;
  DemoRun run = runDemo(folder, c.script);
  ASSERT_FALSE(run.timedOut);
  EXPECT_EQ(run.exitStatus, c.exitStatus);
  EXPECT_EQ(run.out, c.out);
  EXPECT_EQ(run.err, c.err);
}

const CliCase kCliCases[] = {
    {"NoSetupDrawsInFirstFrame", "function draw(t) trace(type(t)) quit() end", 0, "", "trace: number\n"},
    {"TraceFormats",
     "trace(0.5) trace(3) trace(42) trace('first', 'second') trace({}) trace(nil) trace('a\\0b') "
     "trace(true) quit()",
     0, "",
     "trace: 0.5\ntrace: 3\ntrace: 42\ntrace: first\ntrace: (table)\ntrace: (nil)\ntrace: a\n"
     "trace: (boolean)\n"},
    // Lua 5.1's "%.14g" on every build, NaN signs included (0/0 is the
    // negative NaN on x86-64); LuaJIT's own number text differs there.
    {"TraceAndErrorNumbersInOneFormat",
     "function draw() quit() end local z = 0 trace(0/0) trace(-(0/0)) trace(-z) trace(-1/0) trace(2^63) "
     "trace(1e15) trace(123456789012345678) trace(0.1) error(-(0/0), 0)",
     0, "",
     "trace: -nan\ntrace: nan\ntrace: -0\ntrace: -inf\ntrace: 9.2233720368548e+18\ntrace: 1e+15\n"
     "trace: 1.2345678901235e+17\ntrace: 0.1\nERROR -- nan\n"},
    {"SyntaxErrorEndsBeforeAnyFrame", "function setup() trace('setup') end\nx = = 1", 255, "",
     "ERROR -- demo.lua:2: unexpected symbol near '='\n"},
    {"RuntimeErrorInMainChunkStillRunsFrames",
     std::string(kShutdownProbe) + "function draw() trace('frame') quit() end\nerror('boom')", 0, "",
     "ERROR -- demo.lua:3: boom\ntrace: frame\nclosed\n"},
    {"ErrorValueWithoutText", "function draw() quit() end error({})", 0, "", "ERROR -- (table)\n"},
    {"ErrorInDrawPanicsAndShutsDown", std::string(kShutdownProbe) + "function draw() error('bad draw') end", 1, "",
     "PANIC: unprotected error in call to Lua API (demo.lua:2: bad draw)\nclosed\n"},
    {"ErrorInSetupPanics", "function setup() local t = nil; t.x = 1 end", 1, "",
     "PANIC: unprotected error in call to Lua API (demo.lua:1: attempt to index local 't' (a nil value))\n"},
    {"QuitFromMainChunkRunsNoFrame",
     std::string(kShutdownProbe) + "quit() function setup() trace('setup') end function draw() trace('draw') end", 0,
     "", "closed\n"},
    {"SetupIsDoneFromMainChunkSkipsSetup",
     "setupIsDone() function setup() trace('setup') end function draw() trace('draw') quit() end", 0, "",
     "trace: draw\n"},
    {"SetupIsDoneThenQuitSkipsDraw",
     "function setup() trace('setup') setupIsDone() quit() end function draw() trace('draw') end", 0, "",
     "trace: setup\n"},
    {"SetupRunsEveryFrameUntilDone",
     "n = 0 function setup() n = n + 1 if n == 3 then setupIsDone() end end "
     "function draw() trace(n) quit() end",
     0, "", "trace: 3\n"},
    {"ReturnedValuesChangeNothing", "function draw() trace('frame') quit() end return 1, 2, 3", 0, "",
     "trace: frame\n"},
    {"OverwrittenGlobalsAreNotRestored", "size = nil function draw() trace(tostring(size)) quit() end", 0, "",
     "trace: nil\n"},
};

// The third argument names each instance after its row, as in
// Scripts/CliRun.ExitStatusAndOutputAreExact/TraceFormats, instead of by a bare index, so one row
// can be picked with a filter.
INSTANTIATE_TEST_SUITE_P(Scripts, CliRun, testing::ValuesIn(kCliCases),
                         [](const testing::TestParamInfo<CliCase>& test) { return std::string(test.param.name); });

TEST(Cli, MissingScriptEndsWithStatus255) {
  TempFolder folder;
  DemoRun run = runVorami(folder.path());
  EXPECT_EQ(run.exitStatus, 255);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "ERROR -- cannot open demo.lua: No such file or directory\n");
}

// The caller's folder holds neither file. A run that loaded the script by its path but stayed in
// the caller's folder would trace "missing", because io.open resolves here.txt against the working
// directory.
TEST(Cli, DirectoryArgumentBecomesTheWorkingDirectory) {
  TempFolder caller;
  TempFolder demo;
  demo.write("demo.lua", "trace(io.open('here.txt') and 'found' or 'missing') quit()");
  demo.write("here.txt", "x");
  DemoRun run = runVorami(caller.path(), {demo.path()});
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.err, "trace: found\n");
}

// The path is never created. The message must quote it exactly as it was passed, and the status is
// 255, not the 2 of a malformed command line.
TEST(Cli, DirectoryThatCannotBeEnteredIsReported) {
  TempFolder caller;
  const std::string missing = caller.file("nowhere");
  DemoRun run = runVorami(caller.path(), {missing});
  EXPECT_EQ(run.exitStatus, 255);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "vorami: cannot enter directory " + missing + ": No such file or directory\n");
}

// Both runs use the same script. The first gets as far as setting the video mode, which refuses -5
// by -5; the second names a driver SDL does not have and fails earlier, so the bad size is never
// mentioned. The final "closed" shows that the Lua state is closed even when the status is 1.
TEST(Cli, WindowFailuresExitWithStatus1) {
  TempFolder folder;
  const std::string script = std::string(kShutdownProbe) + "function setup() size(-5, -5) end";
  DemoRun badMode = runDemo(folder, script);
  EXPECT_EQ(badMode.exitStatus, 1);
  EXPECT_EQ(badMode.err, "Unable to set desired video mode: -5X-5 Invalid width or height\nclosed\n");

  DemoRun noVideo = runDemo(folder, script, {{"SDL_VIDEODRIVER", "nosuchdriver"}});
  EXPECT_EQ(noVideo.exitStatus, 1);
  EXPECT_EQ(noVideo.err, "Couldn't initialize SDL: \nnosuchdriver not available\nclosed\n");
}

// Ctrl-C and a termination request end the run through the normal
// shut-down, with or without a window.
TEST(Cli, QuitSignalsEndTheRunCleanly) {
  for (int signalNumber : {SIGINT, SIGTERM}) {
    for (const char* setup : {"", "function setup() size(64, 64) setupIsDone() end"}) {
      TempFolder folder;
      // The mark is written from draw, so the signal comes only once frames are running. One sent
      // during start-up could meet the default action and kill the process before the engine
      // handles it.
      folder.write("demo.lua", std::string(kShutdownProbe) + setup +
                                   " function draw() if not started then started = true "
                                   "io.open('started', 'w'):close() end end");
      // Polls for the mark at most 3000 times, 10 ms apart, about 30 s. The signal is sent even if
      // the mark never appears, so the wait cannot go on for ever.
      auto signalOnceDrawing = [&](pid_t demo) {
        for (int i = 0; i < 3000 && access(folder.file("started").c_str(), F_OK) != 0; ++i)
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
        kill(demo, signalNumber);
      };
      DemoRun run = runVorami(folder.path(), {}, {}, 30, signalOnceDrawing);
      EXPECT_FALSE(run.timedOut) << "signal " << signalNumber << ", setup '" << setup << "'";
      EXPECT_EQ(run.exitStatus, 0);
      EXPECT_EQ(run.err, "closed\n");
    }
  }
}

// --help lists every option on standard output, whatever else is given.
TEST(Cli, HelpListsEveryOption) {
  TempFolder folder;
  folder.write("demo.lua", "trace('ran') quit()\n");
  // Without --help, the --fps list and the two-folder list would each be a command mistake with
  // status 2. Here help must win over them, and the empty standard error shows that demo.lua did
  // not run.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"--help"}, {"--fps", "3", "--help"}, {"--capture", "out", "--help"}, {"a", "b", "--help"}}) {
    SCOPED_TRACE(args.size());
    DemoRun run = runVorami(folder.path(), args);
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.err, "");
    // rfind with position 0 can match only at the very start, so this tests for a prefix.
    EXPECT_EQ(run.out.rfind("usage: vorami [DIR]\n", 0), 0u) << run.out;
    // The newline and two spaces in front, and the space behind, make each option match only at
    // the start of its own line in the list, not where it is mentioned in running text.
    for (const char* option :
         {"--capture OUT", "--fps N", "--seconds S", "--live", "--renderer NAME", "--help", "--version"})
      EXPECT_NE(run.out.find(std::string("\n  ") + option + " "), std::string::npos) << option;
  }
}

TEST(Cli, VersionIsTheProjectsOwn) {
  TempFolder folder;
  DemoRun run = runVorami(folder.path(), {"--version"});
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.err, "");
  // Equality alone would also pass if the macro were empty or malformed, so the pattern below
  // separately demands three dotted numbers.
  EXPECT_EQ(run.out, std::string("vorami ") + VORAMI_VERSION + "\n");
  EXPECT_TRUE(std::regex_match(run.out, std::regex("vorami [0-9]+\\.[0-9]+\\.[0-9]+\n"))) << run.out;
}

struct CommandMistake {
  std::vector<std::string> args;
  std::string err;
};

// A command line that cannot mean what it says is one line and status 2,
// before anything of the demo runs.
TEST(Cli, CommandMistakesAreOneLineAndStatus2) {
  // "fixed and shaders", or "shaders" in a build without the fixed renderer.
  const std::string renderers = vorami_rendererNames();
  // Several rows name folders that do not exist, such as demo and first. Their mistakes must be
  // found before the engine tries to enter a folder, which would end with status 255. The same
  // conflict is given in different orders because the position of an option must not matter, and
  // "Fixed" shows that renderer names are case-sensitive.
  const CommandMistake mistakes[] = {
      {{"--fps", "30", "demo"}, "vorami: --fps belongs to --capture\n"},
      {{"demo", "--seconds=2"}, "vorami: --seconds belongs to --capture\n"},
      {{"--live", "--fps", "30"}, "vorami: --fps belongs to --capture\n"},
      {{"--live", "--capture", "out"}, "vorami: --live and --capture do not go together\n"},
      {{"--capture", "out", "--fps", "30", "--live"}, "vorami: --live and --capture do not go together\n"},
      {{"first", "second"}, "vorami: more than one demo folder: first and second\n"},
      {{".", "--live", "other"}, "vorami: more than one demo folder: . and other\n"},
      {{"--live=yes"}, "vorami: unknown option --live=yes\n"},
      {{"--bogus"}, "vorami: unknown option --bogus\n"},
      {{"--renderer", "vulkan"}, "vorami: unknown renderer vulkan; the renderers are " + renderers + "\n"},
      {{"--live", "--renderer=Fixed"}, "vorami: unknown renderer Fixed; the renderers are " + renderers + "\n"},
      {{"demo", "--renderer"}, "vorami: --renderer needs a name; the renderers are " + renderers + "\n"},
  };
  // One folder serves all the rows, as no run may get far enough to change it.
  TempFolder folder;
  folder.write("demo.lua", "trace('ran') quit()\n");
  for (const CommandMistake& mistake : mistakes) {
    SCOPED_TRACE(mistake.err);
    DemoRun run = runVorami(folder.path(), mistake.args, {}, 20);
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, mistake.err);
  }
  // Two rows ask for a capture into "out"; a refused command must not have created it.
  EXPECT_FALSE(std::filesystem::exists(folder.file("out")));
}

// Every kind of run takes either renderer, before or after its folder.
TEST(Cli, EveryRunTakesEitherRenderer) {
  TempFolder caller, demo;
  demo.write("demo.lua", "function draw() line(0, 0, 0, 1, 1, 0) trace('drew') quit() end\n");
  const std::string frames = caller.file("frames") + "/";
  // One frame at 60 fps lasts 1/60 s, printed as 0.017. The commands ask for 0.01 s, which is only
  // 0.6 of a frame, and still one whole frame is captured.
  const std::string captured = "vorami: captured 1 frames (0.017 s at 60 fps) in " + frames + "\n";
  // Each command is paired with what standard error holds after the trace line, which is nothing
  // unless it captures.
  std::vector<std::pair<std::vector<std::string>, std::string>> commands = {
      {{demo.path(), "--renderer=shaders"}, ""},
      {{"--live", "--renderer", "shaders", demo.path()}, ""},
      {{"--capture", frames, "--renderer", "shaders", "--seconds", "0.01", demo.path()}, captured},
  };
#ifdef VORAMI_FIXED_RENDERER
  commands.push_back({{"--renderer", "fixed", demo.path()}, ""});
  commands.push_back({{"--renderer=fixed", "--capture", frames, "--seconds", "0.01", demo.path()}, captured});
#endif
  for (const auto& [command, more] : commands) {
    // Every command needs at least two arguments, or this index would run past the end.
    SCOPED_TRACE(command[1]);
    DemoRun run = runVorami(caller.path(), command, {}, 30);
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.err, "trace: drew\n" + more);
  }
  EXPECT_TRUE(std::filesystem::exists(frames + "frame-000000.png"));
}

// The folder may come before or after --live.
TEST(Cli, LiveTakesItsFolderOnEitherSide) {
  // The folder comes first here; EveryRunTakesEitherRenderer covers --live before it. The caller's
  // folder has no demo.lua, so "ran" can only come from the folder given.
  TempFolder caller, demo;
  demo.write("demo.lua", "trace('ran') quit()\n");
  DemoRun run = runVorami(caller.path(), {demo.path(), "--live"}, {}, 30);
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.err, "trace: ran\n");
}

}  // namespace
