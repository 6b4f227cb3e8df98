// Start-up shell for Linux and other POSIX desktops: enters the demo folder, forwards quit signals.
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "ground/arguments.h"
#include "render/renderer.h"
#include "run/capture/capture_run.h"
#include "run/capture/capture_session.h"
#include "run/capture/capture_settings.h"
#include "run/live/live_run.h"
#include "run/run.h"

namespace {

sigset_t quitSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  return signals;
}

pthread_t forwarder;
bool forwarder_started = false;
std::atomic<bool> forwarder_stopping{false};
// What a quit signal does: a quit request, or in a capture the end of it
// after the frame in progress.
void (*on_quit_signal)() = vorami_postQuitRequest;

// Waits for the quit signals and posts one quit request for each, so the
// frame loop ends the run through the normal shut-down.
void* forwardQuitSignals(void*) {
  pthread_setname_np(pthread_self(), "vorami-signals");
  sigset_t signals = quitSignals();
  for (;;) {
    int received = 0;
    if (sigwait(&signals, &received) != 0) continue;
    if (forwarder_stopping.load()) return nullptr;
    on_quit_signal();
  }
}

// The signals are blocked before any other thread starts, so every thread
// (the sound kit's too) inherits the mask and only the forwarder takes them.
void startSignalForwarder() {
  sigset_t signals = quitSignals();
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  forwarder_started = pthread_create(&forwarder, nullptr, forwardQuitSignals, nullptr) == 0;
}

// Runs at exit after the engine's shut-down: the forwarder takes one last
// signal, sees that it is to stop, and is joined, so no thread of ours
// outlives the run. A quit signal arriving now stays blocked and pending.
void stopSignalForwarder() {
  if (!forwarder_started) return;
  forwarder_stopping = true;
  // NOLINTNEXTLINE(bugprone-bad-signal-to-kill-thread): blocked, the forwarder takes it in sigwait
  pthread_kill(forwarder, SIGTERM);
  pthread_join(forwarder, nullptr);
}

bool enterDirectory(const char* directory) {
  if (chdir(directory) == 0) return true;
  std::fprintf(stderr, "vorami: cannot enter directory %s: %s\n", directory,
               std::generic_category().message(errno).c_str());
  std::fflush(stderr);
  return false;
}

bool isSet(const char* variable) {
  const char* value = std::getenv(variable);
  return value && *value;
}

// A capture shows nothing, so it needs no display: without one it draws
// through the display library's offscreen driver (OpenGL through EGL, with
// no window system), unless the user chose a driver. Left to itself, the
// display library would try Wayland and the console's DRM device first.
void drawOffscreenWithoutDisplay() {
  if (isSet("DISPLAY") || isSet("WAYLAND_DISPLAY") || isSet("SDL_VIDEODRIVER")) return;
  setenv("SDL_VIDEODRIVER", "offscreen", 1);  // NOLINT(concurrency-mt-unsafe): before any thread starts
}

int capture(int argc, char* argv[]) {
  drawOffscreenWithoutDisplay();
  CaptureSettings settings;
  std::string mistake;
  if (!vorami_readCaptureCommand(argc, argv, settings, mistake)) {
    std::fprintf(stderr, "vorami: %s\n", mistake.c_str());
    std::fflush(stderr);
    return 2;
  }
  std::string shownOut = settings.out;
  // OUT is named from where vorami was started, before the demo's folder.
  std::error_code ignored;
  settings.out = std::filesystem::absolute(settings.out, ignored).string();
  if (!settings.directory.empty() && !enterDirectory(settings.directory.c_str())) return -1;
  on_quit_signal = vorami_interruptCapture;
  startSignalForwarder();
  std::atexit(stopSignalForwarder);
  return vorami_captureMain(settings, shownOut.c_str());
}

bool isOption(const char* argument) { return argument[0] == '-' && argument[1] != '\0'; }

int commandMistake(const std::string& line) {
  std::fprintf(stderr, "vorami: %s\n", line.c_str());
  std::fflush(stderr);
  return 2;
}

// Every option, in the order --help lists them.
struct OptionRow {
  const char* name;
  const char* value;  // the value's name in the help, or null for a switch
  bool ofCapture;     // only a capture takes it
  const char* help;
};

const OptionRow kOptions[] = {
    {"--capture", "OUT", true,
     "render offline into OUT: a video (.mp4 .mkv .webm .mov .avi, or .gif\n"
     "                 without sound) or else a folder of PNG frames and audio.wav"},
    {"--fps", "N", true, "frames per second of a capture, 1 to 240 (default 60)"},
    {"--seconds", "S", true, "length of a capture in seconds of demo time"},
    {"--live", nullptr, false, "reload the demo whenever a file it uses is saved"},
    {"--renderer", "NAME", false, "draw with the renderer NAME: fixed (the default) or shaders"},
    {"--warn", nullptr, false,
     "name the script lines whose arguments read as zeros\n"
     "                 or are ignored (always on in --live)"},
    {"--help", nullptr, false, "print this help and exit"},
    {"--version", nullptr, false, "print the version and exit"},
};

const OptionRow* findOption(const std::string& word) {
  std::string name = word.substr(0, word.find('='));
  for (const OptionRow& row : kOptions)
    if (name == row.name && (row.value || name == word)) return &row;
  return nullptr;
}

void printUsage() {
  std::printf(
      "usage: vorami [DIR]\n"
      "       vorami --warn [DIR]\n"
      "       vorami --live [DIR]\n"
      "       vorami --capture OUT [--fps N] [--seconds S] [DIR]\n"
      "       each of them also with --renderer NAME\n"
      "Runs DIR/demo.lua (DIR defaults to the current folder).\n");
  for (const OptionRow& row : kOptions) {
    std::string shown = std::string(row.name) + (row.value ? std::string(" ") + row.value : "");
    std::printf("  %-14s %s\n", shown.c_str(), row.help);
  }
}

// Reads `vorami [--live] [--warn] [DIR]`: at most one folder, and no option of a
// capture. The folder is left in `directory`, empty when none is named.
bool readRunCommand(int argc, char* argv[], bool& live, std::string& directory, std::string& mistake) {
  for (int i = 1; i < argc; ++i) {
    std::string word = argv[i];
    if (isOption(argv[i])) {
      const OptionRow* option = findOption(word);
      if (option && option->ofCapture) {
        mistake = std::string(option->name) + " belongs to --capture";
        return false;
      }
      if (!option) {
        mistake = "unknown option " + word;
        return false;
      }
      if (word == "--live") live = true;
      if (word == "--warn") vorami_argumentWarnings = true;
    } else if (!directory.empty()) {
      mistake = "more than one demo folder: ";
      mistake.append(directory).append(" and ").append(word);
      return false;
    } else {
      directory = word;
    }
  }
  return true;
}

int run(int argc, char* argv[]) {
  bool live = false;
  std::string directory, mistake;
  if (!readRunCommand(argc, argv, live, directory, mistake)) return commandMistake(mistake);
  if (!directory.empty() && !enterDirectory(directory.c_str())) return -1;
  startSignalForwarder();
  // Registered before the engine's own exit handler, so it runs after it.
  std::atexit(stopSignalForwarder);
  if (live) return vorami_liveMain(directory.empty() ? "." : directory.c_str());
  return SDL_main(argc, argv);
}

// Takes `--renderer NAME` (or --renderer=NAME) out of the command line, which
// every kind of run accepts, and chooses that renderer.
bool takeRendererChoice(int& argc, char* argv[], std::string& mistake) {
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    std::string word = argv[i], name;
    if (word == "--renderer") {
      if (i + 1 >= argc) {
        mistake = std::string("--renderer needs a name; the renderers are ") + vorami_rendererNames();
        return false;
      }
      name = argv[++i];
    } else if (word.compare(0, 11, "--renderer=") == 0) {
      name = word.substr(11);
    } else {
      argv[kept++] = argv[i];
      continue;
    }
    RendererKind kind = RendererKind::Fixed;
    if (!vorami_rendererKindNamed(name, kind)) {
      mistake = "unknown renderer " + name + "; the renderers are " + vorami_rendererNames();
      return false;
    }
    vorami_chooseRenderer(kind);
  }
  argc = kept;
  argv[argc] = nullptr;
  return true;
}

}  // namespace

int main(int argc, char* argv[]) {
  // --help and --version answer whatever else the command line holds.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0) {
      printUsage();
      return 0;
    }
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("vorami %s\n", VORAMI_VERSION);
      return 0;
    }
  }
  std::string mistake;
  if (!takeRendererChoice(argc, argv, mistake)) return commandMistake(mistake);
  bool live = false;
  for (int i = 1; i < argc; ++i) live |= std::strcmp(argv[i], "--live") == 0;
  if (vorami_isCaptureCommand(argc, argv)) {
    if (live) return commandMistake("--live and --capture do not go together");
    std::exit(capture(argc, argv));  // NOLINT(concurrency-mt-unsafe): only the main thread ends the run
  }
  std::exit(run(argc, argv));  // NOLINT(concurrency-mt-unsafe): only the main thread ends the run
}
