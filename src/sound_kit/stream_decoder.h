// Decoders of stream files (MPEG audio, libsndfile's formats), resampled to the mix rate.
#pragma once
// Decoders of stream files into stereo floats at the mix rate: MPEG audio
// through libmpg123 (its exact length found by a scan at open), every format
// libsndfile reads (WAV, AIFF, Ogg Vorbis, FLAC, ...) through libsndfile,
// and libsoxr between any other sample rate and the mix rate. Used by the
// main thread at open and close, and by the streamer between.
#include <cstdint>

struct StreamDecoder;

// Null on failure, with `error` set to the kit's code: KIT_FILE_UNREADABLE
// when the file cannot be opened or read, KIT_UNKNOWN_FORMAT when it is in no
// format read here, KIT_OUT_OF_MEMORY.
StreamDecoder* vorami_kitOpenDecoder(const char* name, int& error);
void vorami_kitCloseDecoder(StreamDecoder* decoder);
// The length in frames at the mix rate.
int64_t vorami_kitDecoderLength(const StreamDecoder* decoder);
// Decodes up to `frames` frames into `stereo`; fewer only at the end of
// the data (or where the data breaks off).
int vorami_kitDecoderRead(StreamDecoder* decoder, float* stereo, int frames);
// Moves to `frame` (at the mix rate) for the next read.
void vorami_kitDecoderSeek(StreamDecoder* decoder, int64_t frame);
