// Virtual X servers of a test's own, so no test sees another one's windows.
#pragma once
#include <sys/types.h>

#include <string>

// An Xvfb started for its owner alone, which picks a free display number
// itself (-displayfd); it never resets, so a client connecting just as the
// one before left finds the server as it was.
class OwnDisplay {
 public:
  explicit OwnDisplay(const std::string& screenSize = "1280x1024x24");
  ~OwnDisplay();
  OwnDisplay(const OwnDisplay&) = delete;
  OwnDisplay& operator=(const OwnDisplay&) = delete;

  // ":N" once the server listens, "" when it did not start.
  const std::string& name() const { return name_; }
  // Ends the server at once, as a display that goes away does.
  void kill();

 private:
  pid_t server_ = -1;
  std::string name_;
};

// Points DISPLAY at a server this test process has to itself, taken on the
// first call. Every helper that starts the engine or a program of the build
// calls it, so a test's windows are alone on their display whatever else
// runs at the same time. The server comes from the build's pool, whose
// servers outlive their tests: a test takes one that no test holds and that
// no window of an earlier one is left on, and holds it until it and every
// process it started have ended. Only where the pool is out of reach does
// the process start a server of its own, which ends with it. The cases of a
// process have the server one after another: a case's first call waits until
// the windows of the case before have gone. The X clients it starts read
// no compose table (XCOMPOSEFILE), which no test needs and each would parse.
void useOwnDisplay();
