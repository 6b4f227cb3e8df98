// Virtual X servers of a test's own, so no test sees another one's windows.
#include "own_display.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "build_paths.h"
#include "pipe_line.h"

// After gtest, whose names Xlib's macros (None, Bool) would replace.
#include <X11/Xlib.h>

namespace {

// What the server writes on its -displayfd pipe: the number and a newline,
// which may come in separate writes.
std::string readDisplayNumber(int pipe) {
  const std::string number = readLineFromPipe(pipe);
  return number.empty() ? "" : ":" + number;
}

// The build's pool of servers that outlive their tests. Slot K is a lock,
// slot-K.lock, and a record, slot-K: "NUMBER SERVER_PID KEEPER_PID" of its
// server, kept up by tests/display_pool/display_keeper while tests use it.
constexpr int kPoolSlots = 64;

struct PoolRecord {
  std::string display;
  pid_t server = 0;
  pid_t keeper = 0;
};

bool readRecord(const std::string& path, PoolRecord& record) {
  std::ifstream in(path);
  std::string number;
  if (!(in >> number >> record.server >> record.keeper)) return false;
  record.display = ":" + number;
  return true;
}

bool isKeeper(pid_t pid) {
  std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  return std::getline(comm, name) && name == "display_keeper";
}

// Whether a server an earlier test used is as a new one would be: no window
// on it (none of an earlier test's runs is still there) and no key held
// down. The focus and the pointer go back to where a new server has them.
bool readyForANewTest(const std::string& name) {
  Display* display = XOpenDisplay(name.c_str());
  if (!display) return false;
  Window root = DefaultRootWindow(display), parent = 0, *children = nullptr;
  unsigned int count = 0;
  bool ready = XQueryTree(display, root, &root, &parent, &children, &count) && count == 0;
  if (children) XFree(children);
  char keys[32];
  XQueryKeymap(display, keys);
  for (char key : keys) ready = ready && key == 0;
  if (ready) {
    XSetInputFocus(display, PointerRoot, RevertToPointerRoot, CurrentTime);
    XWarpPointer(display, None, root, 0, 0, 0, 0, DisplayWidth(display, 0) / 2, DisplayHeight(display, 0) / 2);
  }
  XCloseDisplay(display);
  return ready;
}

// The server of the slot's record when it is alive and ready, else "".
std::string serverOfRecord(const std::string& recordPath) {
  PoolRecord record;
  if (!readRecord(recordPath, record)) return "";
  const bool alive = isKeeper(record.keeper) && kill(record.server, 0) == 0;
  if (alive && readyForANewTest(record.display)) return record.display;
  if (isKeeper(record.keeper)) kill(record.keeper, SIGTERM);
  unlink(recordPath.c_str());
  return "";
}

// Starts a keeper for the slot, whose lock the caller holds, and writes the
// slot's record.
std::string startKeeper(const std::string& lockPath, const std::string& recordPath) {
  int ready[2];
  const int quiet = open("/dev/null", O_RDWR | O_CLOEXEC);
  if (quiet < 0) return "";
  if (pipe2(ready, O_CLOEXEC) != 0) {
    close(quiet);
    return "";
  }
  const pid_t keeper = fork();
  if (keeper == 0) {
    // Nothing of the test's stays open in the keeper: ctest waits for the
    // end of the test's output, which a keeper holding it would delay.
    dup2(quiet, STDIN_FILENO);
    dup2(ready[1], STDOUT_FILENO);
    dup2(quiet, STDERR_FILENO);
    close_range(3, ~0u, 0);
    execl(kDisplayKeeper, kDisplayKeeper, lockPath.c_str(), recordPath.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(ready[1]);
  close(quiet);
  std::istringstream line(keeper > 0 ? readLineFromPipe(ready[0]) : "");
  close(ready[0]);
  std::string number;
  pid_t server = 0;
  if (!(line >> number >> server)) {
    if (keeper > 0) waitpid(keeper, nullptr, 0);
    return "";
  }
  std::ofstream(recordPath) << number << ' ' << server << ' ' << keeper << '\n';
  return ":" + number;
}

// Takes a free server of the pool, or starts one in a free slot. The slot's
// lock stays held until this process and every child it starts have ended:
// a run a test leaves behind keeps its server from the next test.
std::string takeServerOfThePool() {
  mkdir(kDisplayPool, 0700);
  for (int slot = 0; slot < kPoolSlots; ++slot) {
    const std::string base = std::string(kDisplayPool) + "/slot-" + std::to_string(slot);
    const std::string lockPath = base + ".lock";
    const int lock = open(lockPath.c_str(), O_RDWR | O_CREAT, 0600);
    if (lock < 0) return "";
    if (flock(lock, LOCK_EX | LOCK_NB) != 0) {
      close(lock);
      continue;
    }
    std::string name = serverOfRecord(base);
    if (name.empty()) name = startKeeper(lockPath, base);
    if (!name.empty()) return name;
    close(lock);
    return "";
  }
  return "";
}

}  // namespace

OwnDisplay::OwnDisplay(const std::string& screenSize) {
  int ready[2];
  if (pipe(ready) != 0) return;
  // A server started from the main thread ends with the process, however
  // it ends; one started elsewhere would end with its thread.
  const bool onMainThread = syscall(SYS_gettid) == getpid();
  const pid_t parent = getpid();
  server_ = fork();
  if (server_ == 0) {
    if (onMainThread && (prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || getppid() != parent)) _exit(126);
    // The server keeps none of the test's files open: a pipe a test reads
    // to its end must end when the test's own writers close.
    dup2(ready[1], 3);
    const int quiet = open("/dev/null", O_RDWR);
    dup2(quiet, STDIN_FILENO);
    dup2(quiet, STDOUT_FILENO);
    dup2(quiet, STDERR_FILENO);
    close_range(4, ~0u, 0);
    execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", screenSize.c_str(), "-nolisten", "tcp", "-noreset",
           static_cast<char*>(nullptr));
    _exit(127);
  }
  close(ready[1]);
  if (server_ > 0) name_ = readDisplayNumber(ready[0]);
  close(ready[0]);
}

void OwnDisplay::kill() {
  if (server_ <= 0) return;
  ::kill(server_, SIGKILL);
  waitpid(server_, nullptr, 0);
  server_ = -1;
}

OwnDisplay::~OwnDisplay() { kill(); }

namespace {

// A server of the pool when there is one, else one started for this process.
const std::string& ownDisplayName() {
  static const std::string pooled = takeServerOfThePool();
  if (!pooled.empty()) return pooled;
  static OwnDisplay display;
  return display.name();
}

// The cases of one process run one after another on its display. The
// windows of the case before go once the server has seen its runs and
// connections end, which a new case waits for: it then finds the display as
// a new server would be, as the first case did.
void waitForTheCaseBeforeToLeave(const std::string& name) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!readyForANewTest(name)) {
    if (std::chrono::steady_clock::now() > until) {
      ADD_FAILURE() << "a window or a key held down of the case before is still on display " << name;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// X clients of the tests read an empty compose table: the X library parses
// the locale's, half a megabyte under a UTF-8 one, for each window's input
// method, an eighth of a small run's CPU time, and no test types a composed
// character.
void skipTheComposeTable() { setenv("XCOMPOSEFILE", "/dev/null", 0); }

}  // namespace

void useOwnDisplay() {
  static const bool pointed = !ownDisplayName().empty() && setenv("DISPLAY", ownDisplayName().c_str(), 1) == 0;
  skipTheComposeTable();
  if (!pointed) {
    ADD_FAILURE() << "no X server of the test's own: is Xvfb installed?";
    return;
  }
  const testing::TestInfo* const thisCase = testing::UnitTest::GetInstance()->current_test_info();
  static const testing::TestInfo* caseOnTheDisplay = thisCase;
  if (thisCase == caseOnTheDisplay) return;
  caseOnTheDisplay = thisCase;
  waitForTheCaseBeforeToLeave(ownDisplayName());
}
