// The table of capture outputs: the ending that names each kind, and the writers that make it.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "run/capture/capture_kind.h"
#include "run/capture/capture_writer.h"

// The kind OUT names by its ending, in any case; Frames for a name with no
// such ending, or one that ends in a slash.
CaptureKind vorami_captureKindOf(const std::string& out);
// The endings of the kinds made as one file, as a message lists them:
// ".mp4 .mkv ...".
std::string vorami_captureFileEndings();
// Makes the writers of the output's kind ready, in the order each picture
// and stretch of sound goes to them; false with a one-line mistake.
bool vorami_openCaptureWriters(const CaptureOutput& output, std::vector<std::unique_ptr<CaptureWriter>>& writers,
                               std::string& mistake);
