// The files a live run watches: demo.lua, any Lua file beside it, every file the script loaded.
#pragma once
#include <chrono>
#include <map>
#include <set>
#include <string>

// Watches folders rather than files, so a save that writes a new file and
// renames it over the old one is seen as well as one that writes in place.
// A change is reported once no other has come for the settling time.
class FileWatcher {
 public:
  explicit FileWatcher(std::chrono::milliseconds settling) : settling_(settling) {}
  ~FileWatcher();
  FileWatcher(const FileWatcher&) = delete;
  FileWatcher& operator=(const FileWatcher&) = delete;

  // Watches the working directory; false when the system refuses.
  bool start();
  // Adds a file (named from the working directory) and watches its folder.
  void watchFile(const std::string& path);
  // Forgets the files added; demo.lua and the Lua files stay watched.
  void forgetFiles();
  // Reads what changed; true once a change has settled (and only once).
  bool changeSettled();
  // For poll(): readable when something changed.
  int descriptor() const { return inotify_; }

 private:
  void watchFolder(const std::string& folder);
  bool matters(const std::string& folder, const std::string& name) const;

  std::chrono::milliseconds settling_;
  int inotify_ = -1;
  std::map<int, std::string> folders_;  // by watch descriptor
  std::set<std::string> files_;         // normalised paths
  bool pending_ = false;
  std::chrono::steady_clock::time_point lastChange_;
};
