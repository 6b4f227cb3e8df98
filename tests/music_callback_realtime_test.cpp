// The audio callback never waits: with a module, two streams and the
// spectrum playing, a preloaded probe counts what the callback calls after
// warm-up. It must allocate and free nothing, lock no mutex and touch no
// file.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>

#include "build_paths.h"
#include "music_fixtures.h"
#include "run_vorami.h"

namespace {

using namespace music_fixtures;

TEST(CallbackRealtime, CallsNothingThatMayWait) {
#if defined(VORAMI_SANITIZED_BUILD)
  GTEST_SKIP() << "the probe replaces the allocator, which the sanitizers own";
#endif
  TempFolder folder;
  // The test song wraps to its restart order every few seconds, so the
  // counted part of the run crosses the module's end more than once.
  ASSERT_TRUE(writeFile(folder.file("song.mod"), testSongBytes()));
  Tone wave;
  wave.frames = 44100 / 2;
  ASSERT_TRUE(writeTone(folder.file("short.wav"), wave));
  Tone vorbis;
  vorbis.format = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
  vorbis.frequency = 440;
  vorbis.frames = 44100 * 3;
  ASSERT_TRUE(writeTone(folder.file("long.ogg"), vorbis));
  // The short stream is played again whenever it ends, so the replays fall
  // into the counted part of the run too.
  const std::string script =
      "size(64, 64)\n"
      "song = loadMusicModule('song.mod')\n"
      "short, long = loadMusicStream('short.wav'), loadMusicStream('long.ogg')\n"
      "playMusicModule(song) playMusicStream(short) playMusicStream(long)\n"
      "function draw(t)\n"
      "  local bands = getSoundFFT()\n"
      "  if isMusicStreamFinished(short) then playMusicStream(short) end\n"
      "  if isMusicStreamFinished(long) then playMusicStream(long) end\n"
      "  if t > 6000 then quit() end\n"
      "end\n";
  const std::string report = folder.file("callback-report");
  const DemoRun run = runDemo(
      folder, script,
      {{"LD_PRELOAD", kCallbackProbe}, {"VORAMI_CALLBACK_REPORT", report}, {"VORAMI_CALLBACK_WARMUP_MS", "2000"}}, 60);
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  std::map<std::string, long> counts;
  std::ifstream in(report);
  std::string name;
  long count = 0;
  while (in >> name >> count) counts[name] = count;
  ASSERT_EQ(counts.size(), 9u) << "the probe wrote no full report";
  EXPECT_GT(counts["callbacks"], 100) << "too few callbacks were counted";
  for (const auto& [call, calls] : counts)
    if (call != "callbacks") {
      EXPECT_EQ(calls, 0) << call << " in the audio callback";
    }
}

}  // namespace
