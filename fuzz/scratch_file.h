#pragma once
// The engine opens media by name, so each fuzz input becomes a file: one
// per process, rewritten for every input and removed when the process ends.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace fuzz {

inline const std::string& scratchPath() {
  static const std::string path = [] {
    const char* folder = std::getenv("TMPDIR");
    std::string pattern = std::string(folder && *folder ? folder : "/tmp") + "/vorami-fuzz-XXXXXX";
    int descriptor = mkstemp(pattern.data());
    if (descriptor < 0) {
      std::perror("mkstemp");
      std::abort();
    }
    close(descriptor);
    static std::string removed;
    removed = pattern;
    std::atexit([] { unlink(removed.c_str()); });
    return pattern;
  }();
  return path;
}

// Writes the input to the scratch file and returns its name.
inline const char* writeScratchFile(const uint8_t* data, size_t size) {
  const std::string& path = scratchPath();
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file || (size && std::fwrite(data, 1, size, file) != size) || std::fclose(file) != 0) {
    std::perror(path.c_str());
    std::abort();
  }
  return path.c_str();
}

}  // namespace fuzz
