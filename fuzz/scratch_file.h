// A scratch file per fuzz input, for loaders that open media by name.
#pragma once
// The engine opens media by name, so each fuzz input becomes a file in the
// program's scratch folder, rewritten for every input.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "music_fixtures.h"

namespace fuzz {

// Writes the input to the scratch file and returns its name.
inline const char* writeScratchFile(const uint8_t* data, size_t size) {
  static const std::string path = music_fixtures::scratchFolder() + "/input";
  if (music_fixtures::scratchFolder().empty() ||
      !music_fixtures::writeFile(path, std::vector<uint8_t>(data, data + size))) {
    std::perror(path.c_str());
    std::abort();
  }
  return path.c_str();
}

}  // namespace fuzz
