// The files a live run watches: demo.lua, any Lua file beside it, every file the script loaded.
#pragma once
#include <chrono>
#include <map>
#include <set>
#include <string>
#include <vector>

// Watches folders rather than files, so a save that writes a new file and
// renames it over the old one is seen as well as one that writes in place.
// A change is reported once no other has come for the settling time.
class FileWatcher {
 public:
  explicit FileWatcher(std::chrono::milliseconds settling) : settling_(settling) {}
  ~FileWatcher();
  FileWatcher(const FileWatcher&) = delete;
  FileWatcher& operator=(const FileWatcher&) = delete;

  // Watches the working directory, whose absolute path is `folder` (empty
  // when unknown), and the folder above it; false when the system refuses.
  bool start(const std::string& folder);
  // Adds a file (named from the working directory) and watches its folder;
  // for a symbolic link, also the file it leads to and that file's folder.
  void watchFile(const std::string& path);
  // Watches, for each Lua file in a watched folder that is a symbolic
  // link, the file it leads to.
  void followLuaLinks();
  // Forgets the files added; the Lua files beside them stay watched.
  void forgetFiles();
  // Reads what changed; true once a change has settled (and only once). A
  // folder made again under the working directory's path becomes the
  // working directory as soon as it is seen, which counts as a change.
  bool changeSettled();
  // For poll(): readable when something changed.
  int descriptor() const { return inotify_; }

 private:
  void watchFolder(const std::string& folder);
  void addFile(const std::string& path);
  bool matters(const std::string& folder, const std::string& name) const;
  void enterFolderAgain();
  void noteChange();

  std::chrono::milliseconds settling_;
  int inotify_ = -1;
  std::string folder_;  // the working directory, absolute
  int parent_ = -1;     // the watch on the folder above it
  // The names of each watched folder, by watch descriptor: links can lead
  // to one folder by more than one name.
  std::map<int, std::vector<std::string>> folders_;
  std::set<std::string> files_;  // normalised paths
  bool pending_ = false;
  std::chrono::steady_clock::time_point lastChange_;
};
