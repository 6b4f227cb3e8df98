// A live run: demo.lua reloaded on every save with the music kept in place, errors waited out, the transport on keys.
#include "run/live/live_run.h"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ground/arguments.h"
#include "ground/loaded_files.h"
#include "ground/window_handle.h"
#include "music/playback.h"
#include "run/live/file_watcher.h"
#include "run/live/live_window.h"
#include "run/live/transport.h"
#include "run/run.h"
#include "run_control/run_clock.h"
#include "run_control/run_control.h"
#include "script/script_host.h"
#include "view/projection.h"
#include "window/window_setup.h"

namespace {

constexpr const char* kScript = "demo.lua";
// How long a frame waits for a save while nothing draws.
constexpr int kIdleFrameMs = 15;
constexpr int kTitleEveryMs = 100;

FileWatcher watcher(std::chrono::milliseconds(100));
std::string shown_folder;

// The script runs; false once it failed, until the next save.
bool running = false;
bool said_waiting = false;
// The music of the script that ran, set aside and paused while a new one
// starts: listed again where it stood if the new script fails before its
// first draw is done, freed once that draw is.
MusicSetAside kept_music;
bool keeping_music = false;
// The sounds that played when the kept music was set aside, and the clock
// then; those of them still to be put back at their places once the new
// script plays them.
std::vector<MusicPlace> left_playing;
std::vector<MusicPlace> to_put_back;
uint32_t left_at = 0;
// The clock stands still from leaving one script until the next draws.
bool held_for_reload = false;
bool first_draw_done = false;
std::string shown_title;
uint32_t title_shown_at = 0;

// For tests: a pause after each step of a reload that reads or moves the
// music, as a slow or busy machine makes (VORAMI_LIVE_RELOAD_STEP_MS).
void reloadStepTaken() {
  static const int pause_ms = [] {
    const char* set = std::getenv("VORAMI_LIVE_RELOAD_STEP_MS");
    return set ? std::atoi(set) : 0;
  }();
  if (pause_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms));
}

void watchLoadedFile(const char* path) { watcher.watchFile(path); }

// Stops the clock and the music together for a reload, unless the
// transport holds them already.
void holdForReload() {
  if (held_for_reload || vorami_transportHeld()) {
    vorami_pauseMusicTogether(true);
    return;
  }
  vorami_liveHoldClockAndMusic(true);
  held_for_reload = true;
}

// Starts them again together, from where they stood.
void releaseReloadHold() {
  if (!held_for_reload) return;
  held_for_reload = false;
  if (!vorami_liveIsPaused()) vorami_liveHoldClockAndMusic(false);
}

// Puts each sound the new script plays back where the same file played
// before, once; the rest start where the script starts them. While the clock
// stands still for the reload, so do they, until it goes on.
void putMusicBack() {
  const std::vector<MusicPlace> places = vorami_musicPlaces();
  if (vorami_transportHeld() && !places.empty()) vorami_pauseMusicTogether(true);
  for (const MusicPlace& now : places) {
    if (!now.playing) continue;
    for (auto left = to_put_back.begin(); left != to_put_back.end(); ++left) {
      if (left->kind != now.kind || left->file != now.file) continue;
      vorami_moveMusic(now.kind, now.handle, left->ms + int(vorami_transportNow() - left_at));
      to_put_back.erase(left);
      reloadStepTaken();
      break;
    }
  }
}

// Leaves the script that ran and sets its music aside,
// standing still as the clock does until the new script draws.
void leaveScript() {
  if (keeping_music) {
    // The script left had not drawn yet: its music goes, the kept stays.
    vorami_resetMusicState();
  } else {
    // Where the music stopped, read once no block can move it on.
    holdForReload();
    left_playing.clear();
    for (const MusicPlace& place : vorami_musicPlaces())
      if (place.playing) left_playing.push_back(place);
    reloadStepTaken();
    kept_music = vorami_setMusicAside();
    keeping_music = true;
    left_at = vorami_transportNow();
  }
  to_put_back = left_playing;
}

// The new script failed before its first draw was done: its music goes and
// the kept music plays on from where it stood, moved as the clock was, when
// the clock goes on.
void listKeptMusicAgain() {
  if (!keeping_music) return;
  holdForReload();
  vorami_listMusicAgain(std::move(kept_music));
  keeping_music = false;
  const int moved = int(vorami_transportNow() - left_at);
  if (moved != 0)
    for (const MusicPlace& place : vorami_musicPlaces())
      if (place.playing) {
        vorami_moveMusic(place.kind, place.handle, place.ms + moved);
        reloadStepTaken();
      }
}

void freeKeptMusic() {
  if (!keeping_music) return;
  vorami_freeMusicSetAside(kept_music);
  keeping_music = false;
}

void fail() {
  running = false;
  listKeptMusicAgain();
  releaseReloadHold();
}

void reportFailure(lua_State* state, int result) {
  vorami_liveSetErrorText(vorami_reportErrors(state, result));
  fail();
}

// Calls the function under its `arguments` on the stack, catching an error.
bool callProtected(int arguments) {
  const int result = lua_pcall(vorami_scriptHost.lua, arguments, 0, 0);
  if (result == 0) return true;
  reportFailure(vorami_scriptHost.lua, result);
  return false;
}

// Leaves the script that ran, with what it loaded, and starts `fresh`, whose
// main chunk is loaded and on its stack.
void startScript(lua_State* fresh) {
  leaveScript();
  first_draw_done = false;
  watcher.forgetFiles();
  watcher.watchFile(kScript);
  lua_close(vorami_scriptHost.lua);
  vorami_scriptHost.lua = fresh;
  vorami_registerFunctions(vorami_scriptHost.lua);
  vorami_liveResetDrawingState();
  vorami_resetRunState();
  running = true;
  if (callProtected(0)) putMusicBack();
}

// An empty demo.lua is most often a save half done; it is waited for as a
// missing one is, and the script that ran goes on.
bool scriptIsThere() {
  struct stat script;
  return stat(kScript, &script) == 0 && script.st_size > 0;
}

void reload() {
  watcher.watchFile(kScript);
  watcher.followLuaLinks();
  if (!scriptIsThere()) {
    if (!said_waiting) {
      std::fprintf(stderr, "vorami: waiting for %s in %s\n", kScript, shown_folder.c_str());
      std::fflush(stderr);
    }
    said_waiting = true;
    return;
  }
  said_waiting = false;
  lua_State* fresh = luaL_newstate();
  luaL_openlibs(fresh);
  int loaded = luaL_loadfile(fresh, kScript);
  if (loaded != 0) {
    // The script that ran is kept, with its music, until a save loads.
    reportFailure(fresh, loaded);
    lua_close(fresh);
    return;
  }
  startScript(fresh);
}

void showTitle() {
  if (!vorami_hasWindow() || vorami_windowTitleIsSet()) return;
  uint32_t now = SDL_GetTicks();
  if (now - title_shown_at < kTitleEveryMs) return;
  title_shown_at = now;
  std::string title = vorami_liveTitle(!running);
  if (title == shown_title) return;
  shown_title = title;
  SDL_WM_SetCaption(title.c_str(), nullptr);
}

void waitForSave() {
  pollfd watched{watcher.descriptor(), POLLIN, 0};
  poll(&watched, 1, kIdleFrameMs);
}

// The plain frame with the reloads before it, errors caught, the transport's
// clock for draw, the kept picture while the script is broken, and every
// event of the frame taken, the transport keys among them.
class LiveRun final : public RunPolicy {
 public:
  bool prepare(int&) override {
    vorami_argumentWarnings = true;
    return true;
  }

  bool loadDemo(int& exitStatus) override {
    vorami_skipSetupPause(true);
    std::error_code unknown;
    if (!watcher.start(std::filesystem::current_path(unknown).string())) {
      std::fprintf(stderr, "vorami: cannot watch %s for changes\n", shown_folder.c_str());
      std::fflush(stderr);
      exitStatus = 2;
      return false;
    }
    vorami_setLoadedFileListener(watchLoadedFile);
    reload();
    return true;
  }

  void frameBegins() override {
    if (watcher.changeSettled()) reload();
  }

  bool scriptRuns() override { return running; }

  bool callScript(int arguments) override { return callProtected(arguments); }

  void setupReturned() override { putMusicBack(); }

  void drawStarts() override { releaseReloadHold(); }

  uint32_t drawClock() override { return vorami_transportNow(); }

  void drawReturned() override {
    if (!first_draw_done) {
      putMusicBack();
      to_put_back.clear();
      freeKeptMusic();
    }
    first_draw_done = true;
  }

  void beforeSwap() override {
    vorami_liveKeepMusicPaused();
    if (running)
      vorami_liveKeepPicture();
    else
      vorami_liveShowKeptPicture();
    showTitle();
  }

  void takeEvents() override {
    while (vorami_handleOneEvent(vorami_liveTransportKey)) {}
  }

  void frameEnded() override {
    if (!running || !vorami_hasWindow()) waitForSave();
  }
};

}  // namespace

int vorami_liveMain(const char* shownFolder) {
  shown_folder = shownFolder;
  LiveRun run;
  return vorami_run(run);
}
