// The music functions as a script calls them, on the engine started in this
// process; the output is held so that the test alone pulls mixed blocks.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <string>

#include "engine_session.h"
#include "music/playback.h"
#include "music_fixtures.h"
#include "run_vorami.h"
#include "script/script_host.h"
#include "sound_kit/device.h"
#include "sound_kit/mixer.h"
#include "sound_kit/sound_kit.h"
#include "sound_kit/streamer.h"

namespace {

using namespace music_fixtures;

// Mixes exactly `frames` frames in blocks of at most 1024, refilling the streams before each block
// so that the mixer finds their data ready. The buffer holds 1024 frames of two channels.
// pull(4410) mixes four blocks of 1024 and a last one of 314.
void pull(int64_t frames) {
  std::vector<int16_t> block(2048);
  for (int64_t done = 0; done < frames; done += 1024) {
    vorami_kitFillStreams();
    vorami_kitMixBlock(block.data(), int(std::min<int64_t>(1024, frames - done)));
  }
}

// Evaluates one expression and gives the text that Lua's tostring makes of it, so a nil reads as
// "nil". Code that fails to compile or run gives "(error)" instead of stopping the test.
std::string evalText(const std::string& code) {
  int top = lua_gettop(vorami_scriptHost.lua);
  std::string text = "(error)";
  if (luaL_dostring(vorami_scriptHost.lua, ("return tostring(" + code + ")").c_str()) == 0)
    text = lua_tostring(vorami_scriptHost.lua, -1);
  // Drops the result or the error message alike, so repeated calls leave the Lua stack at its old
  // height.
  lua_settop(vorami_scriptHost.lua, top);
  return text;
}

class MusicPlayback : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(writeFile(folder.file("song.mod"), testSongBytes()));
    Tone tone;
    // 88200 frames at 44100 a second last 2000 ms, the length the stream tests count on.
    tone.frames = 88200;
    ASSERT_TRUE(writeTone(folder.file("tone.wav"), tone));
    ASSERT_TRUE(writeFile(folder.file("text.txt"), {'h', 'e', 'l', 'l', 'o', '\n'}));
    startEngine();
    // Comes after the start, and again after every restart in the tests below: from here on,
    // positions move only when pull() mixes.
    vorami_kitHoldOutput(true);
  }
  void TearDown() override { stopEngine(); }

  std::string quoted(const std::string& name) { return "'" + folder.file(name) + "'"; }

  // Runs `code` and returns what it printed on standard output.
  std::string printed(const std::string& code) {
    testing::internal::CaptureStdout();
    runLua(code);
    return testing::internal::GetCapturedStdout();
  }

  // Being a member, it is destroyed only after TearDown has stopped the engine that loaded files
  // from it.
  TempFolder folder;
};

TEST(MusicErrorTexts, EveryCodeHasItsTextToTheByte) {
  const char* const texts[] = {
      "No errors",
      "Cannot call this command after FSOUND_Init.  Call FSOUND_Close first.",
      "This command failed because FSOUND_Init was not called",
      "Error initializing output device.",
      "The output device is already in use and cannot be reused.",
      "Playing the sound failed.",
      "Soundcard does not support the features needed for this soundsystem (16bit stereo output)",
      "Error setting cooperative level for hardware.",
      "Error creating hardware sound buffer.",
      "File not found",
      "Unknown file format",
      "Error loading file",
      "Not enough memory ",
      "The version number of this file format is not supported",
      "An invalid parameter was passed to this function",
      "Tried to use an EAX command on a non EAX enabled channel or output.",
      "Failed to allocate a new channel",
      "Recording not supported on this device",
      "Required Mediaplayer codec is not installed",
  };
  // The index in the array is the error code, so the order of the texts is part of what is
  // checked.
  for (int code = 0; code <= 18; ++code) EXPECT_STREQ(vorami_soundErrorText(code), texts[code]) << code;
  // The nearest codes on either side of the range, 19 and -1, and the extremes of int share one
  // fallback text.
  for (int code : {19, 100, INT_MAX, -1, INT_MIN}) EXPECT_STREQ(vorami_soundErrorText(code), "Unknown error") << code;
}

TEST_F(MusicPlayback, HandlesCountSuccessfulLoadsOnly) {
  // Only failed loads print. The five lines come, in order, from b, c and d for modules, then g
  // and h for streams; a module file is an unknown format to the stream loader.
  EXPECT_EQ(
      printed("a = loadMusicModule(" + quoted("song.mod") + ")\n" + "b = loadMusicModule(" + quoted("missing.mod") +
              ")\n" + "c = loadMusicModule(" + quoted("text.txt") + ")\n" + "d = loadMusicModule()\n" +
              "e = loadMusicModule(" + quoted("song.mod") + ")\n" + "f = loadMusicStream(" + quoted("tone.wav") +
              ")\n" + "g = loadMusicStream()\n" + "h = loadMusicStream(" + quoted("song.mod") + ")\n" +
              "i = loadMusicStream(" + quoted("tone.wav") + ")\n"),
      "File not found\nUnknown file format\nFile not found\n"
      "An invalid parameter was passed to this function\nUnknown file format\n");
  EXPECT_EQ(evalText("a"), "0");
  EXPECT_EQ(evalText("b") + evalText("c") + evalText("d"), "nilnilnil");
  // The three failures between a and e used up no handle. Streams count separately from modules,
  // so f is 0 again.
  EXPECT_EQ(evalText("e"), "1");
  EXPECT_EQ(evalText("f"), "0");
  EXPECT_EQ(evalText("g") + evalText("h"), "nilnil");
  EXPECT_EQ(evalText("i"), "1");
  EXPECT_EQ(vorami_musicState().modules.size(), 2u);
  EXPECT_EQ(vorami_musicState().streams.size(), 2u);

  // The same file loaded twice gives two independent sounds.
  runLua("playMusicModule(1) playMusicStream(1)");
  // 4410 frames are 100 ms at 44100 a second. Only the second copies were started, so the first
  // ones must still stand at 0.
  pull(4410);
  EXPECT_EQ(evalNumber("getMusicModuleTime(0)"), 0);
  EXPECT_EQ(evalNumber("getMusicModuleTime(1)"), 100);
  EXPECT_EQ(evalNumber("getMusicStreamTime(0)"), 0);
  EXPECT_EQ(evalNumber("getMusicStreamTime(1)"), 100);
}

TEST_F(MusicPlayback, NumberNamesAFileInTheWorkingDirectory) {
  ASSERT_TRUE(writeFile(folder.file("7"), testSongBytes()));
  // With a null buffer getcwd allocates the text, hence the free below. The working directory
  // belongs to the whole process, so it is put back for the tests that follow.
  char* previous = getcwd(nullptr, 0);
  ASSERT_EQ(chdir(folder.path().c_str()), 0);
  EXPECT_EQ(evalText("loadMusicModule(7)"), "0");
  EXPECT_EQ(chdir(previous), 0);
  free(previous);
}

// Which of two modules a call plays, if any.
TEST_F(MusicPlayback, PlayMusicModuleReadsItsHandleAsAnInteger) {
  EXPECT_EQ(printed("playMusicModule() playMusicModule(0)"), "");  // nothing loaded yet
  runLua("loadMusicModule(" + quoted("song.mod") + ") loadMusicModule(" + quoted("song.mod") + ")");
  // The second value is the module that must start, or -1 for neither. Fractions are cut toward
  // zero, so -0.5 gives 0 and 1.9 gives 1; a missing or non-numeric handle reads as 0, while 2^40
  // does not wrap round to a valid one.
  const std::pair<const char*, int> cases[] = {
      {"playMusicModule()", 0},    {"playMusicModule('x')", 0}, {"playMusicModule(-0.5)", 0},
      {"playMusicModule(1.9)", 1}, {"playMusicModule('1')", 1}, {"playMusicModule(1, 0)", 1},
      {"playMusicModule(-1)", -1}, {"playMusicModule(2)", -1},  {"playMusicModule(2^40)", -1},
  };
  // The cases build on each other, as a module keeps playing once started. After the first case
  // with 1.9, module 0 has gone on to 200 ms while module 1 stands at 100.
  for (const auto& [call, played] : cases) {
    SCOPED_TRACE(call);
    EXPECT_EQ(printed(call), "");
    pull(4410);
    // Only a module started by this call stands at 100 ms; the others
    // either never started or count on from earlier cases.
    EXPECT_EQ(evalNumber("getMusicModuleTime(0)") == 100, played == 0);
    EXPECT_EQ(evalNumber("getMusicModuleTime(1)") == 100, played == 1);
  }
}

TEST_F(MusicPlayback, ModuleQueriesFollowThePlay) {
  runLua("m = loadMusicModule(" + quoted("song.mod") + ") playMusicModule(m)");
  // The extra frame is the first one of row 3 itself; without it, the last frame mixed would still
  // belong to row 2.
  pull(rowStartFrame(1, 3) + 1);
  EXPECT_EQ(evalText("getMusicModuleOrder(m)"), "1");
  EXPECT_EQ(evalText("getMusicModulePattern(m)"), "1");
  EXPECT_EQ(evalText("getMusicModuleRow(m)"), "3");
  EXPECT_EQ(evalText("isMusicModuleFinished(m)"), "false");
  // Subtracts what was already pulled, so that the play now stands 4410 frames past the wrap.
  pull(wrapFrame() + 4410 - (rowStartFrame(1, 3) + 1));
  EXPECT_EQ(evalText("isMusicModuleFinished(m)"), "true");
  EXPECT_EQ(evalText("getMusicModuleOrder(m)"), "1");
  double wrapped = evalNumber("getMusicModuleTime(m)");
  EXPECT_GT(wrapped, 4400);
  pull(4410);
  // A finished module plays on, and its time keeps counting instead of falling back at the wrap.
  // 4410 frames add exactly 100 ms, however the earlier time was rounded down.
  EXPECT_EQ(evalNumber("getMusicModuleTime(m)"), wrapped + 100);
  runLua("playMusicModule(m)");
  EXPECT_EQ(evalNumber("getMusicModuleTime(m)"), 0);
  EXPECT_EQ(evalText("isMusicModuleFinished(m)"), "false");
}

struct StreamStart {
  const char* call;
  int timeAtOnce;  // right after the call
  // Whether the 441 frames pulled next move the stream on by 10 ms; false where the handle names
  // no stream.
  bool plays;
};

// Start times count only with exactly two arguments; the tone is 2000 ms.
TEST_F(MusicPlayback, PlayMusicStreamTakesAStartTimeOnlyAsSecondOfTwo) {
  // Start times lose their fraction. Negative, non-numeric and NaN times, and those at or past the
  // 2000 ms end, start from 0, and so does a call with a third argument.
  const StreamStart cases[] = {
      {"playMusicStream(s, 1500.9)", 1500, true}, {"playMusicStream(s, '700')", 700, true},
      {"playMusicStream(s, 0)", 0, true},         {"playMusicStream(s, -5)", 0, true},
      {"playMusicStream(s, 'abc')", 0, true},     {"playMusicStream(s, 1500, 3)", 0, true},
      {"playMusicStream(s, 2000)", 0, true},      {"playMusicStream(s, 1e12)", 0, true},
      {"playMusicStream(s, 0/0)", 0, true},       {"playMusicStream()", 0, true},
      {"playMusicStream(s + 1, 100)", 0, false},  {"playMusicStream(-1)", 0, false},
  };
  for (const StreamStart& start : cases) {
    SCOPED_TRACE(start.call);
    runLua("s = loadMusicStream(" + quoted("tone.wav") + ")");
    ASSERT_EQ(evalNumber("s"), 0);
    EXPECT_EQ(printed(start.call), "");
    EXPECT_EQ(evalNumber("getMusicStreamTime(s)"), start.timeAtOnce);
    pull(441);
    EXPECT_EQ(evalNumber("getMusicStreamTime(s)"), start.timeAtOnce + (start.plays ? 10 : 0));
    // A fresh engine for each case makes the next load handle 0 again, with no position left over
    // from the case before.
    stopEngine();
    startEngine();
    vorami_kitHoldOutput(true);
  }
}

TEST_F(MusicPlayback, StreamPlayedEveryFrameRunsToItsEndThenStartsAgain) {
  runLua("s = loadMusicStream(" + quoted("tone.wav") + ")");
  EXPECT_EQ(evalText("isMusicStreamFinished(s)"), "false");
  EXPECT_EQ(evalNumber("getMusicStreamTime(s)"), 0);
  int64_t mixed = 0;
  while (mixed < 88200) {
    // Playing a stream that is already running must not restart it. On the second pass 1024 frames
    // are mixed and the time must read 23 ms, not 0.
    runLua("playMusicStream(s)");
    EXPECT_EQ(evalNumber("getMusicStreamTime(s)"), mixed * 1000 / 44100);
    pull(1024);
    mixed += 1024;
  }
  // The loop ends after 87 blocks, 89088 frames or about 2020 ms, yet the time stops at the tone's
  // own length.
  EXPECT_EQ(evalNumber("getMusicStreamTime(s)"), 2000);
  EXPECT_EQ(evalText("isMusicStreamFinished(s)"), "true");
  pull(1024);
  EXPECT_EQ(evalText("isMusicStreamFinished(s)"), "true");
  runLua("playMusicStream(s)");
  EXPECT_EQ(evalNumber("getMusicStreamTime(s)"), 0);
  EXPECT_EQ(evalText("isMusicStreamFinished(s)"), "false");
  // Unlike the plain call in the loop, a start time moves a running stream at once.
  runLua("playMusicStream(s, 250)");
  EXPECT_EQ(evalNumber("getMusicStreamTime(s)"), 250);
}

// A handle that names nothing reads as a sound that never played.
TEST_F(MusicPlayback, QueriesWithUnknownHandlesReadAsNeverPlayed) {
  // Non-numbers and no argument read as 0, which names nothing until a load.
  const std::vector<std::string> beforeLoading = {"", "'x'", "nil", "{}", "-1", "1", "1e300", "-1e300"};
  // Leaves out the handles that read as 0, since these now name the loaded sounds.
  const std::vector<std::string> afterLoading = {"-1", "1", "5", "1e300", "-1e300"};
  for (int loaded = 0; loaded < 2; ++loaded) {
    for (const std::string& handle : loaded ? afterLoading : beforeLoading) {
      SCOPED_TRACE(handle + (loaded ? " with one loaded" : ""));
      const std::string& h = handle;
      EXPECT_EQ(evalText("getMusicModuleTime(" + h + ")"), "0");
      EXPECT_EQ(evalText("getMusicModuleRow(" + h + ")"), "0");
      EXPECT_EQ(evalText("getMusicModulePattern(" + h + ")"), "0");
      EXPECT_EQ(evalText("getMusicModuleOrder(" + h + ")"), "0");
      EXPECT_EQ(evalText("isMusicModuleFinished(" + h + ")"), "false");
      EXPECT_EQ(evalText("getMusicStreamTime(" + h + ")"), "0");
      EXPECT_EQ(evalText("isMusicStreamFinished(" + h + ")"), "false");
    }
    // Prepares the second round. Both sounds run for 100 ms, so an unknown handle wrongly taken as
    // 0 would show a time other than 0.
    runLua("loadMusicModule(" + quoted("song.mod") + ") loadMusicStream(" + quoted("tone.wav") +
           ") playMusicModule(0) playMusicStream(0)");
    pull(4410);
  }
}

TEST_F(MusicPlayback, ShutDownReleasesEverythingAndTheNextStartCountsFromZero) {
  runLua("loadMusicModule(" + quoted("song.mod") + ") loadMusicStream(" + quoted("tone.wav") +
         ") playMusicModule(0) playMusicStream(0)");
  pull(4410);
  stopEngine();
  // Looked at before the next start, so it is the stop itself that must have emptied both lists,
  // even with sounds still playing.
  EXPECT_TRUE(vorami_musicState().modules.empty());
  EXPECT_TRUE(vorami_musicState().streams.empty());
  startEngine();
  vorami_kitHoldOutput(true);
  EXPECT_EQ(evalText("loadMusicModule(" + quoted("song.mod") + ")"), "0");
  EXPECT_EQ(evalText("loadMusicStream(" + quoted("tone.wav") + ")"), "0");
}

}  // namespace
