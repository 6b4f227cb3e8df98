// The media committed with the examples are what the generators in tools/
// make today, so a change to a generator cannot leave stale media behind.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "build_paths.h"
#include "run_vorami.h"

namespace {

std::string readWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in.good()) << path;
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::string exampleFile(const std::string& example, const std::string& name) {
  return std::string(kSourceDir) + "/examples/" + example + "/" + name;
}

void generate(const std::string& tool, const TempFolder& into) {
  std::string command = std::string(kToolsDir) + "/" + tool + " " + into.path();
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

struct Decoded {
  SF_INFO info{};
  std::vector<float> samples;
};

Decoded decode(const std::string& path) {
  Decoded sound;
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &sound.info);
  EXPECT_NE(file, nullptr) << path;
  if (!file) return sound;
  sound.samples.resize(size_t(sound.info.frames) * size_t(sound.info.channels));
  sf_readf_float(file, sound.samples.data(), sound.info.frames);
  sf_close(file);
  return sound;
}

TEST(ExampleMedia, ShowcaseTuneAndTexturesAreTheGeneratorsOutput) {
  TempFolder fresh;
  generate("make_showcase_media", fresh);
  for (const char* name : {"tune.mod", "floor.tga", "panel.tga", "glow.tga", "logo.tga"})
    EXPECT_TRUE(readWhole(fresh.file(name)) == readWhole(exampleFile("showcase", name))) << name << " is stale";
}

// Ogg streams carry a random serial number, so the sound is compared decoded.
TEST(ExampleMedia, StreamSoundIsTheGeneratorsOutput) {
  TempFolder fresh;
  generate("make_stream_media", fresh);
  Decoded made = decode(fresh.file("pulse.ogg"));
  Decoded committed = decode(exampleFile("stream", "pulse.ogg"));
  EXPECT_EQ(committed.info.samplerate, 44100);
  EXPECT_EQ(committed.info.frames, 16 * 44100);  // the 16 seconds the demo is timed by
  EXPECT_EQ(made.info.channels, committed.info.channels);
  EXPECT_TRUE(made.samples == committed.samples) << "pulse.ogg is stale";
}

}  // namespace
