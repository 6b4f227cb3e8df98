// Runs the real vorami binary on a demo folder and captures what it did.
#pragma once
#include <sys/types.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

struct DemoRun {
  int exitStatus = -1;  // as the parent sees it: 0..255
  std::string out;
  std::string err;
  bool timedOut = false;
};

using Environment = std::vector<std::pair<std::string, std::string>>;

// A temporary folder that is removed with the object.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  void write(const std::string& name, const std::string& content) const;

 private:
  std::string path_;
};

// Runs `vorami args...` with `workingDirectory` as its working directory,
// with `--renderer NAME` first when VORAMI_TEST_RENDERER names one.
// SDL_AUDIODRIVER defaults to "dummy" unless `environment` sets it; a value
// of "" removes the variable. A run longer than `timeoutSeconds` is killed.
// `whileRunning`, if given, is called on its own thread with the child's pid.
DemoRun runVorami(const std::string& workingDirectory, const std::vector<std::string>& args = {},
                  const Environment& environment = {}, int timeoutSeconds = 60,
                  const std::function<void(pid_t)>& whileRunning = {});

// The same for another program of the build, at the path `program`.
DemoRun runProgram(const std::string& program, const std::string& workingDirectory,
                   const std::vector<std::string>& args = {}, const Environment& environment = {},
                   int timeoutSeconds = 60, const std::function<void(pid_t)>& whileRunning = {});

// Writes `script` as demo.lua into `folder` and runs vorami there.
DemoRun runDemo(const TempFolder& folder, const std::string& script, const Environment& environment = {},
                int timeoutSeconds = 60);
