// The real binary with music: what it prints, how it exits, and what it
// plays into SDL's disk audio output.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>

#include "music_fixtures.h"
#include "run_vorami.h"

namespace {

using namespace music_fixtures;

// Returns the file's audio as interleaved 16-bit samples, the layout that readRawShorts gives for
// the disk output, so the two can be compared index by index.
std::vector<int16_t> fileSamples(const std::string& path) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  std::vector<int16_t> samples(size_t(info.frames * info.channels));
  if (file) {
    // The count is in frames, not samples, so the buffer must hold frames times channels: 22050
    // stereo frames fill 44100 values.
    sf_readf_short(file, samples.data(), info.frames);
    sf_close(file);
  }
  return samples;
}

// The tone comes out sample for sample, in one piece, between silences.
TEST(MusicDemo, StreamPlaysIntoTheOutputUnchanged) {
  TempFolder folder;
  Tone tone;
  tone.frames = 22050;
  ASSERT_TRUE(writeTone(folder.file("tone.wav"), tone));
  // The script keeps the first time at which the stream reads as finished (`ended or t` never
  // overwrites it) and quits only after 300 more, so the recording has a tail of silence to check.
  DemoRun run = runDemo(folder,
                        "s = loadMusicStream('tone.wav')\n"
                        "playMusicStream(s)\n"
                        "function draw(t)\n"
                        "  if isMusicStreamFinished(s) then ended = ended or t end\n"
                        "  if ended and t > ended + 300 then quit() end\n"
                        "end\n",
                        {{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", folder.file("out.raw")}});
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(run.out, "");

  const std::vector<int16_t> played = readRawShorts(folder.file("out.raw"));
  const std::vector<int16_t> expected = fileSamples(folder.file("tone.wav"));
  ASSERT_EQ(expected.size(), 44100u);
  // The output starts with silence of unknown length, so the tone is found by its first sample
  // other than 0. Its first stereo frame is itself 0, hence the step back by two: after 1000
  // silent frames the search stops at index 2002 and the tone starts at 2000.
  size_t firstSound = 0;
  while (firstSound < played.size() && played[firstSound] == 0) ++firstSound;
  // Also keeps the unsigned `firstSound - 2` from wrapping round.
  ASSERT_GE(firstSound, 2u) << "the tone starts with a zero sample";
  // std::equal reads expected.size() samples from `start`, so they must all be there. An output
  // that is silent throughout fails here, as the search then stops at played.size().
  ASSERT_LE(firstSound - 2 + expected.size(), played.size());
  const size_t start = firstSound - 2;
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), played.begin() + long(start)));
  int peak = 0;
  for (int16_t sample : expected) peak = std::max(peak, std::abs(int(sample)));
  // Half of full scale, 32768 / 2. This shows that the reference is a real tone, since the
  // comparison above would also hold for two silences.
  EXPECT_NEAR(peak, 16384, 2);
  EXPECT_TRUE(std::all_of(played.begin() + long(start + expected.size()), played.end(),
                          [](int16_t sample) { return sample == 0; }));
}

// A script that ran would add a "trace: ran" line to stderr, which the comparison of the whole
// text rules out.
TEST(MusicDemo, WithoutAnOutputStartUpFailsBeforeTheScript) {
  TempFolder folder;
  DemoRun run = runDemo(folder, "trace('ran')\n", {{"SDL_AUDIODRIVER", "no-such-driver"}});
  EXPECT_EQ(run.exitStatus, 255);
  EXPECT_EQ(run.out, "Error initializing output device.\n");
  EXPECT_EQ(run.err, "vorami: no audio output; to run without a sound card, set SDL_AUDIODRIVER=dummy\n");
}

// Script and expected output grow side by side, in call order, because both streams are compared
// whole. A failed load prints its error text on stdout and a line naming the call on stderr, then
// returns nil.
TEST(MusicDemo, LoadFailuresPrintTheirTextAndUseNoHandle) {
  TempFolder folder;
  ASSERT_TRUE(writeFile(folder.file("song.mod"), testSongBytes()));
  ASSERT_TRUE(writeTone(folder.file("tone.wav"), Tone()));
  std::string script =
      "trace(loadMusicModule('song.mod'))\n"
      "trace(tostring(loadMusicModule('missing.mod')))\n"
      "trace(tostring(loadMusicStream('missing.mp3')))\n";
  std::string out = "File not found\nFile not found\n";
  std::string err =
      "trace: 0\n"
      "vorami: loadMusicModule(\"missing.mod\") failed\ntrace: nil\n"
      "vorami: loadMusicStream(\"missing.mp3\") failed\ntrace: nil\n";
  for (const auto& [name, bytes] : unreadableFiles()) {
    ASSERT_TRUE(writeFile(folder.file(name), bytes));
    script += "trace(tostring(loadMusicModule('" + name + "')))\n";
    script += "trace(tostring(loadMusicStream('" + name + "')))\n";
    out += "Unknown file format\nUnknown file format\n";
    err += "vorami: loadMusicModule(\"" + name + "\") failed\ntrace: nil\n";
    err += "vorami: loadMusicStream(\"" + name + "\") failed\ntrace: nil\n";
  }
  // The last loads show that failures take no handle: modules count 0, then 1 after all the
  // failures between them, and streams start at 0.
  script +=
      "trace(tostring(loadMusicModule('tone.wav')))\n"
      "trace(tostring(loadMusicStream('song.mod')))\n"
      "trace(tostring(loadMusicModule()))\n"
      "trace(tostring(loadMusicStream()))\n"
      "trace(loadMusicModule('song.mod'))\n"
      "trace(loadMusicStream('tone.wav'))\n"
      "trace(loadMusicStream('tone.wav'))\n"
      "playMusicModule(1) playMusicStream(1)\n"
      "quit()\n";
  // Without an argument the two loaders differ: the module reads as a missing file, the stream as
  // an invalid parameter.
  out += "Unknown file format\nUnknown file format\nFile not found\nAn invalid parameter was passed to this function\n";
  err +=
      "vorami: loadMusicModule(\"tone.wav\") failed\ntrace: nil\n"
      "vorami: loadMusicStream(\"song.mod\") failed\ntrace: nil\n"
      "vorami: loadMusicModule() failed\ntrace: nil\n"
      "vorami: loadMusicStream() failed\ntrace: nil\n"
      "trace: 1\ntrace: 0\ntrace: 1\n";
  DemoRun run = runDemo(folder, script);
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.out, out);
  EXPECT_EQ(run.err, err);
}

// Paths that are no files fail at once as missing ones do: a FIFO without a
// writer would hold the open, a device or a directory would be read for ever.
TEST(MusicDemo, PathsThatAreNoFilesFailAtOnce) {
  TempFolder folder;
  ASSERT_EQ(mkfifo(folder.file("pipe.mod").c_str(), 0600), 0);
  ASSERT_EQ(mkdir(folder.file("folder.mp3").c_str(), 0700), 0);
  std::string script, out, err;
  for (const char* path : {"pipe.mod", "/dev/zero", "folder.mp3", "."}) {
    script += std::string("trace(tostring(loadMusicModule('") + path + "')))\n";
    script += std::string("trace(tostring(loadMusicStream('") + path + "')))\n";
    out += "File not found\nFile not found\n";
    err += std::string("vorami: loadMusicModule(\"") + path + "\") failed\ntrace: nil\n";
    err += std::string("vorami: loadMusicStream(\"") + path + "\") failed\ntrace: nil\n";
  }
  DemoRun run = runDemo(folder, script + "quit()\n", {}, 20);
  // Tells a load that blocks or reads on without end from one that merely prints the wrong text.
  EXPECT_FALSE(run.timedOut);
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.out, out);
  EXPECT_EQ(run.err, err);
}

// A Lua error in draw ends the process through exit while music plays; the
// shut-down still releases the music and closes the output.
TEST(MusicDemo, PanicWhileMusicPlaysStillShutsDown) {
  TempFolder folder;
  ASSERT_TRUE(writeFile(folder.file("song.mod"), testSongBytes()));
  ASSERT_TRUE(writeTone(folder.file("tone.wav"), Tone()));
  // The error waits until the stream's time passes 100 ms, so the mix is running by then, well
  // inside the one-second tone.
  DemoRun run = runDemo(folder,
                        "m = loadMusicModule('song.mod') playMusicModule(m)\n"
                        "s = loadMusicStream('tone.wav') playMusicStream(s)\n"
                        "function draw() if getMusicStreamTime(s) > 100 then error('boom') end end\n");
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "PANIC: unprotected error in call to Lua API (demo.lua:3: boom)\n");
}

}  // namespace
