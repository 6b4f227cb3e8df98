// `vorami --capture`: frames and sound on the stepped clock, checked in the
// files the real binary writes.
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <unistd.h>
#include "png_pixels.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "music_fixtures.h"
#include "reference_player.h"
#include "row_instant_songs.h"
#include "run_vorami.h"

namespace {

using namespace music_fixtures;

int64_t samplesBefore(int64_t frame, int fps) { return (2 * frame * 44100 + fps) / (2 * fps); }

DemoRun capture(const TempFolder& folder, const std::vector<std::string>& options, const Environment& environment = {},
                const std::function<void(pid_t)>& whileRunning = {}) {
  std::vector<std::string> args = {"--capture", folder.file("out")};
  args.insert(args.end(), options.begin(), options.end());
  args.push_back(folder.path());
  return runVorami(folder.path(), args, environment, 120, whileRunning);
}

int frameFiles(const std::string& folder) {
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.path().extension() == ".png") ++count;
  return count;
}

std::string frameFile(const TempFolder& folder, int k) {
  char name[32];
  std::snprintf(name, sizeof name, "out/frame-%06d.png", k);
  return folder.file(name);
}

// The samples of OUT/audio.wav, after checking that its header tells the
// true length of a 44100 Hz 16-bit stereo file.
std::vector<int16_t> wavSamples(const TempFolder& folder) {
  std::vector<uint8_t> bytes = readFile(folder.file("out/audio.wav"));
  EXPECT_GE(bytes.size(), 44u);
  if (bytes.size() < 44) return {};
  auto word = [&](size_t at) {
    return uint32_t(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | bytes[at + 3] << 24);
  };
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "RIFF");
  EXPECT_EQ(word(4), bytes.size() - 8);
  EXPECT_EQ(word(24), 44100u);
  EXPECT_EQ(word(32) & 0xFFFF, 4u);
  EXPECT_EQ(word(40), bytes.size() - 44);
  std::vector<int16_t> samples((bytes.size() - 44) / 2);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = int16_t(bytes[44 + 2 * i] | bytes[45 + 2 * i] << 8);
  return samples;
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> result;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) result.push_back(line);
  return result;
}

struct LengthCase {
  const char* name;
  int fps;
  const char* seconds;
  int quitAfter;  // the frame that calls quit(), or -1
  int frames;
};

void PrintTo(const LengthCase& c, std::ostream* os) { *os << c.name; }

class CaptureLength : public testing::TestWithParam<LengthCase> {};

// The frames at k / fps before the length, or up to the frame that quits,
// and exactly the sound of those frames.
TEST_P(CaptureLength, FramesAndSoundCoverTheSameTime) {
  const LengthCase& c = GetParam();
  TempFolder folder;
  folder.write("demo.lua", "size(32, 24) n = -1\nfunction draw() n = n + 1 if n == " + std::to_string(c.quitAfter) +
                               " then quit() end end\n");
  std::vector<std::string> options = {"--fps", std::to_string(c.fps)};
  if (*c.seconds) options.insert(options.end(), {"--seconds", c.seconds});
  DemoRun run = capture(folder, options);
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  char summary[160];
  std::snprintf(summary, sizeof summary, "vorami: captured %d frames (%.3f s at %d fps) in %s\n", c.frames,
                double(c.frames) / c.fps, c.fps, folder.file("out").c_str());
  EXPECT_EQ(run.err, summary);
  EXPECT_EQ(frameFiles(folder.file("out")), c.frames);
  EXPECT_EQ(int64_t(wavSamples(folder).size()), 2 * samplesBefore(c.frames, c.fps));
}

const LengthCase kLengthCases[] = {
    {"SixtyForOneSecond", 60, "1", -1, 60},          {"TwentyFourForHalfASecond", 24, "0.5", -1, 12},
    {"SevenSamplesRoundedEachFrame", 7, "1", -1, 7}, {"TwoHundredFortyForATenth", 240, "0.1", -1, 24},
    {"LengthBetweenFrames", 30, "0.05", -1, 2},      {"QuitFrameIsTheLast", 30, "", 4, 5},
    {"QuitBeforeTheLength", 25, "10", 9, 10},        {"LengthBeforeQuit", 25, "0.2", 9, 5},
};

INSTANTIATE_TEST_SUITE_P(Captures, CaptureLength, testing::ValuesIn(kLengthCases),
                         [](const testing::TestParamInfo<LengthCase>& test) { return std::string(test.param.name); });

// The clock and the music in every frame stand at the frame's instant.
const char* const kMusicDemo =
    "size(32, 24)\n"
    "m = loadMusicModule('song.mod') s = loadMusicStream('tone.wav')\n"
    "playMusicModule(m) playMusicStream(s)\n"
    "function draw(ms)\n"
    "  background(getSoundFFT()[8], 0, 0, 1)\n"
    "  trace(ms .. ' ' .. getMusicModuleTime(m) .. ' ' .. getMusicStreamTime(s) .. ' ' ..\n"
    "        getMusicModuleOrder(m) .. ' ' .. getMusicModuleRow(m))\n"
    "end\n";

void writeMusicDemo(const TempFolder& folder) {
  ASSERT_TRUE(writeFile(folder.file("song.mod"), testSongBytes()));
  Tone tone;
  tone.frames = 44100 * 3;
  tone.frequency = 440;
  ASSERT_TRUE(writeTone(folder.file("tone.wav"), tone));
  folder.write("demo.lua", kMusicDemo);
}

TEST(Capture, MusicAndClockStandAtEachFramesInstant) {
  for (int fps : {60, 24}) {
    SCOPED_TRACE(fps);
    TempFolder folder;
    writeMusicDemo(folder);
    DemoRun run = capture(folder, {"--fps", std::to_string(fps), "--seconds", "2"});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    std::vector<std::string> traces = lines(run.err);
    ASSERT_EQ(traces.size(), size_t(2 * fps + 1));
    for (int k = 0; k < 2 * fps; ++k) {
      int64_t mixed = samplesBefore(k, fps);
      int ms = int(mixed * 1000 / 44100);
      int order = 0, row = 0;
      for (int o = 0; o < 3; ++o)
        for (int r = 0; r < kRowsPerOrder[size_t(o)]; ++r)
          if (rowStartFrame(o, r) <= mixed) order = o, row = r;
      std::string expected = "trace: " + std::to_string(k * 1000 / fps) + " " + std::to_string(ms) + " " +
                             std::to_string(ms) + " " + std::to_string(order) + " " + std::to_string(row);
      ASSERT_EQ(traces[size_t(k)], expected) << "frame " << k;
    }
  }
}

class CaptureRowInstants : public testing::TestWithParam<RowInstantSong> {};

// In modules whose rows start on frame instants, every frame sees the
// order, pattern, row, end flag and time of the sample at its instant, as
// libopenmpt playing the module alone reads them there: a row that starts
// at a frame's instant is that frame's row.
TEST_P(CaptureRowInstants, EveryFrameSeesThePositionOfItsInstant) {
  const RowInstantSong& song = GetParam();
  TempFolder folder;
  const std::vector<uint8_t> bytes = mod_writer::writeMod(song.song);
  ASSERT_TRUE(writeFile(folder.file("song.mod"), bytes));
  folder.write("demo.lua",
               "size(8, 8) m = loadMusicModule('song.mod') playMusicModule(m)\n"
               "function draw()\n"
               "  trace(getMusicModuleOrder(m) .. ' ' .. getMusicModulePattern(m) .. ' ' .. getMusicModuleRow(m) ..\n"
               "        ' ' .. tostring(isMusicModuleFinished(m)) .. ' ' .. getMusicModuleTime(m))\n"
               "end\n");
  const int fps = song.framesPerSecond;
  DemoRun run = capture(folder, {"--fps", std::to_string(fps), "--seconds", std::to_string(song.seconds)});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  const std::vector<std::string> traces = lines(run.err);
  const int frames = int(song.seconds * fps);
  ASSERT_EQ(traces.size(), size_t(frames + 1));
  ReferencePlayer reference(bytes);
  ASSERT_TRUE(reference.loaded());
  int onRowStarts = 0, wrong = 0;
  std::string firstWrong;
  for (int k = 0; k < frames; ++k) {
    const int64_t instant = samplesBefore(k, fps);
    const ReferencePlayer::Position before = reference.at(instant - 1), at = reference.at(instant);
    onRowStarts += k > 0 && (before.row != at.row || before.order != at.order);
    std::string expected = "trace: " + std::to_string(at.order) + " " + std::to_string(at.pattern) + " " +
                           std::to_string(at.row) + " " + (at.finished ? "true" : "false") + " " +
                           std::to_string(instant * 1000 / 44100);
    if (traces[size_t(k)] != expected && wrong++ == 0)
      firstWrong = "frame " + std::to_string(k) + ": " + traces[size_t(k)] + " where " + expected;
  }
  EXPECT_GT(onRowStarts, frames / 20) << "the song's rows start between frames";
  EXPECT_EQ(wrong, 0) << wrong << " of " << frames << " frames wrong (" << onRowStarts << " start a row), the first "
                      << firstWrong;
}

INSTANTIATE_TEST_SUITE_P(Songs, CaptureRowInstants, testing::ValuesIn(rowInstantSongs()),
                         [](const testing::TestParamInfo<RowInstantSong>& test) { return test.param.name; });

// Two captures of one demo give the same bytes, spectrum-driven picture included.
TEST(Capture, SameDemoSameFiles) {
  TempFolder first, second;
  writeMusicDemo(first);
  writeMusicDemo(second);
  ASSERT_EQ(capture(first, {"--seconds", "1.5"}).exitStatus, 0);
  ASSERT_EQ(capture(second, {"--seconds", "1.5"}).exitStatus, 0);
  EXPECT_EQ(readFile(first.file("out/audio.wav")), readFile(second.file("out/audio.wav")));
  bool picturesVary = false;
  for (int k = 0; k < 90; ++k) {
    ASSERT_EQ(readFile(frameFile(first, k)), readFile(frameFile(second, k))) << "frame " << k;
    picturesVary |= pngPixel(frameFile(first, k), 0, 0).r != pngPixel(frameFile(first, 0), 0, 0).r;
  }
  EXPECT_TRUE(picturesVary);
}

// The frame that starts a beep is the first white one, and the beep's first
// sound is the first sample of that frame's instant.
TEST(Capture, PictureAndSoundMeetOnTheBeep) {
  TempFolder folder;
  Tone beep;
  beep.frames = 4410;
  beep.frequency = 1000;
  ASSERT_TRUE(writeTone(folder.file("beep.wav"), beep));
  folder.write("demo.lua",
               "size(40, 30) b = loadMusicStream('beep.wav') started = false\n"
               "function draw(ms)\n"
               "  if ms >= 500 and not started then playMusicStream(b) started = true end\n"
               "  if started then background(1, 1, 1, 1) else background(0, 0, 0, 1) end\n"
               "end\n");
  const int fps = 30, beepFrame = 15;
  ASSERT_EQ(capture(folder, {"--fps", "30", "--seconds", "1"}).exitStatus, 0);
  EXPECT_EQ(pngPixel(frameFile(folder, beepFrame - 1), 20, 15).r, 0);
  EXPECT_EQ(pngPixel(frameFile(folder, beepFrame), 20, 15).r, 255);
  std::vector<int16_t> samples = wavSamples(folder);
  size_t start = size_t(samplesBefore(beepFrame, fps));
  ASSERT_GT(samples.size(), 2 * (start + 10));
  for (size_t i = 0; i < 2 * start; ++i) ASSERT_EQ(samples[i], 0) << "sample " << i / 2;
  // A sine from phase 0: the first sample is 0, the next ones are not.
  EXPECT_NE(samples[2 * (start + 1)], 0);
  EXPECT_NE(samples[2 * (start + 2)], 0);
}

// setupIsDone's three seconds are frames of the picture last shown, with the
// music playing on; draw then comes at 3000 ms.
TEST(Capture, SetupPauseHoldsThePictureWhileMusicPlays) {
  TempFolder folder;
  ASSERT_TRUE(writeFile(folder.file("song.mod"), testSongBytes()));
  folder.write("demo.lua",
               "size(20, 10) m = loadMusicModule('song.mod') playMusicModule(m)\n"
               "function setup() background(1, 0, 0, 1) swap_buffers() background(0, 0, 1, 1) setupIsDone() end\n"
               "function draw(ms) background(0, 1, 0, 1) trace(ms .. ' ' .. getMusicModuleTime(m)) quit() end\n");
  DemoRun run = capture(folder, {"--fps", "10"});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(lines(run.err).front(), "trace: 3000 3000");
  ASSERT_EQ(frameFiles(folder.file("out")), 31);
  for (int k = 0; k < 30; ++k) {
    Rgb pixel = pngPixel(frameFile(folder, k), 5, 5);
    ASSERT_EQ(pixel.r, 255) << "frame " << k;
    ASSERT_EQ(pixel.b, 0) << "frame " << k;
  }
  EXPECT_EQ(pngPixel(frameFile(folder, 30), 5, 5).g, 255);
  std::vector<int16_t> samples = wavSamples(folder);
  EXPECT_EQ(samples.size(), size_t(2 * samplesBefore(31, 10)));
  bool soundInPause = false;
  for (size_t i = 2 * 44100; i < 2 * 3 * 44100 && i < samples.size(); ++i) soundInPause |= samples[i] != 0;
  EXPECT_TRUE(soundInPause);
}

// Without a window there is no picture: such frames are black, at the size
// of the window that comes later.
TEST(Capture, FramesBeforeTheWindowAreBlack) {
  TempFolder folder;
  folder.write("demo.lua",
               "n = 0 function draw() n = n + 1 if n == 3 then size(24, 16) end background(1, 1, 1, 1) end\n");
  ASSERT_EQ(capture(folder, {"--fps", "10", "--seconds", "0.5"}).exitStatus, 0);
  EXPECT_EQ(pngPixel(frameFile(folder, 1), 23, 15).r, 0);
  EXPECT_EQ(pngPixel(frameFile(folder, 2), 23, 15).r, 255);
}

struct MistakeCase {
  const char* name;
  std::vector<std::string> args;  // after `vorami`; OUT is made inside the test's folder
  std::string err;
};

void PrintTo(const MistakeCase& c, std::ostream* os) { *os << c.name; }

class CaptureMistake : public testing::TestWithParam<MistakeCase> {};

// One line, status 2, and nothing of the demo run.
TEST_P(CaptureMistake, OneLineBeforeAnyFrame) {
  const MistakeCase& c = GetParam();
  TempFolder folder;
  folder.write("demo.lua", "trace('ran') quit()\n");
  folder.write("plain-file", "x");
  std::vector<std::string> args = c.args;
  DemoRun run = runVorami(folder.path(), args, {{"PATH", folder.path()}});
  EXPECT_EQ(run.exitStatus, 2);
  EXPECT_EQ(run.err, c.err);
  EXPECT_EQ(run.out, "");
  EXPECT_FALSE(std::filesystem::exists(folder.file("out")));
}

const MistakeCase kMistakeCases[] = {
    {"NoOut", {"--capture"}, "vorami: --capture needs an output folder or video file\n"},
    {"OptionForOut", {"--capture", "--fps", "30"}, "vorami: --capture needs an output folder or video file\n"},
    {"UnknownOption", {"--capture", "out", "--speed", "2"}, "vorami: unknown option --speed\n"},
    {"FpsZero", {"--capture", "out", "--fps", "0"}, "vorami: --fps takes a whole number from 1 to 240, not '0'\n"},
    {"FpsTooHigh", {"--capture", "out", "--fps=241"}, "vorami: --fps takes a whole number from 1 to 240, not '241'\n"},
    {"FpsFraction",
     {"--capture", "out", "--fps", "29.97"},
     "vorami: --fps takes a whole number from 1 to 240, not '29.97'\n"},
    {"FpsMissing", {"--capture", "out", "--fps"}, "vorami: --fps needs a value\n"},
    {"SecondsZero",
     {"--capture", "out", "--seconds", "0"},
     "vorami: --seconds takes a positive number of seconds, not '0'\n"},
    {"SecondsNegative",
     {"--capture", "out", "--seconds", "-1"},
     "vorami: --seconds takes a positive number of seconds, not '-1'\n"},
    {"SecondsText",
     {"--capture", "out", "--seconds", "ten"},
     "vorami: --seconds takes a positive number of seconds, not 'ten'\n"},
    {"TwoFolders", {"--capture", "out", "a", "b"}, "vorami: more than one demo folder: a and b\n"},
    {"OutIsAFile",
     {"--capture", "plain-file/out"},
     "vorami: cannot create the folder plain-file/out: Not a directory\n"},
    {"VideoWithoutFfmpeg", {"--capture", "out.mp4"}, "vorami: making a video needs ffmpeg, which is not on the PATH\n"},
    {"EndingsInAnyCase", {"--capture", "out.GIF"}, "vorami: making a video needs ffmpeg, which is not on the PATH\n"},
    {"EndingOfNoVideo",
     {"--capture", "out.avx"},
     "vorami: out.avx is neither a video (.mp4 .mkv .webm .mov .avi .gif) nor a folder; for a new folder of that "
     "name write out.avx/\n"},
};

INSTANTIATE_TEST_SUITE_P(Commands, CaptureMistake, testing::ValuesIn(kMistakeCases),
                         [](const testing::TestParamInfo<MistakeCase>& test) { return std::string(test.param.name); });

// SIGTERM ends the capture after the frame in progress, with every file whole.
TEST(Capture, SignalCutsShortAndLeavesWholeFiles) {
  TempFolder folder;
  folder.write("demo.lua", "size(16, 16) function draw(ms) background(ms % 1000 / 1000, 0, 0, 1) end\n");
  DemoRun run = capture(folder, {}, {}, [&](pid_t child) {
    while (!std::filesystem::exists(frameFile(folder, 20))) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    kill(child, SIGTERM);
  });
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  int frames = frameFiles(folder.file("out"));
  char summary[160];
  std::snprintf(summary, sizeof summary, "vorami: capture cut short: %d frames (%.3f s at 60 fps) in %s\n", frames,
                frames / 60.0, folder.file("out").c_str());
  EXPECT_EQ(run.err, summary);
  EXPECT_EQ(int64_t(wavSamples(folder).size()), 2 * samplesBefore(frames, 60));
  for (int k = 0; k < frames; ++k) ASSERT_GE(pngPixel(frameFile(folder, k), 0, 0).r, 0) << "frame " << k;
}

// An error in the main chunk, in setup or in draw ends the capture with
// status 1 after the error's line and the frames drawn before it.
TEST(Capture, ScriptErrorEndsTheCaptureWithStatusOne) {
  const struct {
    const char* script;
    const char* error;
    int frames;
  } cases[] = {
      {"size(8, 8) function draw() end\nerror('main')\n", "ERROR -- demo.lua:2: main", 0},
      {"function setup() size(8, 8) error('setup') end\n",
       "PANIC: unprotected error in call to Lua API (demo.lua:1: setup)", 0},
      {"size(8, 8) n = 0\nfunction draw() n = n + 1 if n == 3 then error('draw') end end\n",
       "PANIC: unprotected error in call to Lua API (demo.lua:2: draw)", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    TempFolder folder;
    folder.write("demo.lua", c.script);
    DemoRun run = capture(folder, {"--seconds", "1"});
    EXPECT_EQ(run.exitStatus, 1) << run.err;
    char summary[160];
    std::snprintf(summary, sizeof summary, "vorami: capture ended by an error after %d frames (%.3f s at 60 fps) in %s",
                  c.frames, c.frames / 60.0, folder.file("out").c_str());
    EXPECT_EQ(run.err, std::string(c.error) + "\n" + summary + "\n");
    EXPECT_EQ(frameFiles(folder.file("out")), c.frames);
    EXPECT_EQ(int64_t(wavSamples(folder).size()), 2 * samplesBefore(c.frames, 60));
  }
}

// A capture killed outright leaves a WAV header that tells the sound there
// to within about a second, and no frame under its name that is not whole.
TEST(Capture, KilledCaptureLeavesTrueHeaderAndWholeFrames) {
  TempFolder folder;
  ASSERT_TRUE(writeFile(folder.file("song.mod"), testSongBytes()));
  folder.write("demo.lua",
               "size(320, 240) m = loadMusicModule('song.mod') playMusicModule(m)\n"
               "function draw(ms)\n"
               "  background(ms % 1000 / 1000, 0, 0, 1) stroke(1, 1, 1, 1)\n"
               "  for i = 0, 200 do line(i * 1.6, 0, (i * 37 + ms) % 320, 240) end\n"
               "end\n");
  const std::string watched = frameFile(folder, 150);
  capture(folder, {}, {}, [&](pid_t child) {
    // The deadline only keeps a capture that never gets there from hanging the test.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(100);
    while (!std::filesystem::exists(watched) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    kill(child, SIGKILL);
  });
  ASSERT_TRUE(std::filesystem::exists(watched));
  std::vector<uint8_t> bytes = readFile(folder.file("out/audio.wav"));
  ASSERT_GE(bytes.size(), 44u);
  auto word = [&](size_t at) {
    return int64_t(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | uint32_t(bytes[at + 3]) << 24);
  };
  const int64_t told = word(40), there = int64_t(bytes.size()) - 44;
  EXPECT_EQ(word(4), 36 + told);
  EXPECT_EQ(told % 4, 0);
  EXPECT_GT(told, 0);
  EXPECT_LE(told, there);
  EXPECT_LE(there - told, (44100 + 735) * 4) << "more than a second of sound beyond the header's length";
  int whole = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder.file("out"))) {
    if (entry.path().extension() != ".png") continue;
    ASSERT_GE(pngPixel(entry.path().string(), 0, 0).r, 0) << entry.path().filename() << " is not whole";
    ++whole;
  }
  EXPECT_GT(whole, 0);
  // The next capture into the folder starts clean.
  folder.write("demo.lua", "size(8, 8)\n");
  ASSERT_EQ(capture(folder, {"--seconds", "0.1"}).exitStatus, 0);
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(folder.file("out")))
    left.push_back(entry.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"audio.wav", "frame-000000.png", "frame-000001.png", "frame-000002.png",
                                            "frame-000003.png", "frame-000004.png", "frame-000005.png"}));
}

// The PNG workers, as many as half the CPUs the capture may run on, which
// taskset or a container may make far fewer than the machine has.
TEST(Capture, PngWorkersFollowTheCpusTheProcessMayUse) {
  cpu_set_t own;
  ASSERT_EQ(sched_getaffinity(0, sizeof own, &own), 0);
  int first = 0;
  while (!CPU_ISSET(first, &own)) ++first;
  cpu_set_t two;
  CPU_ZERO(&two);
  CPU_SET(first, &two);
  for (int next = first + 1; next < CPU_SETSIZE; ++next)
    if (CPU_ISSET(next, &own)) {
      CPU_SET(next, &two);
      break;
    }
  TempFolder folder;
  folder.write("demo.lua", "size(16, 16) function draw(ms) background(ms % 1000 / 1000, 0, 0, 1) end\n");
  int workers = -1;
  // The child takes the CPU set of the thread that starts it.
  ASSERT_EQ(sched_setaffinity(0, sizeof two, &two), 0);
  DemoRun run = capture(folder, {}, {}, [&](pid_t child) {
    while (!std::filesystem::exists(frameFile(folder, 2)) && kill(child, 0) == 0)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    workers = 0;
    std::error_code ignored;
    const std::string tasks = "/proc/" + std::to_string(child) + "/task";
    for (const auto& task : std::filesystem::directory_iterator(tasks, ignored)) {
      std::ifstream comm(task.path() / "comm");
      std::string name;
      if (std::getline(comm, name) && name == "vorami-png") ++workers;
    }
    kill(child, SIGTERM);
  });
  sched_setaffinity(0, sizeof own, &own);
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(workers, 1) << "on " << CPU_COUNT(&two) << " CPUs";
}

// A demo that never quits stops at ten minutes of demo time.
TEST(Capture, WithoutLengthStopsAtTenMinutes) {
  TempFolder folder;
  folder.write("demo.lua", "size(4, 4)\n");
  DemoRun run = capture(folder, {"--fps", "1"});
  ASSERT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.err,
            "vorami: capture stopped at its 10-minute limit (--seconds sets a length): 600 frames "
            "(600.000 s at 1 fps) in " +
                folder.file("out") + "\n");
  EXPECT_EQ(frameFiles(folder.file("out")), 600);
  EXPECT_EQ(std::filesystem::file_size(folder.file("out/audio.wav")), 44u + 600u * 44100u * 4u);
}

// A name with an ending that is no video is a folder when it is one
// already, or when it ends in a slash; a leading dot is no ending.
TEST(Capture, FoldersWithAnEndingAreTakenWhenTheyExistOrEndInASlash) {
  TempFolder folder;
  folder.write("demo.lua", "size(8, 8) function draw() quit() end\n");
  std::filesystem::create_directory(folder.file("shots.v2"));
  for (const char* out : {"shots.v2", "new.v3/", ".hidden"}) {
    SCOPED_TRACE(out);
    DemoRun run = runVorami(folder.path(), {"--capture", out});
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(frameFiles(folder.file(out)), 1);
  }
}

// What ffprobe says of a file: `ffprobe -v error ARGS FILE`, trimmed.
std::string probe(const TempFolder& folder, const std::string& file, const std::string& args) {
  std::string command = "ffprobe -v error " + args + " " + folder.file(file) + " > " + folder.file("probe.txt");
  if (std::system(command.c_str()) != 0) return "(ffprobe failed)";
  std::vector<uint8_t> said = readFile(folder.file("probe.txt"));
  std::string text(said.begin(), said.end());
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

std::string repeatedLines(const std::string& line, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += (i ? "\n" : "") + line;
  return text;
}

struct VideoCase {
  const char* file;
  const char* container;  // ffprobe's format name, and on a line of its own the brand of MP4 and QuickTime
  const char* videoCodec;
  const char* audioCodec;  // empty: no sound
};

// With ffmpeg on the PATH, each kind of video holds the frames in the
// container and codecs its ending names, with the sound but in a GIF.
TEST(Capture, EveryKindOfVideoThroughFfmpeg) {
  if (std::system("command -v ffmpeg >/dev/null 2>&1 && command -v ffprobe >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "ffmpeg is not installed";
  const VideoCase videos[] = {
      {"demo.mp4", "mov,mp4,m4a,3gp,3g2,mj2\nisom", "h264", "aac"},
      {"demo.mov", "mov,mp4,m4a,3gp,3g2,mj2\nqt  ", "h264", "aac"},
      {"demo.mkv", "matroska,webm", "h264", "flac"},
      {"demo.webm", "matroska,webm", "vp9", "opus"},
      {"demo.avi", "avi", "mpeg4", "mp3"},
      {"demo.gif", "gif", "gif", ""},
  };
  TempFolder folder;
  writeMusicDemo(folder);
  for (const VideoCase& video : videos) {
    SCOPED_TRACE(video.file);
    DemoRun run = runVorami(folder.path(), {"--capture", video.file, "--fps", "30", "--seconds", "1"});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(lines(run.err).back(), std::string("vorami: captured 30 frames (1.000 s at 30 fps) in ") + video.file);
    if (!*video.audioCodec) {
      EXPECT_EQ(lines(run.err).front(), "vorami: a GIF has no sound, and its 256 colours are chosen for this video");
    }
    std::string container =
        probe(folder, video.file, "-show_entries format=format_name:format_tags=major_brand -of default=nw=1:nk=1");
    EXPECT_EQ(container, video.container);
    EXPECT_EQ(probe(folder, video.file,
                    "-count_frames -select_streams v:0 -show_entries stream=codec_name,nb_read_frames -of csv=p=0"),
              std::string(video.videoCodec) + ",30");
    EXPECT_EQ(probe(folder, video.file, "-select_streams a -show_entries stream=codec_name -of csv=p=0"),
              video.audioCodec);
  }
}

// Players show a GIF frame of a hundredth of a second for a tenth, so above
// 50 frames a second the GIF keeps 50 a second, each of two hundredths; its
// colours are the video's own, not a fixed palette's.
TEST(Capture, GifKeepsItsLengthAndColours) {
  if (std::system("command -v ffmpeg >/dev/null 2>&1 && command -v ffprobe >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "ffmpeg is not installed";
  TempFolder folder;
  folder.write("demo.lua", "size(20, 10) function draw() background(0.3, 0.6, 0.9, 1) end\n");
  DemoRun run = runVorami(folder.path(), {"--capture", "demo.gif", "--fps", "60", "--seconds", "1"});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(run.err,
            "vorami: a GIF has no sound, and its 256 colours are chosen for this video; it shows 50 of the 60 frames "
            "a second\nvorami: captured 60 frames (1.000 s at 60 fps) in demo.gif\n");
  EXPECT_EQ(probe(folder, "demo.gif", "-show_entries packet=duration -of csv=p=0"), repeatedLines("2", 50));
  std::string decode = "ffmpeg -v error -i " + folder.file("demo.gif") + " -frames:v 1 -f rawvideo -pix_fmt rgb24 " +
                       folder.file("first.rgb");
  ASSERT_EQ(std::system(decode.c_str()), 0);
  std::vector<uint8_t> rgb = readFile(folder.file("first.rgb"));
  ASSERT_EQ(rgb.size(), 20u * 10u * 3u);
  EXPECT_NEAR(rgb[0], 77, 1);
  EXPECT_NEAR(rgb[1], 153, 1);
  EXPECT_NEAR(rgb[2], 230, 1);
}

}  // namespace
