// The writers of a capture: the kind OUT names, the one line that says why
// a writer cannot write and the exit status, and what a video without frames
// leaves.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "run/capture/capture_settings.h"
#include "run_vorami.h"

namespace {

// The ending of OUT's last part names the kind, in any case; any other name
// is a folder of frames.
TEST(CaptureKind, NamedByTheEndingOfTheLastPart) {
  const struct {
    const char* out;
    CaptureKind kind;
  } cases[] = {
      {"demo.mp4", CaptureKind::Mp4},  {"DEMO.MKV", CaptureKind::Mkv},     {"a/demo.webm", CaptureKind::Webm},
      {"demo.Mov", CaptureKind::Mov},  {"demo.avi", CaptureKind::Avi},     {"demo.gif", CaptureKind::Gif},
      {"frames", CaptureKind::Frames}, {"clip.mp4/", CaptureKind::Frames}, {"clip.mp4/frames", CaptureKind::Frames},
      {".gif", CaptureKind::Frames},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.out);
    std::string capture = "--capture", out = c.out;
    char* argv[] = {&capture[0], &capture[0], &out[0], nullptr};
    CaptureSettings settings;
    std::string mistake;
    ASSERT_TRUE(vorami_readCaptureCommand(3, argv, settings, mistake)) << mistake;
    EXPECT_EQ(settings.kind, c.kind);
  }
}

// An `ffmpeg` on the PATH that runs `body` as a shell script instead of
// encoding, so that its failures come when the test says.
Environment fakeFfmpeg(const TempFolder& folder, const std::string& body) {
  std::filesystem::create_directory(folder.file("bin"));
  folder.write("bin/ffmpeg", "#!/bin/sh\n" + body);
  chmod(folder.file("bin/ffmpeg").c_str(), 0755);
  return {{"PATH", folder.file("bin") + ":/usr/bin:/bin"}};
}

struct OutputCase {
  const char* name;
  const char* out;
  const char* inTheWay;  // a folder made inside the test's folder, holding a file so that it stays
  int status;
  const char* err;  // after "vorami: "; {abs} stands for the test's folder
};

void PrintTo(const OutputCase& c, std::ostream* os) { *os << c.name; }

class CaptureOutputFailure : public testing::TestWithParam<OutputCase> {};

// Before any frame an output that cannot be made is a mistake (status 2);
// a frame that cannot be written ends the capture with status 1. Either
// way the line names the file.
TEST_P(CaptureOutputFailure, OneLineNamesTheFile) {
  const OutputCase& c = GetParam();
  TempFolder folder;
  folder.write("demo.lua", "size(8, 8) function draw(ms) background(ms / 1000, 0, 0, 1) end\n");
  Environment path = fakeFfmpeg(folder, "cat <&3 >/dev/null & cat <&4 >/dev/null\nwait\n");
  if (*c.inTheWay) {
    std::filesystem::create_directories(folder.file(c.inTheWay));
    folder.write(std::string(c.inTheWay) + "/keep", "x");
  }
  DemoRun run = runVorami(folder.path(), {"--capture", c.out, "--fps", "10", "--seconds", "0.5"}, path);
  EXPECT_EQ(run.exitStatus, c.status);
  std::string err = std::string("vorami: ") + c.err + "\n";
  for (size_t at; (at = err.find("{abs}")) != std::string::npos;) err.replace(at, 5, folder.path());
  EXPECT_EQ(run.err, err);
  EXPECT_EQ(run.out, "");
}

const OutputCase kOutputCases[] = {
    {"VideoInMissingFolder", "missing/out.mp4", "", 2, "cannot write missing/out.mp4: No such file or directory"},
    {"SoundFileIsAFolder", "out", "out/audio.wav", 2, "cannot write {abs}/out/audio.wav: Is a directory"},
    {"FrameIsAFolder", "out", "out/frame-000003.png", 1, "cannot write {abs}/out/frame-000003.png: Is a directory"},
};

INSTANTIATE_TEST_SUITE_P(Outputs, CaptureOutputFailure, testing::ValuesIn(kOutputCases),
                         [](const testing::TestParamInfo<OutputCase>& test) { return std::string(test.param.name); });

// An ffmpeg that fails ends the capture with status 1 and the line of what
// failed, and no summary.
TEST(CaptureFfmpegFailure, StatusOneAndTheLineOfWhatFailed) {
  const struct {
    const char* out;
    const char* ffmpeg;
    const char* err;  // {abs} stands for the test's folder
  } cases[] = {
      // It takes every frame and all the sound, then fails.
      {"out.mp4", "cat <&3 >/dev/null & cat <&4 >/dev/null\nwait\nexit 1\n",
       "vorami: ffmpeg could not make {abs}/out.mp4\n"},
      // It takes nothing: the frames, each larger than a pipe holds, cannot
      // go; a GIF gets no sound that could fail first.
      {"out.gif", "exit 0\n",
       "vorami: a GIF has no sound, and its 256 colours are chosen for this video\n"
       "vorami: ffmpeg stopped taking the frames of out.gif\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.out);
    TempFolder folder;
    folder.write("demo.lua", "size(160, 120) function draw(ms) background(ms / 1000, 0, 0, 1) end\n");
    DemoRun run =
        runVorami(folder.path(), {"--capture", c.out, "--fps", "10", "--seconds", "1"}, fakeFfmpeg(folder, c.ffmpeg));
    EXPECT_EQ(run.exitStatus, 1);
    std::string err = c.err;
    for (size_t at; (at = err.find("{abs}")) != std::string::npos;) err.replace(at, 5, folder.path());
    EXPECT_EQ(run.err, err);
  }
}

// A video capture that ends before its first frame leaves no file behind,
// not even the empty one made as it started.
TEST(CaptureVideo, NoFrameLeavesNoFile) {
  TempFolder folder;
  folder.write("demo.lua", "size(8, 8)\nerror('main')\n");
  DemoRun run = runVorami(folder.path(), {"--capture", "out.mp4", "--fps", "10"},
                          fakeFfmpeg(folder, "cat <&3 >/dev/null & cat <&4 >/dev/null\nwait\n"));
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.err,
            "ERROR -- demo.lua:2: main\nvorami: capture ended by an error after 0 frames (0.000 s at 10 fps) in "
            "out.mp4\n");
  EXPECT_FALSE(std::filesystem::exists(folder.file("out.mp4")));
}

}  // namespace
