// The files a live run watches: demo.lua, any Lua file beside it, every file the script loaded.
#include "host/live/file_watcher.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <filesystem>

namespace {

// Writes, renames in and out, new and deleted files: what a save does.
constexpr uint32_t kChanges = IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_CREATE | IN_DELETE;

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

bool FileWatcher::start() {
  inotify_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (inotify_ < 0) return false;
  watchFolder(".");
  return !folders_.empty();
}

void FileWatcher::watchFolder(const std::string& folder) {
  for (const auto& watched : folders_)
    if (watched.second == folder) return;
  int watch = inotify_add_watch(inotify_, folder.c_str(), kChanges);
  if (watch >= 0) folders_[watch] = folder;
}

void FileWatcher::watchFile(const std::string& path) {
  if (inotify_ < 0 || path.empty()) return;
  std::filesystem::path file = normalised(path);
  files_.insert(file.string());
  watchFolder(normalised(file.parent_path()));
}

void FileWatcher::forgetFiles() { files_.clear(); }

bool FileWatcher::matters(const std::string& folder, const std::string& name) const {
  // A script may load Lua files of its own (require, dofile) from anywhere
  // it looks; those beside any watched file count.
  return endsWith(name, ".lua") || files_.count(normalised(std::filesystem::path(folder) / name)) > 0;
}

bool FileWatcher::changeSettled() {
  alignas(inotify_event) char buffer[4096];
  ssize_t got;
  while (inotify_ >= 0 && (got = read(inotify_, buffer, sizeof buffer)) > 0) {
    for (char* at = buffer; at < buffer + got;) {
      const inotify_event* event = reinterpret_cast<const inotify_event*>(at);
      at += sizeof(inotify_event) + event->len;
      auto folder = folders_.find(event->wd);
      if (folder == folders_.end() || event->len == 0) continue;
      if (matters(folder->second, event->name)) {
        pending_ = true;
        lastChange_ = std::chrono::steady_clock::now();
      }
    }
  }
  if (!pending_ || std::chrono::steady_clock::now() - lastChange_ < settling_) return false;
  pending_ = false;
  return true;
}
