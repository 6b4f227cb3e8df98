// vorami --live: the real binary in a demo folder whose demo.lua the test
// saves while it runs, and keys sent to its window as the window system
// would. The demo reports, every frame, the clock draw receives and where
// its music stands.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>

#include "build_paths.h"
#include "music_fixtures.h"
#include "run_vorami.h"
#include "test_renderer.h"

// Last: Xlib's macros would clash with names above.
#include <X11/keysym.h>

#include "x_window.h"

namespace {

using Clock = std::chrono::steady_clock;

// One mixing block of the output, in milliseconds, rounded up.
constexpr int kBlockMs = (1024 * 1000 + 44099) / 44100;
// What the output writes a second, in 16-bit stereo.
constexpr size_t kBytesPerSecond = 44100 * 4;

// A live run whose every step of a reload that reads or moves the music is
// followed by a pause of a few blocks, as a slow or busy machine makes.
const Environment kSlowReloads{{"VORAMI_LIVE_RELOAD_STEP_MS", "60"}};

// What a demo's `report` wrote last: its tag, the clock and the music.
struct Report {
  std::string tag;
  int t = -1;
  int stream = -1;
  int module = -1;
  int order = -1;
  int row = -1;
};

Report readReport(const std::string& path) {
  Report report;
  std::ifstream in(path);
  in >> report.tag >> report.t >> report.stream >> report.module >> report.order >> report.row;
  return in ? report : Report{};
}

// The row a report names, counted from the song's first.
int rowInSong(const Report& report) {
  int rows = report.row;
  for (int order = 0; order < report.order; ++order) rows += music_fixtures::kRowsPerOrder[size_t(order)];
  return rows;
}

std::string readWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The row, counted from the song's first, that playing the test song from
// its start stands on `ms` in: past its end, in the passes that go on from
// the restart order.
int playThroughRowInSong(int ms) {
  using namespace music_fixtures;
  const int last = int(kOrders.size()) - 1;
  const int64_t frame = int64_t(ms) * 44100 / 1000;
  const int64_t pass = rowStartFrame(last, kRowsPerOrder.back(), true) - wrapFrame();
  const bool afterWrap = frame >= wrapFrame();
  const int64_t at = afterWrap ? wrapFrame() + (frame - wrapFrame()) % pass : frame;
  int found = 0, rows = 0;
  for (int order = 0; order <= last; ++order)
    for (int row = 0; row < kRowsPerOrder[size_t(order)]; ++row, ++rows)
      if ((order >= kRestart || !afterWrap) && rowStartFrame(order, row, afterWrap) <= at) found = rows;
  return found;
}

// The bound only keeps a broken engine from hanging the test: under the
// sanitizers on a busy machine a frame can take long.
bool waitFor(const std::function<bool()>& done, int timeoutMs = 30000) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (Clock::now() < deadline) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return done();
}

// The music, the title set to the folder (so the test finds the window)
// unless `titled` is false, and `report(file, tag, t)`, which writes whole
// files only (by a rename), so a reader never sees half of one.
std::string demo(const std::string& draw, bool titled = true) {
  return std::string(
             "function report(file, tag, t)\n"
             "  local f = io.open(file .. '.part', 'w')\n"
             "  if not f then return end\n"
             "  f:write(string.format('%s %d %d %d %d %d\\n', tag, t, getMusicStreamTime(s),\n"
             "    getMusicModuleTime(m), getMusicModuleOrder(m), getMusicModuleRow(m)))\n"
             "  f:close() os.rename(file .. '.part', file)\n"
             "end\n"
             "function setup()\n  size(64, 48)\n") +
         (titled ? "  windowTitle(io.popen('pwd'):read('*l'))\n" : "") +
         "  m = loadMusicModule('song.mod') s = loadMusicStream('tone.wav')\n"
         "  playMusicModule(m) playMusicStream(s)\n"
         "  setupIsDone()\n"
         "end\n"
         "function draw(t)\n" +
         draw + "end\n";
}

// A demo folder with the test song and a 20-second tone.
class LiveRun : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(music_fixtures::writeFile(folder.file("song.mod"), music_fixtures::testSongBytes()));
    music_fixtures::Tone tone;
    tone.frames = 44100 * 20;
    ASSERT_TRUE(music_fixtures::writeTone(folder.file("tone.wav"), tone));
  }

  // Writes over demo.lua in place, as most editors save.
  void save(const std::string& script) const { folder.write("demo.lua", script); }
  // Writes a new file and renames it over demo.lua, as other editors save.
  void saveByRename(const std::string& script) const {
    folder.write("demo.lua.new", script);
    std::filesystem::rename(folder.file("demo.lua.new"), folder.file("demo.lua"));
  }
  Report report(const std::string& name = "pos") const { return readReport(folder.file(name)); }
  bool running(pid_t demo) const { return kill(demo, 0) == 0; }

  // Runs `vorami --live` with `steps` on a thread while it runs; a run
  // whose steps failed is ended there, so the failure shows at once.
  DemoRun live(const std::function<void(pid_t)>& steps, const Environment& environment = {}) const {
    return runVorami(folder.path(), {"--live"}, environment, 60, [&](pid_t vorami) {
      steps(vorami);
      if (::testing::Test::HasFatalFailure()) kill(vorami, SIGKILL);
    });
  }

  TempFolder folder;
};

// Runs `vorami --live` in `demoFolder` with its standard error written to
// the file `err`, which `steps` can read while it runs, and the test's
// renderer; a run whose steps failed is ended there.
DemoRun liveWithErrorsIn(const std::string& demoFolder, const std::string& err, const Environment& environment,
                         const std::function<void(pid_t)>& steps) {
  std::vector<std::string> command = {"-c", "err=$1; shift; exec \"$0\" \"$@\" --live 2>\"$err\"", kVoramiBinary, err};
  for (const std::string& option : testRendererOptions()) command.push_back(option);
  return runProgram("/bin/sh", demoFolder, command, environment, 30, [&](pid_t vorami) {
    steps(vorami);
    if (::testing::Test::HasFatalFailure()) kill(vorami, SIGKILL);
  });
}

// What the engine wrote to standard error, without SDL's notice that the
// disk driver plays into a file.
std::string engineErrors(const std::string& err) {
  std::istringstream lines(readWhole(err));
  std::string kept, line;
  while (std::getline(lines, line))
    if (line.rfind("CRITICAL: ", 0) != 0) kept += line + "\n";
  return kept;
}

TEST_F(LiveRun, ReloadPutsTheMusicBackWhereItWasAndTheClockCarriesOn) {
  save(demo("  report('pos', 'first', t)\n"));
  // The new script's main chunk waits for the test, which makes the reload
  // last a second: a clock or music that ran meanwhile would show it.
  constexpr int kReloadMs = 1000;
  const std::string second =
      "io.open('loading', 'w'):close()\n"
      "local go repeat go = io.open('go') until go go:close()\n" +
      demo(
          "  if not reported then reported = true report('after', 'second', t) end\n"
          "  if t > 3600 then quit() end\n");
  DemoRun run = live(
      [&](pid_t) {
        // No three-second pause after setupIsDone: the clock the first draws
        // see is well under it.
        Report drawn;
        ASSERT_TRUE(waitFor([&] { return (drawn = report()).tag == "first"; }));
        EXPECT_LT(drawn.t, 2900);
        ASSERT_TRUE(waitFor([&] { return report().stream >= 1500; }));
        save(second);
        ASSERT_TRUE(waitFor([&] { return std::filesystem::exists(folder.file("loading")); }));
        std::this_thread::sleep_for(std::chrono::milliseconds(kReloadMs));
        folder.write("go", "");
        ASSERT_TRUE(waitFor([&] { return report("after").tag == "second"; }));
      },
      kSlowReloads);
  EXPECT_FALSE(run.timedOut);
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.err, "");
  const Report before = report(), after = report("after");
  ASSERT_EQ(before.tag, "first");
  ASSERT_EQ(after.tag, "second");
  // The first draw of the new script sees what the next draw of the old one
  // would have seen: the clock and the music moved on together by the rest
  // of the old script's last frame, give or take the block mixed meanwhile,
  // and not by the reload.
  const int clockMoved = after.t - before.t;
  EXPECT_GE(clockMoved, 0);
  EXPECT_LT(clockMoved, kReloadMs);
  EXPECT_NEAR(after.stream - before.stream, clockMoved, kBlockMs);
  EXPECT_NEAR(after.module - before.module, clockMoved, kBlockMs);
  // The module stands where playing through would be at its time.
  EXPECT_NEAR(rowInSong(after), playThroughRowInSong(after.module), 1)
      << after.order << ":" << after.row << " at " << after.module << " ms";
  std::printf("stream %+d ms, module %+d ms, clock %+d ms over a reload of a second\n", after.stream - before.stream,
              after.module - before.module, clockMoved);
}

// Saves in a row: after every reload the stream stands where it would
// without reloads, within one mixing block. The module, on the same output,
// plays on as the yardstick (the output's pace may differ a little from the
// wall clock's, with or without reloads).
TEST_F(LiveRun, ManyReloadsKeepTheStreamInStep) {
  constexpr int kReloads = 12;
  const auto script = [](int generation) {
    return demo("  report('pos', 'g" + std::to_string(generation) + "', t)\n");
  };
  save(script(0));
  Report first, last;
  DemoRun run = live(
      [&](pid_t) {
        ASSERT_TRUE(waitFor([&] { return report().stream >= 500; }));
        first = report();
        for (int generation = 1; generation <= kReloads; ++generation) {
          save(script(generation));
          const std::string tag = "g" + std::to_string(generation);
          ASSERT_TRUE(waitFor([&] { return report().tag == tag; })) << tag;
          std::this_thread::sleep_for(std::chrono::milliseconds(600));
        }
        last = report();
        save(demo("  quit()\n"));
      },
      kSlowReloads);
  EXPECT_FALSE(run.timedOut);
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.err, "");
  ASSERT_EQ(last.tag, "g" + std::to_string(kReloads));
  EXPECT_NEAR(last.stream - last.module, first.stream - first.module, kBlockMs);
  std::printf("after %d reloads: stream %+d ms against the module; stream %+d ms, module %+d ms against the clock\n",
              kReloads, (last.stream - last.module) - (first.stream - first.module),
              (last.stream - last.t) - (first.stream - first.t), (last.module - last.t) - (first.module - first.t));
}

TEST_F(LiveRun, BrokenSavesKeepTheRunTheMusicAndTheLastPictureUntilFixed) {
  const std::string green = "  background(0, 1, 0, 1)\n  report('pos', 'first', t)\n";
  save(demo(green));
  const std::string failing = demo("  report('failed', 'failing', t)\n  error('boom')\n");
  // The error is on the line before the closing "end".
  const std::string failingLine = std::to_string(std::count(failing.begin(), failing.end(), '\n') - 1);
  Report broken;
  std::array<int, 3> border{}, middle{};
  const std::array<int, 3> red{255, 0, 0}, greenPixel{0, 255, 0}, white{255, 255, 255};
  bool textShown = false;
  // The first line of the error's text runs along the top inside the frame.
  auto errorTextShown = [&] {
    std::array<int, 3> pixel{};
    for (int x = 9; x < 40; ++x)
      if (readWindowPixel(folder.path(), x, 15, pixel) && pixel == white) return true;
    return false;
  };
  // The output goes to a file, whose length tells how long the music had to
  // play on.
  TempFolder logs;
  const std::string err = logs.file("stderr"), sound = logs.file("out.raw");
  Environment environment = kSlowReloads;
  environment.insert(environment.end(), {{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", sound}});
  DemoRun run = liveWithErrorsIn(folder.path(), err, environment, [&](pid_t vorami) {
    ASSERT_TRUE(waitFor([&] { return report().stream >= 500; }));
    save("x = = 1\n");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_TRUE(running(vorami));
    waitFor([&] {
      return readWindowPixel(folder.path(), 1, 1, border) && readWindowPixel(folder.path(), 32, 40, middle) &&
             border == red && middle == greenPixel && (textShown = errorTextShown());
    });
    broken = report();
    // A script that loads but fails in draw: the kept music plays on.
    saveByRename(failing);
    ASSERT_TRUE(waitFor([&] { return report("failed").tag == "failing"; }));
    const size_t failedAt = size_t(std::filesystem::file_size(sound));
    ASSERT_TRUE(waitFor([&] { return std::filesystem::file_size(sound) >= failedAt + kBytesPerSecond * 4 / 5; }));
    ASSERT_TRUE(running(vorami));
    saveByRename(demo("  report('after', 'fixed', t) quit()\n"));
  });
  EXPECT_FALSE(run.timedOut);
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(engineErrors(err),
            "ERROR -- demo.lua:1: unexpected symbol near '='\n"
            "ERROR -- demo.lua:" +
                failingLine + ": boom\n");
  EXPECT_EQ(border, red) << "no red frame around the kept picture";
  EXPECT_EQ(middle, greenPixel) << "the last good picture is not kept";
  EXPECT_TRUE(textShown) << "no error text inside the frame";
  // The music went on through both broken saves and was put back each
  // time: the failing draw found it where it stood, and the fix where it
  // had played on to in the 800 ms the output mixed after, half of them at
  // least. It stood still only while a script loaded.
  const Report failed = report("failed"), fixed = report("after");
  ASSERT_EQ(failed.tag, "failing");
  ASSERT_EQ(fixed.tag, "fixed");
  EXPECT_GE(failed.stream, broken.stream);
  EXPECT_GE(fixed.stream, failed.stream + 400);
  EXPECT_NEAR(failed.stream, failed.module, 100);
  EXPECT_NEAR(fixed.stream, fixed.module, 100);
}

// A save that cannot run, the files beside it, and what it writes.
struct BrokenSave {
  const char* name;
  std::string script;
  std::string err;
  std::string lib = "";
};

void PrintTo(const BrokenSave& save, std::ostream* out) { *out << save.name; }

class LiveBrokenSave : public LiveRun, public ::testing::WithParamInterface<BrokenSave> {};

// The largest sample, as a magnitude, in the 16-bit sound of `file` from
// byte `from` on, for `bytes` bytes.
int loudestSample(const std::string& file, size_t from, size_t bytes) {
  const std::string sound = readWhole(file).substr(from, bytes);
  int loudest = 0;
  for (size_t at = 0; at + 1 < sound.size(); at += 2) {
    const int16_t sample = int16_t(uint16_t(uint8_t(sound[at])) | uint16_t(uint8_t(sound[at + 1]) << 8));
    loudest = std::max(loudest, std::abs(int(sample)));
  }
  return loudest;
}

TEST_P(LiveBrokenSave, MusicPlaysOnThroughItAndTheFixPutsItBack) {
  const BrokenSave& broken = GetParam();
  if (!broken.lib.empty()) folder.write("lib.lua", broken.lib);
  save(demo("  report('pos', 'first', t)\n"));
  TempFolder logs;
  const std::string err = logs.file("stderr"), sound = logs.file("out.raw");
  Report before;
  int loudestWhileBroken = -1;
  auto beforeRead = Clock::now();
  DemoRun run =
      liveWithErrorsIn(folder.path(), err, {{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", sound}}, [&](pid_t) {
        ASSERT_TRUE(waitFor([&] { return report().stream >= 1000; }));
        before = report();
        beforeRead = Clock::now();
        saveByRename(broken.script);
        ASSERT_TRUE(waitFor([&] { return engineErrors(err) == broken.err; })) << engineErrors(err);
        // The sound from a tenth of a second after the save is seen until
        // half a second after it.
        const size_t seenAt = size_t(std::filesystem::file_size(sound));
        ASSERT_TRUE(waitFor([&] { return std::filesystem::file_size(sound) >= seenAt + kBytesPerSecond / 2; }));
        loudestWhileBroken = loudestSample(sound, seenAt + kBytesPerSecond / 10, kBytesPerSecond * 2 / 5);
        saveByRename(demo("  report('after', 'fixed', t) quit()\n"));
      });
  const int elapsedMs = int(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - beforeRead).count());
  EXPECT_FALSE(run.timedOut);
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(engineErrors(err), broken.err);
  // The tone alone peaks near half the full scale.
  EXPECT_GT(loudestWhileBroken, 8000) << "silence while the save was broken";
  const Report fixed = report("after");
  ASSERT_EQ(fixed.tag, "fixed");
  // Half a second of sound at least was played while broken, and no more
  // than the time that passed.
  EXPECT_GE(fixed.stream, before.stream + 400);
  EXPECT_LE(fixed.stream, before.stream + elapsedMs + 2 * kBlockMs);
  EXPECT_NEAR(fixed.module, fixed.stream, 100);
  // The clock ran with the music while broken. It follows the wall clock
  // and the music the output's pace, which may lag under load; a clock
  // held while broken would part them by over half a second.
  EXPECT_NEAR(fixed.t - fixed.stream, before.t - before.stream, 300) << "the clock and the music part";
  std::printf("%s: stream %d ms, module %d ms before; %d ms, %d ms after the fix, %d ms later\n", broken.name,
              before.stream, before.module, fixed.stream, fixed.module, elapsedMs);
}

INSTANTIATE_TEST_SUITE_P(
    Saves, LiveBrokenSave,
    ::testing::Values(
        BrokenSave{"MainChunkError", "error('broken')\n", "ERROR -- demo.lua:1: broken\n"},
        BrokenSave{"SyntaxErrorInDofile", "dofile('lib.lua')\n", "ERROR -- lib.lua:1: unexpected symbol near '='\n",
                   "x = = 1\n"},
        BrokenSave{"SetupErrorFirstThing", "function setup() error('broken') end\n", "ERROR -- demo.lua:1: broken\n"},
        // The broken script's own music goes; the kept plays on.
        BrokenSave{"SetupErrorAfterItsMusic",
                   "function setup()\n  m = loadMusicModule('song.mod') playMusicModule(m)\n"
                   "  error('broken')\nend\n",
                   "ERROR -- demo.lua:3: broken\n"},
        BrokenSave{"DrawErrorFirstFrame",
                   "function setup() s = loadMusicStream('tone.wav') playMusicStream(s) setupIsDone() end\n"
                   "function draw() error('broken') end\n",
                   "ERROR -- demo.lua:2: broken\n"},
        BrokenSave{"EmptyFile", "", "vorami: waiting for demo.lua in .\n"}),
    [](const ::testing::TestParamInfo<BrokenSave>& save) { return std::string(save.param.name); });

TEST_F(LiveRun, WarnsAboutArgumentsOncePerSavedScript) {
  const std::string first = demo("  fill(1, 0, 0)\n  report('pos', 'first', t)\n");
  const std::string fillLine = std::to_string(std::count(first.begin(), first.end(), '\n') - 2);
  save(first);
  DemoRun run = live([&](pid_t) {
    ASSERT_TRUE(waitFor([&] { return report().tag == "first"; }));
    save(demo("  fill(1, 0, 0)\n  quit()\n"));
  });
  EXPECT_FALSE(run.timedOut);
  EXPECT_EQ(run.exitStatus, 0);
  const std::string warning = "demo.lua:" + fillLine + ": fill got 3 numbers; alpha reads 0, so nothing shows\n";
  EXPECT_EQ(run.err, warning + warning);
}

// A key and what it must do to the clock and the music.
struct TransportCase {
  const char* key;
  unsigned long keysym;
  std::function<bool(const Report& before, const Report& now)> done;
};

// The frame a report of the demo below came from: its tag is "frame" and
// the count of draws.
int frameOf(const Report& report) { return report.tag.empty() ? -1 : std::atoi(report.tag.c_str() + 5); }

TEST_F(LiveRun, TransportKeysMoveTheClockAndTheMusicTogether) {
  save(demo("  frames = (frames or 0) + 1\n  report('pos', 'frame' .. frames, t)\n"));
  auto near = [](int value, int expected) { return value >= expected - 300 && value <= expected + 300; };
  const TransportCase cases[] = {
      {"Right", XK_Right, [&](const Report& b, const Report& n) { return near(n.stream, b.stream + 5000); }},
      {"Left", XK_Left, [&](const Report& b, const Report& n) { return near(n.stream, b.stream - 5000); }},
      {"Home", XK_Home, [&](const Report&, const Report& n) { return n.stream < 300 && n.order == 0; }},
      // The next order of the test song starts 1.6 s in.
      {"Page Down", XK_Next, [&](const Report&, const Report& n) { return n.order == 1 && near(n.stream, 1600); }},
      {"Page Down", XK_Next, [&](const Report&, const Report& n) { return n.order == 2 && near(n.stream, 2400); }},
      {"Page Up", XK_Prior, [&](const Report&, const Report& n) { return n.order == 1 && near(n.stream, 1600); }},
  };
  DemoRun run = live([&](pid_t) {
    ASSERT_TRUE(waitFor([&] { return report().stream >= 6000; }));

    // Draw goes on while paused: the pause shows as frames that find the
    // clock and the music standing still, and they must stay so for as
    // many frames again.
    constexpr int kFrames = 30;
    auto standsStill = [](const Report& a, const Report& b) {
      return a.t == b.t && a.stream == b.stream && a.module == b.module;
    };
    ASSERT_TRUE(pressKey(folder.path(), XK_space));
    Report paused = report();
    ASSERT_TRUE(waitFor([&] {
      const Report now = report();
      if (!standsStill(now, paused)) paused = now;
      return frameOf(now) >= frameOf(paused) + kFrames;
    })) << "Space did not pause";
    Report stillPaused;
    ASSERT_TRUE(waitFor([&] { return frameOf(stillPaused = report()) >= frameOf(paused) + 2 * kFrames; }));
    EXPECT_EQ(stillPaused.t, paused.t) << "the clock runs while paused";
    EXPECT_EQ(stillPaused.stream, paused.stream) << "the stream plays while paused";
    EXPECT_EQ(stillPaused.module, paused.module) << "the module plays while paused";
    ASSERT_TRUE(pressKey(folder.path(), XK_space));
    EXPECT_TRUE(waitFor([&] { return report().t > paused.t + 100 && report().stream > paused.stream + 100; }))
        << "Space did not resume";

    for (const TransportCase& key : cases) {
      const Report before = report();
      ASSERT_TRUE(pressKey(folder.path(), key.keysym));
      Report now;
      EXPECT_TRUE(waitFor([&] { return key.done(before, now = report()); }))
          << key.key << ": stream " << before.stream << " -> " << now.stream << ", order " << before.order << " -> "
          << now.order;
      // The clock and every sound move together: what lay between them
      // stays (Home sets them all to 0).
      const bool home = key.keysym == XK_Home;
      EXPECT_NEAR(now.t - now.stream, home ? 0 : before.t - before.stream, 100) << key.key;
      EXPECT_NEAR(now.module - now.stream, home ? 0 : before.module - before.stream, 100) << key.key;
      // Where playing through would be, past the song's end too.
      EXPECT_NEAR(rowInSong(now), playThroughRowInSong(now.module), 1)
          << key.key << ": " << now.order << ":" << now.row << " at " << now.module << " ms";
    }
    ASSERT_TRUE(pressKey(folder.path(), XK_Escape));
  });
  EXPECT_FALSE(run.timedOut);
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.err, "");
}

TEST_F(LiveRun, TitleShowsThePositionUnlessTheScriptSetsOne) {
  save(demo("", false));
  std::string playing, paused, broken;
  DemoRun run = live([&](pid_t) {
    ASSERT_TRUE(waitFor([&] { return !(playing = windowTitleStartingWith("vorami live ")).empty(); }));
    ASSERT_TRUE(pressKey(playing, XK_space));
    ASSERT_TRUE(waitFor([&] {
      paused = windowTitleStartingWith("vorami live ");
      return paused.find("paused") != std::string::npos;
    }));
    save("x = = 1\n");
    ASSERT_TRUE(waitFor([&] {
      broken = windowTitleStartingWith("vorami live ");
      return broken.find("error") != std::string::npos;
    }));
    ASSERT_TRUE(pressKey(broken, XK_Escape));
  });
  EXPECT_FALSE(run.timedOut);
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_TRUE(std::regex_match(playing, std::regex(R"(vorami live \d+:\d\d\.\d \d+:\d\d)"))) << playing;
  EXPECT_TRUE(std::regex_match(paused, std::regex(R"(vorami live \d+:\d\d\.\d \d+:\d\d paused)"))) << paused;
  EXPECT_TRUE(std::regex_match(broken, std::regex(R"(vorami live \d+:\d\d\.\d \d+:\d\d paused error)"))) << broken;
}

TEST_F(LiveRun, MissingOrDeletedDemoIsWaitedForAndSaidSoOnce) {
  const std::string waiting = "vorami: waiting for demo.lua in .\n";
  const TempFolder errors;
  const std::string err = errors.file("err");
  DemoRun run = liveWithErrorsIn(folder.path(), err, {}, [&](pid_t vorami) {
    ASSERT_TRUE(waitFor([&] { return engineErrors(err) == waiting; }));
    saveByRename("function draw(t) io.open('drawn', 'w'):close() end\n");
    ASSERT_TRUE(waitFor([&] { return std::filesystem::exists(folder.file("drawn")); }));
    std::filesystem::remove(folder.file("demo.lua"));
    ASSERT_TRUE(waitFor([&] { return engineErrors(err) == waiting + waiting; }));
    // The script that ran goes on drawing; every removal of what it drew is
    // a change in the folder the run sees while it still waits, and says
    // nothing more.
    for (int frame = 0; frame < 10; ++frame) {
      std::filesystem::remove(folder.file("drawn"));
      ASSERT_TRUE(waitFor([&] { return std::filesystem::exists(folder.file("drawn")); })) << frame;
    }
    ASSERT_TRUE(running(vorami));
    save("trace('back') quit()\n");
  });
  EXPECT_FALSE(run.timedOut);
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(engineErrors(err), waiting + waiting + "trace: back\n");
}

// A file of the demo that is a symbolic link to one outside its folder,
// and how that file is saved.
struct LinkedSave {
  const char* name;
  const char* link;
  bool relative;
  bool byRename;
};

void PrintTo(const LinkedSave& save, std::ostream* out) { *out << save.name; }

class LiveLinkedFile : public LiveRun, public ::testing::WithParamInterface<LinkedSave> {};

TEST_P(LiveLinkedFile, SavingTheFileItLeadsToReloads) {
  const LinkedSave& linked = GetParam();
  // Each run of the main chunk adds a letter.
  save("dofile('lib.lua')\nlocal f = io.open('loads', 'a') f:write('x') f:close()\n" +
       demo("  report('pos', 'drawn', t)\n"));
  folder.write("lib.lua", "-- a library\n");
  TempFolder outside;
  const std::string target = outside.file(linked.link);
  std::filesystem::rename(folder.file(linked.link), target);
  std::filesystem::create_symlink(
      linked.relative ? std::filesystem::relative(target, folder.path()) : std::filesystem::path(target),
      folder.file(linked.link));
  auto loads = [&] { return readWhole(folder.file("loads")); };
  DemoRun run = live([&](pid_t) {
    // Drawn: everything is loaded.
    ASSERT_TRUE(waitFor([&] { return report().tag == "drawn"; }));
    const bool lua = std::filesystem::path(linked.link).extension() == ".lua";
    const std::string content = readWhole(target) + (lua ? "-- saved\n" : "");
    if (linked.byRename) {
      outside.write("new", content);
      std::filesystem::rename(outside.file("new"), target);
    } else {
      outside.write(linked.link, content);
    }
    EXPECT_TRUE(waitFor([&] { return loads() == "xx"; })) << "no reload";
    ASSERT_TRUE(pressKey(folder.path(), XK_Escape));
  });
  EXPECT_FALSE(run.timedOut);
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.err, "");
}

INSTANTIATE_TEST_SUITE_P(Links, LiveLinkedFile,
                         ::testing::Values(LinkedSave{"DemoInPlace", "demo.lua", false, false},
                                           LinkedSave{"DemoRelativeByRename", "demo.lua", true, true},
                                           LinkedSave{"LuaFileBesideByRename", "lib.lua", false, true},
                                           LinkedSave{"StreamRelativeInPlace", "tone.wav", true, false},
                                           LinkedSave{"ModuleByRename", "song.mod", false, true}),
                         [](const ::testing::TestParamInfo<LinkedSave>& save) { return std::string(save.param.name); });

// A demo folder that goes away and another made under its name, and what
// the run then writes.
struct FolderMadeAgain {
  const char* name;
  std::function<void(const std::string& folder, const std::string& err)> replace;
  std::string err;
};

void writeAgainScript(const std::string& folder) {
  std::ofstream(folder + "/demo.lua.new") << "trace('again') quit()\n";
  std::filesystem::rename(folder + "/demo.lua.new", folder + "/demo.lua");
}

TEST(LiveFolder, OneMadeAgainUnderTheSameNameIsRun) {
  const FolderMadeAgain ways[] = {
      {"deleted and made",
       [](const std::string& folder, const std::string& err) {
         // The demo writes in it every frame, which can make one removal fail.
         ASSERT_TRUE(waitFor([&] {
           std::error_code failed;
           std::filesystem::remove_all(folder, failed);
           return !failed;
         }));
         ASSERT_TRUE(waitFor([&] { return !readWhole(err).empty(); }));
         std::filesystem::create_directory(folder);
         writeAgainScript(folder);
       },
       "vorami: waiting for demo.lua in .\n"
       "trace: again\n"},
      {"renamed away, another renamed in",
       [](const std::string& folder, const std::string&) {
         std::filesystem::rename(folder, folder + ".old");
         std::filesystem::create_directory(folder + ".new");
         writeAgainScript(folder + ".new");
         std::filesystem::rename(folder + ".new", folder);
       },
       "trace: again\n"},
  };
  for (const FolderMadeAgain& way : ways) {
    TempFolder parent, logs;
    const std::string folder = parent.file("demo"), err = logs.file("stderr");
    std::filesystem::create_directory(folder);
    std::ofstream(folder + "/demo.lua")
        << "function draw() local f = io.open('drawn', 'w') if f then f:close() end end\n";
    DemoRun run = liveWithErrorsIn(folder, err, {}, [&](pid_t) {
      ASSERT_TRUE(waitFor([&] { return std::filesystem::exists(folder + "/drawn"); })) << way.name;
      way.replace(folder, err);
    });
    EXPECT_FALSE(run.timedOut) << way.name;
    EXPECT_EQ(run.exitStatus, 0) << way.name;
    EXPECT_EQ(readWhole(err), way.err) << way.name;
  }
}

struct CommandCase {
  const char* name;
  std::vector<std::string> args;
  int exitStatus;
  std::string err;
};

TEST(LiveCommand, MistakesAreOneLineAndNotZero) {
  const CommandCase cases[] = {
      {"unknown option", {"--bogus"}, 2, "vorami: unknown option --bogus\n"},
      {"short option", {"-x"}, 2, "vorami: unknown option -x\n"},
      {"unknown option after --live", {"--live", "--bogus"}, 2, "vorami: unknown option --bogus\n"},
      {"two folders", {"--live", ".", "other"}, 2, "vorami: more than one demo folder: . and other\n"},
      {"no such folder",
       {"--live", "no-such-folder"},
       255,
       "vorami: cannot enter directory no-such-folder: No such file or directory\n"},
  };
  TempFolder folder;
  folder.write("demo.lua", "trace('ran') quit()\n");
  for (const CommandCase& command : cases) {
    DemoRun run = runVorami(folder.path(), command.args, {}, 20);
    EXPECT_EQ(run.exitStatus, command.exitStatus) << command.name;
    EXPECT_EQ(run.out, "") << command.name;
    EXPECT_EQ(run.err, command.err) << command.name;
  }
}

}  // namespace
