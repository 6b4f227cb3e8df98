// Writing a demo folder as a web page: the web engine's files, the demo's files and their list.
#include "shells/web_export.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// What the page needs of the web engine's build, copied as they are.
const char* const kEngineFiles[] = {"index.html", "vorami.js", "vorami.wasm"};
// Everything an export writes in OUT; a folder holding only these is an
// earlier export, which a new one replaces.
const char* const kExportNames[] = {"index.html", "vorami.js", "vorami.wasm", "demo", "demo-files.json"};

int fail(int status, const std::string& line) {
  std::fprintf(stderr, "vorami: %s\n", line.c_str());
  std::fflush(stderr);
  return status;
}

void note(const std::string& line) { fail(0, line); }

// True when `path` is `root` or lies inside it; both are canonical.
bool isWithin(const fs::path& path, const fs::path& root) {
  auto [rootEnd, pathAt] = std::mismatch(root.begin(), root.end(), path.begin(), path.end());
  return rootEnd == root.end();
}

// The page fetches every file by a URL made from its name, and the list is
// JSON: both need the name's bytes to be UTF-8 (no overlong forms, no
// surrogates, nothing beyond U+10FFFF).
bool isUtf8(const std::string& text) {
  for (size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    if (length == 0 || i + length > text.size()) return false;
    uint32_t code = length == 1 ? lead : lead & (0x7F >> length);
    for (size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = code << 6 | (next & 0x3F);
    }
    const uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < smallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    i += length;
  }
  return true;
}

std::string jsonString(const std::string& text) {
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') {
      quoted.append(1, '\\').append(1, c);
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      quoted += escape;
    } else {
      quoted += c;
    }
  }
  return quoted + "\"";
}

// OUT as it goes on a shell's command line.
std::string shellWord(const std::string& word) {
  if (!word.empty() &&
      word.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_./+,:@%=-") ==
          std::string::npos)
    return word;
  std::string quoted = "'";
  for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::string sizeText(uintmax_t bytes) {
  char text[32];
  if (bytes < 1000)
    std::snprintf(text, sizeof text, "%ju bytes", bytes);
  else if (bytes < 1000 * 1000)
    std::snprintf(text, sizeof text, "%.1f kB", double(bytes) / 1e3);
  else
    std::snprintf(text, sizeof text, "%.1f MB", double(bytes) / 1e6);
  return text;
}

const fs::path* findEngine(const std::vector<fs::path>& folders) {
  for (const fs::path& folder : folders) {
    std::error_code ignored;
    if (std::all_of(std::begin(kEngineFiles), std::end(kEngineFiles),
                    [&](const char* name) { return fs::is_regular_file(folder / name, ignored); }))
      return &folder;
  }
  return nullptr;
}

// OUT may be written when it is missing, an empty folder or an earlier export.
bool holdsOnlyAnExport(const fs::path& out, std::error_code& error) {
  for (fs::directory_iterator entry(out, error), end; !error && entry != end; entry.increment(error)) {
    const std::string name = entry->path().filename().string();
    if (std::none_of(std::begin(kExportNames), std::end(kExportNames), [&](const char* n) { return name == n; }))
      return false;
  }
  return !error;
}

// The copy of the demo folder into demo/: regular files and folders, and
// links that lead to a regular file inside the demo folder, copied as that
// file. Other links and special files are left out with a line each; OUT and
// the folder it is written in are left out silently when they lie inside.
class DemoCopy {
 public:
  DemoCopy(fs::path source, fs::path target, std::vector<fs::path> leftOut)
      : source_(std::move(source)), target_(std::move(target)), leftOut_(std::move(leftOut)) {}

  // False with the line that says why when a file or folder cannot be copied.
  bool copy(std::string& failure) { return copyFolder("", failure); }
  const std::vector<std::string>& files() const { return files_; }
  uintmax_t bytes() const { return bytes_; }

 private:
  bool copyFolder(const std::string& relative, std::string& failure) {
    const fs::path from = relative.empty() ? source_ : source_ / relative;
    std::error_code error;
    std::vector<std::string> names;
    for (fs::directory_iterator entry(from, error), end; !error && entry != end; entry.increment(error))
      names.push_back(entry->path().filename().string());
    if (error) return (failure = "cannot read " + from.string() + ": " + error.message()), false;
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
      std::string path = relative;
      if (!path.empty()) path += '/';
      path += name;
      if (!copyEntry(path, failure)) return false;
    }
    return true;
  }

  bool copyEntry(const std::string& path, std::string& failure) {
    const fs::path from = source_ / path;
    if (std::find(leftOut_.begin(), leftOut_.end(), from) != leftOut_.end()) return true;
    if (!isUtf8(path)) return note("left out " + path + ": its name is not UTF-8"), true;
    std::error_code error;
    const fs::file_status status = fs::symlink_status(from, error);
    if (fs::is_directory(status)) {
      if (!fs::create_directory(target_ / path, error))
        return (failure = "cannot write " + (target_ / path).string() + ": " + error.message()), false;
      return copyFolder(path, failure);
    }
    fs::path file = from;
    if (fs::is_symlink(status)) {
      file = fs::canonical(from, error);
      if (error) return note("left out " + path + ": a broken link"), true;
      if (!isWithin(file, source_)) return note("left out " + path + ": a link leading outside the demo folder"), true;
      if (!fs::is_regular_file(file, error)) return note("left out " + path + ": a link to no regular file"), true;
    } else if (!fs::is_regular_file(status)) {
      return note("left out " + path + ": not a regular file or folder"), true;
    }
    if (!fs::copy_file(file, target_ / path, error))
      return (failure = "cannot copy " + from.string() + ": " + error.message()), false;
    files_.push_back(path);
    bytes_ += fs::file_size(target_ / path, error);
    return true;
  }

  fs::path source_, target_;
  std::vector<fs::path> leftOut_;
  std::vector<std::string> files_;
  uintmax_t bytes_ = 0;
};

bool writeFileList(const fs::path& path, const std::vector<std::string>& files) {
  std::string json = "[\n";
  for (size_t i = 0; i < files.size(); ++i) json += "  " + jsonString(files[i]) + (i + 1 < files.size() ? ",\n" : "\n");
  json += "]\n";
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  bool written = std::fwrite(json.data(), 1, json.size(), file) == json.size();
  return std::fclose(file) == 0 && written;
}

// The folder OUT is written in before it takes OUT's place, beside it and
// as readable as a folder made with the process's umask.
bool makeStaging(const fs::path& out, fs::path& staging, std::string& failure) {
  std::error_code error;
  fs::create_directories(out.parent_path(), error);
  if (error) return (failure = error.message()), false;
  std::string pattern = (out.parent_path() / ("." + out.filename().string() + ".part-XXXXXX")).string();
  if (!mkdtemp(pattern.data())) return (failure = std::generic_category().message(errno)), false;
  staging = pattern;
  const mode_t mask = umask(0);
  umask(mask);
  chmod(staging.c_str(), 0777 & ~mask);
  return true;
}

}  // namespace

std::vector<fs::path> vorami_webEngineFolders(const fs::path& binary) {
  const fs::path above = binary.parent_path().parent_path();
  return {above / "share" / "vorami" / "web", above / "build-web" / "web"};
}

int vorami_exportWeb(const WebExport& request, const std::vector<fs::path>& engineFolders) {
  const std::string shownDirectory = request.directory.empty() ? "." : request.directory;
  std::error_code error;
  const fs::path demo = fs::canonical(shownDirectory, error);
  if (error || !fs::is_directory(demo))
    return fail(255, "cannot enter directory " + shownDirectory + ": " +
                         (error ? error.message() : std::make_error_code(std::errc::not_a_directory).message()));
  if (!fs::is_regular_file(demo / "demo.lua", error)) return fail(255, "no demo.lua in " + shownDirectory);

  const fs::path* engine = findEngine(engineFolders);
  if (!engine) {
    std::string places;
    for (const fs::path& folder : engineFolders) places += (places.empty() ? "" : " or ") + folder.string();
    return fail(1, "no web engine in " + places + " (./dev.sh web builds it)");
  }

  const std::string cannotWrite = "cannot write " + request.out + ": ";
  fs::path out = fs::weakly_canonical(fs::absolute(request.out, error), error).lexically_normal();
  if (error) return fail(2, cannotWrite + error.message());
  if (!out.has_filename()) out = out.parent_path();  // "site/" is the folder site
  if (isWithin(demo, out)) return fail(2, cannotWrite + "the demo folder is inside it");
  const bool outExists = fs::exists(out, error);
  if (outExists && !fs::is_directory(out)) return fail(2, cannotWrite + "it is not a folder");
  if (outExists && !holdsOnlyAnExport(out, error))
    return fail(2, cannotWrite + (error ? error.message() : "it holds files that are not an export's"));
  fs::path staging;
  std::string failure;
  if (!makeStaging(out, staging, failure)) return fail(2, cannotWrite + failure);

  // From here on a failure removes what was written and leaves OUT alone.
  auto abandon = [&](const std::string& line) {
    std::error_code ignored;
    fs::remove_all(staging, ignored);
    return fail(1, line);
  };
  uintmax_t engineBytes = 0;
  for (const char* name : kEngineFiles) {
    if (!fs::copy_file(*engine / name, staging / name, error))
      return abandon("cannot copy " + (*engine / name).string() + ": " + error.message());
    engineBytes += fs::file_size(staging / name, error);
  }
  if (!fs::create_directory(staging / "demo", error)) return abandon(cannotWrite + error.message());
  DemoCopy copy(demo, staging / "demo", {out, staging});
  if (!copy.copy(failure)) return abandon(failure);
  if (!writeFileList(staging / "demo-files.json", copy.files()))
    return abandon(cannotWrite + std::generic_category().message(errno));
  if (outExists) fs::remove_all(out, error);
  if (!error) fs::rename(staging, out, error);
  if (error) return abandon(cannotWrite + error.message());

  const size_t count = copy.files().size();
  note("wrote " + request.out + ": " + sizeText(engineBytes + copy.bytes()) + " (the engine " + sizeText(engineBytes) +
       ", the demo " + sizeText(copy.bytes()) + " in " + std::to_string(count) + (count == 1 ? " file)" : " files)"));
  note("serve it with `python3 -m http.server -d " + shellWord(request.out) + "` and open http://localhost:8000/");
  return 0;
}
