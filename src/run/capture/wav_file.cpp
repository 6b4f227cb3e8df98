// A 44100 Hz 16-bit stereo WAV file written as the sound comes.
#include "run/capture/wav_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <vector>

namespace {

constexpr uint32_t kRate = 44100;
constexpr uint32_t kFrameBytes = 4;
constexpr long kHeaderBytes = 44;

void putLittle(uint8_t* at, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) at[i] = uint8_t(value >> (8 * i));
}

// The canonical 44-byte header; lengths beyond 4 GiB are capped there, as
// the format cannot say more.
void makeHeader(uint8_t* header, int64_t frames) {
  uint64_t dataBytes = uint64_t(frames) * kFrameBytes;
  uint32_t data = dataBytes > 0xFFFFFFFFull - 36 ? 0xFFFFFFFFu - 36 : uint32_t(dataBytes);
  // NOLINTBEGIN(bugprone-not-null-terminated-result): the tags are bytes, not strings
  std::memcpy(header, "RIFF", 4);
  putLittle(header + 4, 36 + data, 4);
  std::memcpy(header + 8, "WAVEfmt ", 8);
  putLittle(header + 16, 16, 4);
  putLittle(header + 20, 1, 2);  // integer PCM
  putLittle(header + 22, 2, 2);
  putLittle(header + 24, kRate, 4);
  putLittle(header + 28, kRate * kFrameBytes, 4);
  putLittle(header + 32, kFrameBytes, 2);
  putLittle(header + 34, 16, 2);
  std::memcpy(header + 36, "data", 4);
  // NOLINTEND(bugprone-not-null-terminated-result)
  putLittle(header + 40, data, 4);
}

}  // namespace

std::unique_ptr<CaptureWriter> vorami_openWavFile(const CaptureOutput& output, std::string& mistake) {
  auto wav = std::make_unique<WavFile>(output.shown + "/audio.wav");
  if (!wav->open(output.path + "/audio.wav", mistake)) return nullptr;
  return wav;
}

WavFile::~WavFile() {
  std::string ignored;
  finish(ignored);
}

bool WavFile::open(const std::string& path, std::string& failure) {
  path_ = path;
  file_ = std::fopen(path.c_str(), "wb");
  uint8_t header[kHeaderBytes];
  makeHeader(header, 0);
  if (file_ && std::fwrite(header, 1, sizeof header, file_) == sizeof header && std::fflush(file_) == 0) return true;
  failure = "cannot write " + path + ": " + std::generic_category().message(errno);
  if (file_) std::fclose(file_);
  file_ = nullptr;
  return false;
}

bool WavFile::sound(const int16_t* stereo, int frames, std::string& failure) {
  if (file_ && !failed_) {
    std::vector<uint8_t> bytes(size_t(frames) * kFrameBytes);
    for (size_t i = 0; i < size_t(frames) * 2; ++i) putLittle(&bytes[2 * i], uint16_t(stereo[i]), 2);
    failed_ = std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size();
    frames_ += frames;
    if (!failed_ && frames_ - frames_in_header_ >= kRate) failed_ = !rewriteHeader();
    if (!failed_) return true;
  }
  failure = "cannot write " + shown_path_ + ": " + std::generic_category().message(errno);
  return false;
}

// The sound goes to the file before the header counts it, so a capture
// killed at any moment leaves a header that tells no more than is there.
bool WavFile::rewriteHeader() {
  if (std::fflush(file_) != 0) return false;
  uint8_t header[kHeaderBytes];
  makeHeader(header, frames_);
  if (pwrite(fileno(file_), header, sizeof header, 0) != ssize_t(sizeof header)) return false;
  frames_in_header_ = frames_;
  return true;
}

bool WavFile::finish(std::string& failure) {
  if (!file_) return true;
  bool ok = !failed_ && rewriteHeader();
  ok = std::fclose(file_) == 0 && ok;
  file_ = nullptr;
  if (!ok) failure = "cannot write " + path_ + ": " + std::generic_category().message(errno);
  return ok;
}
