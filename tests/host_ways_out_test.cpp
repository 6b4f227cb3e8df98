// Every way a run can end goes through the shut-down: the real binary runs
// with a probe preloaded that lists, after the last exit handler, the
// threads still alive. None of ours may be among them: not the audio
// output's, not the stream decoder's, not the signal forwarder's.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <thread>

#include "build_paths.h"
#include "music_fixtures.h"
#include "run_vorami.h"

// Last: Xlib's macros (None, Bool, Status) would clash with names above.
#include <X11/keysym.h>
#include "x_window.h"

namespace {

// Music plays, so the audio output and the stream decoder run; the file
// "drawing" appears once frames are drawn. Tests run side by side on one
// display, so each window's title is its demo folder.
constexpr const char* kPlayingSetup =
    "function setup()\n"
    "  size(96, 64) windowTitle(io.popen('pwd'):read('*l'))\n"
    "  playMusicModule(loadMusicModule('song.mod'))\n"
    "  playMusicStream(loadMusicStream('tone.wav'))\n"
    "  setupIsDone()\n"
    "end\n";
constexpr const char* kMarkDrawing = "if not marked then marked = true io.open('drawing', 'w'):close() end\n";

std::set<std::string> threadNames(pid_t process) {
  std::set<std::string> names;
  std::error_code ignored;
  for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(process) + "/task", ignored)) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    if (std::getline(comm, name)) names.insert(name);
  }
  return names;
}

bool isOurs(const std::string& thread) {
  return thread == "vorami-signals" || thread == "vorami-streamer" || thread.rfind("SDLAudio", 0) == 0;
}

// Sends an event to the demo's window as the window system would.
void sendToWindow(const std::string& title, void (*send)(Display*, Window)) {
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  Window window = findWindow(display, DefaultRootWindow(display), title);
  EXPECT_NE(window, 0u) << "no window titled '" << title << "'";
  if (window) send(display, window);
  XFlush(display);
  XCloseDisplay(display);
}

// What a window manager sends when the user closes the window.
void askToClose(Display* display, Window window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, window, False, NoEventMask, &event);
}

// What ends the run from outside: given the demo's process and folder.
using Action = std::function<void(pid_t, const std::string&)>;

struct WayOut {
  const char* name;
  std::string script;
  Action action;  // what ends the run from outside, once it draws
  int exitStatus;
  std::string out;
  std::string err;
  Environment environment;
  bool musicStarts;  // whether the output and decoder threads must have run
};

Action signal(int number) {
  return [number](pid_t demo, const std::string&) { kill(demo, number); };
}

Action windowEvent(void (*send)(Display*, Window)) {
  return [send](pid_t, const std::string& folder) { sendToWindow(folder, send); };
}

std::string drawing(const std::string& body) { return kPlayingSetup + ("function draw(t)\n" + body + "end\n"); }

const WayOut kWaysOut[] = {
    {"quit", drawing("if t > 300 then quit() end\n"), {}, 0, "", "", {}, true},
    {"Escape",
     drawing(kMarkDrawing),
     [](pid_t, const std::string& folder) { EXPECT_TRUE(pressKey(folder, XK_Escape)); },
     0,
     "",
     "",
     {},
     true},
    {"SIGINT", drawing(kMarkDrawing), signal(SIGINT), 0, "", "", {}, true},
    {"SIGTERM", drawing(kMarkDrawing), signal(SIGTERM), 0, "", "", {}, true},
    {"window closed", drawing(kMarkDrawing), windowEvent(askToClose), 0, "", "", {}, true},
    {"panic in draw",
     drawing("if t > 300 then error('bad draw') end\n"),
     {},
     1,
     "",
     "PANIC: unprotected error in call to Lua API (demo.lua:8: bad draw)\n",
     {},
     true},
    {"panic in setup",
     "function setup()\n"
     "  playMusicModule(loadMusicModule('song.mod'))\n"
     "  playMusicStream(loadMusicStream('tone.wav'))\n"
     "  local start = os.clock() while os.clock() - start < 0.3 do end\n"
     "  error('bad setup')\n"
     "end\n",
     {},
     1,
     "",
     "PANIC: unprotected error in call to Lua API (demo.lua:5: bad setup)\n",
     {},
     true},
    {"window failure",
     "playMusicModule(loadMusicModule('song.mod'))\n"
     "playMusicStream(loadMusicStream('tone.wav'))\n"
     "local start = os.clock() while os.clock() - start < 0.3 do end\n"
     "function setup() size(-3, 5) end\n",
     {},
     1,
     "",
     "Unable to set desired video mode: -3X5 Invalid width or height\n",
     {},
     true},
    {"missing demo.lua", "", {}, 255, "", "ERROR -- cannot open demo.lua: No such file or directory\n", {}, false},
    {"no output device",
     drawing(""),
     {},
     255,
     "Error initializing output device.\n",
     "vorami: no audio output; to run without a sound card, set SDL_AUDIODRIVER=dummy\n",
     {{"SDL_AUDIODRIVER", "nosuchdriver"}},
     false},
};

void PrintTo(const WayOut& way, std::ostream* out) { *out << way.name; }

class WaysOut : public ::testing::TestWithParam<WayOut> {};

TEST_P(WaysOut, ShutDownLeavesNoThreadOfOurs) {
  const WayOut& way = GetParam();
  TempFolder folder;
  ASSERT_TRUE(music_fixtures::writeFile(folder.file("song.mod"), music_fixtures::testSongBytes()));
  ASSERT_TRUE(music_fixtures::writeTone(folder.file("tone.wav"), music_fixtures::Tone()));
  if (!way.script.empty()) folder.write("demo.lua", way.script);
  const std::string report = folder.file("threads-at-exit");

  Environment environment = way.environment;
  const char* preloaded = std::getenv("LD_PRELOAD");
  environment.push_back({"LD_PRELOAD", std::string(preloaded ? preloaded : "") + ":" + kShutdownProbe});
  environment.push_back({"VORAMI_SHUTDOWN_REPORT", report});
  // A sanitized binary wants its runtime first; the probe comes before it.
  const char* asan = std::getenv("ASAN_OPTIONS");
  environment.push_back({"ASAN_OPTIONS", std::string(asan ? asan : "") + ":verify_asan_link_order=0"});

  std::set<std::string> seenWhileRunning;
  auto watch = [&](pid_t demo) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    bool acted = !way.action;
    while (std::chrono::steady_clock::now() < deadline && kill(demo, 0) == 0) {
      for (const std::string& name : threadNames(demo)) seenWhileRunning.insert(name);
      if (!acted && access(folder.file("drawing").c_str(), F_OK) == 0 && seenWhileRunning.count("vorami-streamer")) {
        way.action(demo, folder.path());
        acted = true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  };
  DemoRun run = runVorami(folder.path(), {}, environment, 30, watch);

  EXPECT_FALSE(run.timedOut);
  EXPECT_EQ(run.exitStatus, way.exitStatus);
  EXPECT_EQ(run.out, way.out);
  EXPECT_EQ(run.err, way.err);
  if (way.musicStarts) {
    EXPECT_TRUE(seenWhileRunning.count("vorami-streamer")) << "the stream decoder never ran";
    EXPECT_TRUE(seenWhileRunning.count("SDLAudioP1")) << "the audio output never ran";
  }

  std::ifstream threads(report);
  ASSERT_TRUE(threads) << "the probe wrote no report: the exit handlers did not all run";
  std::string thread, last;
  while (std::getline(threads, thread)) {
    EXPECT_FALSE(isOurs(thread)) << "still running after shut-down: " << thread;
    last = thread;
  }
  EXPECT_EQ(last, "end of report");
}

INSTANTIATE_TEST_SUITE_P(Every, WaysOut, ::testing::ValuesIn(kWaysOut),
                         [](const ::testing::TestParamInfo<WayOut>& test) {
                           std::string name;
                           for (const char* c = test.param.name; *c; ++c)
                             if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                           return name;
                         });

}  // namespace
