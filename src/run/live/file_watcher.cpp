// The files a live run watches: demo.lua, any Lua file beside it, every file the script loaded.
#include "run/live/file_watcher.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

namespace {

// Writes, renames in and out, new and deleted files: what a save does. A
// folder watched for two reasons gets both masks.
constexpr uint32_t kChanges = IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_CREATE | IN_DELETE | IN_MASK_ADD;
// A folder made or renamed into the folder above the working directory.
constexpr uint32_t kFolderMade = IN_CREATE | IN_MOVED_TO | IN_MASK_ADD;
// As the kernel's own limit on links followed in one path.
constexpr int kMostLinksFollowed = 40;

std::string normalised(const std::filesystem::path& path) {
  std::string text = path.lexically_normal().string();
  return text.empty() ? "." : text;
}

bool endsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

FileWatcher::~FileWatcher() {
  if (inotify_ >= 0) close(inotify_);
}

bool FileWatcher::start(const std::string& folder) {
  inotify_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (inotify_ < 0) return false;
  folder_ = folder;
  watchFolder(".");
  std::filesystem::path above = std::filesystem::path(folder_).parent_path();
  if (!folder_.empty() && above != folder_) parent_ = inotify_add_watch(inotify_, above.c_str(), kFolderMade);
  return !folders_.empty();
}

void FileWatcher::watchFolder(const std::string& folder) {
  for (const auto& watched : folders_)
    if (std::count(watched.second.begin(), watched.second.end(), folder) > 0) return;
  int watch = inotify_add_watch(inotify_, folder.c_str(), kChanges);
  if (watch >= 0) folders_[watch].push_back(folder);
}

void FileWatcher::addFile(const std::string& path) {
  std::filesystem::path file = normalised(path);
  files_.insert(file.string());
  watchFolder(normalised(file.parent_path()));
}

void FileWatcher::watchFile(const std::string& path) {
  if (inotify_ < 0 || path.empty()) return;
  // A save changes the file a link leads to, in a folder of its own.
  std::filesystem::path file = path;
  for (int followed = 0; followed <= kMostLinksFollowed; ++followed) {
    addFile(file.string());
    std::error_code failed;
    if (!std::filesystem::is_symlink(file, failed)) return;
    std::filesystem::path target = std::filesystem::read_symlink(file, failed);
    if (failed) return;
    file = file.parent_path() / target;
  }
}

void FileWatcher::followLuaLinks() {
  std::vector<std::string> names;
  for (const auto& watched : folders_) names.insert(names.end(), watched.second.begin(), watched.second.end());
  for (const std::string& folder : names) {
    // A folder that changes or goes while it is read ends the reading.
    std::error_code failed;
    for (std::filesystem::directory_iterator entry(folder, failed), end; !failed && entry != end;
         entry.increment(failed)) {
      std::error_code unreadable;
      if (entry->path().extension() == ".lua" && entry->is_symlink(unreadable)) watchFile(normalised(entry->path()));
    }
  }
}

void FileWatcher::forgetFiles() { files_.clear(); }

bool FileWatcher::matters(const std::string& folder, const std::string& name) const {
  // A script may load Lua files of its own (require, dofile) from anywhere
  // it looks; those beside any watched file count.
  return endsWith(name, ".lua") || files_.count(normalised(std::filesystem::path(folder) / name)) > 0;
}

// The old working directory is gone or elsewhere: every folder is watched
// again by its name, from the new one.
void FileWatcher::enterFolderAgain() {
  for (const auto& watched : folders_)
    if (watched.first != parent_) inotify_rm_watch(inotify_, watched.first);
  folders_.clear();
  if (chdir(folder_.c_str()) != 0) return;
  watchFolder(".");
  for (const std::string& file : files_) watchFolder(normalised(std::filesystem::path(file).parent_path()));
}

void FileWatcher::noteChange() {
  pending_ = true;
  lastChange_ = std::chrono::steady_clock::now();
}

bool FileWatcher::changeSettled() {
  alignas(inotify_event) char buffer[4096];
  ssize_t got;
  while (inotify_ >= 0 && (got = read(inotify_, buffer, sizeof buffer)) > 0) {
    for (char* at = buffer; at < buffer + got;) {
      const inotify_event* event = reinterpret_cast<const inotify_event*>(at);
      at += sizeof(inotify_event) + event->len;
      if (event->mask & IN_Q_OVERFLOW) {
        noteChange();
        continue;
      }
      if (event->mask & IN_IGNORED) {
        folders_.erase(event->wd);
        if (event->wd == parent_) parent_ = -1;
        continue;
      }
      if (event->len == 0) continue;
      if (event->wd == parent_ && (event->mask & IN_ISDIR) && (event->mask & (IN_CREATE | IN_MOVED_TO)) &&
          std::filesystem::path(folder_).filename() == event->name) {
        enterFolderAgain();
        noteChange();
      }
      auto folder = folders_.find(event->wd);
      if (folder == folders_.end()) continue;
      for (const std::string& name : folder->second)
        if (matters(name, event->name)) noteChange();
    }
  }
  if (!pending_ || std::chrono::steady_clock::now() - lastChange_ < settling_) return false;
  pending_ = false;
  return true;
}
