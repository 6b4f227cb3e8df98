// The test that tells MPEG audio from other data by its frame headers.
#pragma once
// Tells MPEG audio files from other data before a decoder sees them: an MPEG
// decoder resyncs through anything and would play random bytes as noise.
#include <cstdio>

enum MpegProbe {
  MPEG_AUDIO,   // MPEG audio frames follow each other
  MPEG_BROKEN,  // starts like MPEG audio, but frames do not follow
  MPEG_NONE,    // something else
};

// Looks at the file after any ID3v2 tags: MPEG audio there has three frame
// headers of one kind in a row, each where the frame before it ends, or
// fewer that reach the end of the file or a closing tag. Reads from the
// start; the read position is left anywhere.
MpegProbe vorami_kitProbeMpeg(std::FILE* file);
