// The report run's writer: keeps the last picture and all the sound in memory and hands them to the page at the end.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "run/capture/capture_writer.h"

class ReportWriter final : public CaptureWriter {
 public:
  bool picture(std::shared_ptr<const CapturedPicture> picture, std::string& failure) override;
  bool sound(const int16_t* stereo, int frames, std::string& failure) override;
  // Hands the frames written, the last picture as a PNG data URL and the
  // sound as base64 of 16-bit little-endian stereo samples to the page's
  // Module.voramiReport, once.
  bool finish(std::string& failure) override;

 private:
  int64_t frames_ = 0;
  std::shared_ptr<const CapturedPicture> last_;
  std::vector<uint8_t> sound_;
  bool finished_ = false;
};

// The report run's only writer; its opener for vorami_startCapture.
bool vorami_openReportWriters(const CaptureOutput& output, std::vector<std::unique_ptr<CaptureWriter>>& writers,
                              std::string& mistake);
// True once the report has been handed to the page.
bool vorami_reportHanded();
// Base64 of `bytes`, with padding (RFC 4648).
std::string vorami_base64(const uint8_t* bytes, size_t count);
// The picture as an 8-bit RGB PNG file's bytes; empty when it cannot be made.
std::vector<uint8_t> vorami_pngOf(const CapturedPicture& picture);
