// A 44100 Hz 16-bit stereo WAV file written as the sound comes.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

class WavFile {
 public:
  WavFile() = default;
  ~WavFile();
  WavFile(const WavFile&) = delete;
  WavFile& operator=(const WavFile&) = delete;

  // Creates the file with a header for no samples; false with `failure`.
  bool open(const std::string& path, std::string& failure);
  // Appends the sound; about every second of it the header is brought up
  // to date, so the file stays true to within that much if the process dies.
  bool add(const int16_t* stereo, int frames);
  // Writes the true length into the header and closes the file.
  bool close(std::string& failure);

 private:
  bool rewriteHeader();

  std::FILE* file_ = nullptr;
  std::string path_;
  int64_t frames_ = 0;
  int64_t frames_in_header_ = 0;
  bool failed_ = false;
};
