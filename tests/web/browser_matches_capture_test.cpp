// The web engine in headless Chromium against `vorami --capture` of the same demo: picture, sound, lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "build_paths.h"
#include "music_fixtures.h"
#include "run_vorami.h"
#include "web_page.h"

namespace fs = std::filesystem;

namespace {

using music_fixtures::Tone;

// Own demos, each for what the examples use little: a module's and a
// stream's positions with the set-up pause, the spectrum in the picture;
// shapes, lights, fog and a texture with an early quit(); an error that
// ends the run.
const char* const kPositionsDemo = R"LUA(
local m, s
function setup()
  size(160, 120)
  m = loadMusicModule('song.mod')
  s = loadMusicStream('tone.wav')
  playMusicModule(m) playMusicStream(s)
  setupIsDone()
end
function draw(ms)
  trace(ms .. ' ' .. getMusicModuleOrder(m) .. ' ' .. getMusicModulePattern(m) .. ' ' .. getMusicModuleRow(m) ..
        ' ' .. getMusicModuleTime(m) .. ' ' .. getMusicStreamTime(s) .. ' ' .. tostring(isMusicStreamFinished(s)))
  local fft = getSoundFFT()
  background(0.1, 0.1, 0.2, 1)
  for i = 1, 32 do
    local x = -1 + (i - 0.5) / 16
    local h = math.min(1.8, fft[i * 2])
    line(x, -0.9, 0, x, -0.9 + h, 0)
  end
end
)LUA";

// The case asks for 2 seconds at 24 fps, 48 frames, and quit() at 1300 ms is there to end the run
// before that limit. The script, not the frame count passed in, then decides how many pictures
// both sides must have.
const char* const kShapesDemo = R"LUA(
size(200, 150)
local texture = loadImage('red.png')
function draw(ms)
  background(0.05, 0.05, 0.1, 1)
  perspective(60, 200 / 150, 0.1, 100)
  camera(math.sin(ms / 700) * 4, 1.5, 4, 0, 0, 0, 0, 1, 0)
  depthTest()
  lightEnabled(1, true) lightPosition(1, 2, 3, 2, 1) lightDiffuse(1, 1, 0.9, 0.7, 1) lightAmbient(1, 0.2, 0.2, 0.3, 1)
  fogMode(1) fogStartEnd(3, 9) fogColor(0.05, 0.05, 0.1, 1)
  color(0.3, 0.7, 1, 1)
  beginShape(5)
  normal(0, 1, 0) vertex(-2, -0.5, -2) vertex(2, -0.5, -2) vertex(2, -0.5, 2) vertex(-2, -0.5, 2)
  normal(0, 0, 1) vertex(-0.5, -0.5, 0.5) vertex(0.5, -0.5, 0.5) vertex(0.5, 0.5, 0.5) vertex(-0.5, 0.5, 0.5)
  endShape()
  noLights() fogMode(0)
  useTexture(texture)
  beginShape(5)
  vertex(-0.5, 0.6, 0, 0, 0) vertex(0.5, 0.6, 0, 1, 0) vertex(0.5, 1.2, 0, 1, 1) vertex(-0.5, 1.2, 0, 0, 1)
  endShape()
  noTexture()
  ortho()
  strokeWeight(3) stroke(1, 1, 0) fill(0, 1, 0, 0.5) blending()
  triangle(10, 10, 0, 60, 10, 0, 35, 50, 0)
  trace('frame ' .. ms)
  if ms >= 1300 then quit() end
end
)LUA";

// The error comes in the 12th draw call, well before the 30 frames the case asks for. The trace
// stands before the error, so 'frame 12' belongs to the expected lines. The red background grows
// by 1/20 a frame, 0.55 in the 11th and 0.6 in the 12th, so comparing the last pictures also shows
// whether both sides stopped at the same frame.
const char* const kErrorDemo = R"LUA(
size(64, 48)
n = 0
function draw()
  n = n + 1
  background(n / 20, 0, 0, 1)
  trace('frame ' .. n)
  if n == 12 then error('stopped on purpose') end
end
)LUA";

// One run to compare. Exactly one of `example` and `script` is set in each row of kDemos, and
// writeDemo tests `example` to choose between them. fps times seconds is the upper limit of
// frames, which a demo may undercut by ending itself.
struct DemoCase {
  const char* name;
  const char* example;  // a folder of examples/, or null for `script` with the fixtures
  const char* script;
  int fps;
  int seconds;
  bool endsInError;
};

// GoogleTest finds this overload by the argument's type and prints the case by its name; without
// it a failure would show the struct as raw bytes.
void PrintTo(const DemoCase& c, std::ostream* os) { *os << c.name; }

// Fills the folder with either a copy of the example or the script and its media. The file names
// must stay those the scripts load: song.mod, tone.wav and red.png. The function returns void
// because the ASSERT_ macros leave it with a plain return.
void writeDemo(const DemoCase& c, const TempFolder& folder) {
  if (c.example) {
    fs::copy(std::string(kSourceDir) + "/examples/" + c.example, folder.path(), fs::copy_options::recursive);
    return;
  }
  folder.write("demo.lua", c.script);
  ASSERT_TRUE(music_fixtures::writeFile(folder.file("song.mod"), music_fixtures::testSongBytes()));
  Tone tone;
  tone.frames = 44100 * 4;
  tone.frequency = 440;
  ASSERT_TRUE(music_fixtures::writeTone(folder.file("tone.wav"), tone));
  ASSERT_TRUE(music_fixtures::writeFile(folder.file("red.png"), music_fixtures::tinyPng()));
}

// A newline at the very end adds no empty line: "a\nb\n" and "a\nb" both give two entries, and
// empty text gives none.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> result;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) result.push_back(line);
  return result;
}

// Reads signed 16-bit samples, low byte first, starting at byte `from`: 0x34 0x12 becomes 0x1234,
// and 0xff 0xff becomes -1. The min() keeps the unsigned subtraction from wrapping when the data
// is shorter than `from`, which then gives no samples. An odd last byte is dropped, so 49 bytes
// from 44 on give 2 samples.
std::vector<int16_t> samplesOf(const std::vector<uint8_t>& bytes, size_t from) {
  std::vector<int16_t> samples((bytes.size() - std::min(from, bytes.size())) / 2);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = int16_t(bytes[from + 2 * i] | bytes[from + 2 * i + 1] << 8);
  return samples;
}

class BrowserMatchesCapture : public testing::TestWithParam<DemoCase> {};

// The last picture within 98 % of pixels within 8 levels and a mean
// difference of at most 2; the sound the same in 99.9 % of samples and
// never more than 2 steps apart; the same lines in the same order.
TEST_P(BrowserMatchesCapture, PictureSoundAndLines) {
  const DemoCase& c = GetParam();
  TempFolder demo, work;
  writeDemo(c, demo);
  const int frames = c.fps * c.seconds;

  DemoRun capture = runVorami(work.path(),
                              {"--capture", work.file("capture"), "--fps", std::to_string(c.fps), "--seconds",
                               std::to_string(c.seconds), demo.path()},
                              {}, 600);
  ASSERT_FALSE(capture.timedOut);
  // The lines of standard output come first and those of standard error after them, whatever their
  // order in time. The page's trace has to match that order, which suits an error that ends the
  // run, as its line comes last anyway.
  std::vector<std::string> expectedTrace = lines(capture.out);
  for (const std::string& line : lines(capture.err))
    if (line.rfind("vorami: capture", 0) != 0) expectedTrace.push_back(line);  // not its summary

  DemoRun exported = runVorami(work.path(), {"--web", work.file("site"), demo.path()});
  ASSERT_EQ(exported.exitStatus, 0) << exported.err;
  PageServer server(work.file("site"));
  ASSERT_NE(server.port(), 0);
  // The page gets the same frame rate and frame limit as the capture, so both step through the
  // same frames. With `report` it leaves its results as JSON in the element vorami-report, which
  // is read from the dumped DOM below.
  const std::string query = "?fps=" + std::to_string(c.fps) + "&frames=" + std::to_string(frames) + "&report";
  DumpedPage page = dumpPage(server.url("index.html" + query));
  ASSERT_FALSE(page.timedOut);
  bool found = false;
  const Json report = parseJson(elementText(page.dom, "vorami-report", &found));
  ASSERT_TRUE(found) << page.dom;
  std::vector<std::string> trace;
  for (const Json& line : report["trace"].items) trace.push_back(line.text);
  EXPECT_EQ(trace, expectedTrace);

  // A run that an error ends keeps what it made, and its status.
  EXPECT_EQ(capture.exitStatus, c.endsInError ? 1 : 0) << capture.err;
  // Null is expected even for ErrorInDraw: a script's error has to show as status 1, as in the
  // capture, and not in this field.
  ASSERT_EQ(report["error"].kind, Json::Null) << report["error"].text << "\n" << page.log;
  EXPECT_EQ(report["status"].number, c.endsInError ? 1 : 0);
  // Frame 0 is capture/frame-000000.png; the numbers have at least six digits.
  auto frameFile = [&](int k) {
    char name[40];
    std::snprintf(name, sizeof name, "capture/frame-%06d.png", k);
    return work.file(name);
  };
  // Counts upwards from frame 0 to the first missing file, so `captured` is the number of pictures
  // and captured - 1 the index of the last. With no pictures at all the index is -1, which names
  // no captured frame, and readPng's assertion stops the test.
  int captured = 0;
  while (fs::exists(frameFile(captured))) ++captured;
  EXPECT_EQ(report["frames"].number, captured);
  Picture native, browser;
  ASSERT_TRUE(readPng(frameFile(captured - 1), native));
  const std::string prefix = "data:image/png;base64,";
  // rfind from position 0 can match at the start alone, so 0 means the text begins with the
  // prefix. This must hold before substr cuts the prefix off.
  ASSERT_EQ(report["picture"].text.rfind(prefix, 0), 0u);
  ASSERT_TRUE(decodePng(decodeBase64(report["picture"].text.substr(prefix.size())), browser));
  // Equal sizes are asserted, not just expected, because the loop below uses one index for both
  // pictures.
  ASSERT_EQ(browser.width, native.width);
  ASSERT_EQ(browser.height, native.height);
  size_t close = 0;
  double difference = 0;
  const size_t pixels = size_t(native.width) * size_t(native.height);
  // Pixels take four bytes each, and the fourth is left out of the comparison. A pixel is close
  // when its worst channel is at most 8 off: differences of 9, 0, 0 make it not close and add 9 to
  // the sum, while 8, 8, 8 leave it close and add 24.
  for (size_t p = 0; p < pixels; ++p) {
    int largest = 0;
    for (size_t channel = 0; channel < 3; ++channel) {
      int d = std::abs(int(native.rgba[4 * p + channel]) - int(browser.rgba[4 * p + channel]));
      largest = std::max(largest, d);
      difference += d;
    }
    if (largest <= 8) ++close;
  }
  // The mean is taken per channel, hence three times the pixels. For a 64 by 48 picture, 3072
  // pixels, at least 3011 must be close and the summed differences may reach 18432.
  const double closeShare = double(close) / double(pixels), meanDifference = difference / double(3 * pixels);
  EXPECT_GE(closeShare, 0.98);
  EXPECT_LE(meanDifference, 2.0);

  // The capture's WAV file starts with a 44-byte header, which is skipped; the page reports bare
  // samples, so its data is read from byte 0.
  const std::vector<int16_t> expectedSound = samplesOf(music_fixtures::readFile(work.file("capture/audio.wav")), 44);
  const std::vector<int16_t> sound = samplesOf(decodeBase64(report["sound"].text), 0);
  ASSERT_EQ(sound.size(), expectedSound.size());
  size_t equal = 0;
  int farthest = 0;
  for (size_t i = 0; i < sound.size(); ++i) {
    equal += sound[i] == expectedSound[i];
    farthest = std::max(farthest, std::abs(int(sound[i]) - int(expectedSound[i])));
  }
  // Two silent runs without samples count as fully equal, which also avoids dividing zero by zero.
  const double equalShare = sound.empty() ? 1 : double(equal) / double(sound.size());
  EXPECT_GE(equalShare, 0.999);
  EXPECT_LE(farthest, 2);
  // Printed on success as well, so that a drift towards the limits can be seen before a check
  // fails.
  std::printf(
      "%s at %d fps, %d frames: %.2f %% of pixels within 8 levels, mean difference %.3f; sound %.4f %% equal, "
      "at most %d steps apart; %zu lines\n",
      c.name, c.fps, captured, 100 * closeShare, meanDifference, 100 * equalShare, farthest, trace.size());
}

// The names become part of the test names, so they must be unique and made of letters and digits.
const DemoCase kDemos[] = {
    {"Hello", "hello", nullptr, 30, 2, false},
    {"Showcase", "showcase", nullptr, 30, 6, false},
    {"Stream", "stream", nullptr, 30, 5, false},
    {"Positions", nullptr, kPositionsDemo, 60, 5, false},
    {"ShapesLightsFogTexture", nullptr, kShapesDemo, 24, 2, false},
    {"ErrorInDraw", nullptr, kErrorDemo, 30, 1, true},
};

INSTANTIATE_TEST_SUITE_P(Demos, BrowserMatchesCapture, testing::ValuesIn(kDemos),
                         [](const testing::TestParamInfo<DemoCase>& test) { return std::string(test.param.name); });

// A plain run on the page: the canvas at the script's size, every line on
// the console, an error on the page too, and the end said in a line.
TEST(WebEngine, PlainRunEndsInAClearFinalState) {
  // `line` is looked for on the console, `status` and `error` are the exact texts of the page's
  // elements; an empty `error` means that element must stay empty.
  struct Ending {
    const char* script;
    const char* line;
    const char* status;
    const char* error;
  };
  const Ending endings[] = {
      {"size(320, 200) function draw() background(0, 0.5, 0, 1) trace('drawn') quit() end", "trace: drawn",
       "The demo has ended.", ""},
      {"size(320, 200) function draw() error('bad draw') end",
       "PANIC: unprotected error in call to Lua API (demo.lua:1: bad draw)", "The demo has ended (status 1).",
       "PANIC: unprotected error in call to Lua API (demo.lua:1: bad draw)"},
  };
  for (const Ending& ending : endings) {
    SCOPED_TRACE(ending.script);
    TempFolder demo, work;
    demo.write("demo.lua", ending.script);
    DemoRun exported = runVorami(work.path(), {"--web", work.file("site"), demo.path()});
    ASSERT_EQ(exported.exitStatus, 0) << exported.err;
    PageServer server(work.file("site"));
    // No frame limit or report is asked for here, so the script itself has to end the run. The
    // flag lets Chromium start sound without a click, which a headless page never gets.
    DumpedPage page = dumpPage(server.url("index.html"), {"--autoplay-policy=no-user-gesture-required"});
    // The match is on the serialized tag, so the order of the attributes counts too. The width and
    // height must be the 320 and 200 passed to size().
    EXPECT_NE(
        page.dom.find("<canvas id=\"canvas\" oncontextmenu=\"event.preventDefault()\" width=\"320\" height=\"200\""),
        std::string::npos)
        << page.dom;
    // The quotes around the line make it match a whole console message and not a part of a longer
    // one.
    EXPECT_NE(page.log.find(std::string("\"") + ending.line + "\""), std::string::npos) << page.log;
    EXPECT_EQ(elementText(page.dom, "status"), ending.status);
    EXPECT_EQ(elementText(page.dom, "error"), ending.error);
  }
}

// The engine's own files stay small enough to put on any page.
TEST(WebEngine, FilesAreAtMostFiveMegabytes) {
  uintmax_t bytes = 0;
  for (const char* name : {"index.html", "vorami.js", "vorami.wasm"}) {
    const std::string path = std::string(kWebEngineDir) + "/" + name;
    ASSERT_TRUE(fs::is_regular_file(path)) << path << " is missing: ./dev.sh web builds it";
    bytes += fs::file_size(path);
  }
  std::printf("the web engine's files: %ju bytes\n", bytes);
  // Megabytes are decimal here: the limit is 5,000,000 bytes for the three files together.
  EXPECT_LE(bytes, 5u * 1000 * 1000);
}

}  // namespace
