// A GIF made by ffmpeg from the capture's frames, with a palette of its own and no sound.
#pragma once
#include <memory>
#include <string>

#include "run/capture/capture_writer.h"

// Says, as the capture starts, that the GIF has no sound and how many of the
// frames it shows.
std::unique_ptr<CaptureWriter> vorami_openGifFile(const CaptureOutput& output, std::string& mistake);
