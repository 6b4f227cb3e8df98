// The demo that tools/soak runs: every sound kind and every frame's usual work at once.
#pragma once
// The demo that tools/soak runs: every sound kind and every frame's usual
// work at once. A tracker module and two streams (MPEG and Ogg Vorbis) play
// and are played again whenever they end; each frame reads the spectrum,
// draws two images, textured and plain shapes and lines. The script keeps
// count of what each sound has played, so a long run can be checked against
// the wall clock across the replays.
#include <SOIL/SOIL.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "music_fixtures.h"

namespace soak_demo {

// The sounds in the order soakPlayed() and soakReplays() report them.
const std::vector<std::string> kSounds = {"song.mod", "long.mp3", "short.ogg"};

inline const char* script() {
  return R"lua(-- Written by tools/soak. Loads at the top level, so there is no setup pause.
local W, H = 640, 480
size(W, H)
windowTitle("vorami soak")

local song = loadMusicModule("song.mod")
local streams = { loadMusicStream("long.mp3"), loadMusicStream("short.ogg") }
local pictures = { loadImage("rings.tga"), loadImage("glow.tga") }
assert(song and streams[1] and streams[2], "a sound did not load")
assert(pictures[1] ~= 0 and pictures[2] ~= 0, "an image did not load")

playMusicModule(song)
for _, stream in ipairs(streams) do playMusicStream(stream) end

-- Per sound (module, MPEG stream, Ogg stream): the milliseconds played
-- before the latest replay, and the number of replays.
local before, replays = { 0, 0, 0 }, { 0, 0, 0 }

-- What each sound has played since the start, in milliseconds.
function soakPlayed()
  return before[1] + getMusicModuleTime(song),
         before[2] + getMusicStreamTime(streams[1]),
         before[3] + getMusicStreamTime(streams[2])
end

function soakReplays() return replays[1], replays[2], replays[3] end

local function replay(i, playedMs)
  before[i] = before[i] + playedMs
  replays[i] = replays[i] + 1
end

local function replayWhatEnded()
  if isMusicModuleFinished(song) then
    -- The module plays on past its end until it is started again.
    replay(1, getMusicModuleTime(song))
    playMusicModule(song)
  end
  for i, stream in ipairs(streams) do
    if isMusicStreamFinished(stream) then
      replay(i + 1, getMusicStreamTime(stream))
      playMusicStream(stream)
    end
  end
end

local function bars(fft)
  local width = W / 64
  for b = 1, 64 do
    local level = 0
    for k = (b - 1) * 8 + 1, b * 8 do level = math.max(level, fft[k]) end
    local x = -W / 2 + (b - 1) * width
    beginShape(5)
    color(0.2, 0.5, 1, 0.8)
    vertex(x, -H / 2)
    vertex(x + width - 2, -H / 2)
    color(1, 0.3, 0.8, 0.9)
    vertex(x + width - 2, -H / 2 + 10 + 300 * level)
    vertex(x, -H / 2 + 10 + 300 * level)
    endShape()
  end
end

function draw(ms)
  replayWhatEnded()
  local fft = getSoundFFT()
  background(0.05, 0.05, 0.1, 1)
  ortho()
  blending(1)
  colorMode(1)
  bars(fft)

  local turn = ms * 0.001
  useTexture(pictures[1])
  beginShape(5)
  for corner = 0, 3 do
    local a = turn + corner * math.pi / 2
    vertex(120 * math.cos(a), 120 * math.sin(a), 0, corner % 2, math.floor(corner / 2))
  end
  endShape()
  noTexture()
  for i = 1, 8 do
    local a = turn * 0.5 + i * math.pi / 4
    image(pictures[2], 3 * math.cos(a), 3 * math.sin(a), 64, 64)
  end

  stroke(1, 1, 1, 0.6)
  strokeWeight(2)
  line(-W / 2, 0, 0, W / 2, 100 * math.sin(turn), 0)
  color(1, 0.8, 0.2, 0.7)
  triangle(0, 150, 0, -40, 100, 0, 40, 100, 0)
  noBlending()
  restoreProjection()
end
)lua";
}

// A square picture of `channels` channels (3 or 4), computed from x and y
// in 0..1 and written as TGA.
template <typename Shade>
bool writeImage(const std::string& path, int size, int channels, Shade shade) {
  std::vector<unsigned char> pixels(size_t(size) * size_t(size) * size_t(channels));
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      float value[4];
      shade(double(x) / size, double(y) / size, value);
      for (int c = 0; c < channels; ++c)
        pixels[(size_t(y) * size + x) * channels + c] = (unsigned char)std::lround(255 * value[c]);
    }
  return SOIL_save_image(path.c_str(), SOIL_SAVE_TYPE_TGA, size, size, channels, pixels.data()) != 0;
}

// Writes the demo, its sounds and its images into `folder`.
inline bool writeDemo(const std::string& folder) {
  bool ok = mod_writer::writeModFile(music_fixtures::testSong(), folder + "/song.mod");
  // The two streams end at different times, and often enough to be replayed
  // several times in a one-minute run.
  ok = ok && music_fixtures::writeMusic(folder + "/long.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 44100, 17.0);
  ok = ok && music_fixtures::writeMusic(folder + "/short.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 44100, 6.5);
  ok = ok && writeImage(folder + "/rings.tga", 128, 3, [](double x, double y, float* rgb) {
         double ring = 0.5 + 0.5 * std::cos(40 * std::hypot(x - 0.5, y - 0.5));
         rgb[0] = float(ring), rgb[1] = float(x), rgb[2] = float(y);
       });
  ok = ok && writeImage(folder + "/glow.tga", 64, 4, [](double x, double y, float* rgba) {
         double r = std::min(1.0, 2 * std::hypot(x - 0.5, y - 0.5));
         rgba[0] = rgba[1] = rgba[2] = 1.0f;
         rgba[3] = float((1 - r) * (1 - r));
       });
  std::FILE* file = std::fopen((folder + "/demo.lua").c_str(), "w");
  if (!file) return false;
  ok = std::fputs(script(), file) >= 0 && ok;
  return std::fclose(file) == 0 && ok;
}

}  // namespace soak_demo
