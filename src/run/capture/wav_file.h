// A 44100 Hz 16-bit stereo WAV file written as the sound comes.
#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>

#include "run/capture/capture_writer.h"

class WavFile final : public CaptureWriter {
 public:
  // `shownPath` names the file in the messages of failed writes.
  explicit WavFile(std::string shownPath) : shown_path_(std::move(shownPath)) {}
  ~WavFile() override;
  WavFile(const WavFile&) = delete;
  WavFile& operator=(const WavFile&) = delete;

  // Creates the file with a header for no samples; false with `failure`.
  bool open(const std::string& path, std::string& failure);
  // The pictures go to files of their own beside the sound.
  bool picture(std::shared_ptr<const CapturedPicture>, std::string&) override { return true; }
  // Appends the sound; about every second of it the header is brought up
  // to date, so the file stays true to within that much if the process dies.
  bool sound(const int16_t* stereo, int frames, std::string& failure) override;
  // Writes the true length into the header and closes the file.
  bool finish(std::string& failure) override;

 private:
  bool rewriteHeader();

  std::FILE* file_ = nullptr;
  std::string path_;
  std::string shown_path_;
  int64_t frames_ = 0;
  int64_t frames_in_header_ = 0;
  bool failed_ = false;
};

// The capture's sound as OUT/audio.wav, beside its frames.
std::unique_ptr<CaptureWriter> vorami_openWavFile(const CaptureOutput& output, std::string& mistake);
