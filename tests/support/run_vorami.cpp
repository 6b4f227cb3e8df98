// Runs the real vorami binary on a demo folder and captures what it did.
#include "run_vorami.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "build_paths.h"
#include "own_display.h"
#include "test_renderer.h"

namespace {

// Runs a program as a child process under a deadline and hands back its exit status and output.
// runDemo writes the script and calls runVorami, which puts the test renderer's options before the
// caller's and calls runProgram, where the fork and the wait are. Output goes to files in a
// TempFolder, not pipes, so a child that prints much never blocks for want of a reader; they are
// read once it has ended.
std::string readWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

TempFolder::TempFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "vorami-test-XXXXXX").string();
  // mkdtemp replaces the X's in place, so the path is taken from the same string afterwards.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempFolder::~TempFolder() {
  // With an error code remove_all reports failure without throwing, which would end the process in
  // a destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void TempFolder::write(const std::string& name, const std::string& content) const {
  std::ofstream out(file(name), std::ios::binary);
  out << content;
}

DemoRun runVorami(const std::string& workingDirectory, const std::vector<std::string>& args,
                  const Environment& environment, int timeoutSeconds, const std::function<void(pid_t)>& whileRunning) {
  std::vector<std::string> options = testRendererOptions();
  options.insert(options.end(), args.begin(), args.end());
  return runProgram(kVoramiBinary, workingDirectory, options, environment, timeoutSeconds, whileRunning);
}

DemoRun runProgram(const std::string& program, const std::string& workingDirectory,
                   const std::vector<std::string>& args, const Environment& environment, int timeoutSeconds,
                   const std::function<void(pid_t)>& whileRunning) {
  // Comes before the fork, so that the child inherits DISPLAY.
  useOwnDisplay();
  TempFolder capture;
  const std::string outPath = capture.file("stdout");
  const std::string errPath = capture.file("stderr");

  pid_t child = fork();
  if (child == 0) {
    int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(out, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    if (chdir(workingDirectory.c_str()) != 0) _exit(126);
    // Set before the caller's variables, so that an entry there can replace it; an empty value
    // removes the variable altogether.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    for (const auto& [name, value] : environment) {
      if (value.empty())
        unsetenv(name.c_str());
      else
        setenv(name.c_str(), value.c_str(), 1);
    }
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    // Reached only when execv fails. _exit leaves out the test process's exit handlers and
    // buffered output, which the child has copies of.
    _exit(127);
  }

  std::thread helper;
  if (whileRunning) helper = std::thread(whileRunning, child);

  DemoRun run;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  int waitStatus = 0;
  while (waitpid(child, &waitStatus, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(child, SIGKILL);
      waitpid(child, &waitStatus, 0);
      run.timedOut = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // The deadline bounds the child, not the helper: whileRunning has to return by itself, also
  // after the child was killed.
  if (helper.joinable()) helper.join();
  // A signal shows as 128 plus its number, as in a shell: SIGKILL, 9, gives 137.
  run.exitStatus = WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : 128 + WTERMSIG(waitStatus);
  run.out = readWhole(outPath);
  run.err = readWhole(errPath);
  return run;
}

DemoRun runDemo(const TempFolder& folder, const std::string& script, const Environment& environment,
                int timeoutSeconds) {
  folder.write("demo.lua", script);
  return runVorami(folder.path(), {}, environment, timeoutSeconds);
}
