#pragma once
// The sound kit: output, mixer, tracker modules, audio streams and the
// spectrum of the mix. All functions are called from the main thread; the
// kit mixes in the output's callback and decodes streams on a thread of its
// own.

struct FMUSIC_MODULE;
struct FSOUND_STREAM;
struct FSOUND_DSPUNIT;

// Codes of the last failure, as FSOUND_GetError reports them.
enum {
  FMOD_ERR_NONE = 0,
  FMOD_ERR_BUSY = 1,           // the kit is already open
  FMOD_ERR_UNINITIALIZED = 2,  // the kit is not open
  FMOD_ERR_INIT = 3,           // no output could be opened
  FMOD_ERR_FILE_NOTFOUND = 9,
  FMOD_ERR_FILE_FORMAT = 10,
  FMOD_ERR_MEMORY = 12,
  FMOD_ERR_INVALID_PARAM = 14,
};

// FSOUND_MPEGACCURATE asks for the exact length of MPEG audio; FSOUND_FREE
// lets the kit choose the channel a stream plays on.
enum { FSOUND_MPEGACCURATE = 0x20000, FSOUND_FREE = -1 };

// Opens the output at `mixrate` (the mixer runs at 44100 Hz), stereo,
// 16-bit. The channel count sets no limit and the flags change nothing:
// positions and the spectrum always follow the mix.
bool FSOUND_Init(int mixrate, int maxsoftwarechannels, unsigned int flags);
int FSOUND_GetError();
// Closes the output, frees every module and stream. Harmless when not open.
void FSOUND_Close();

FSOUND_DSPUNIT* FSOUND_DSP_GetFFTUnit();
bool FSOUND_DSP_SetActive(FSOUND_DSPUNIT* unit, bool active);
float* FSOUND_DSP_GetSpectrum();

FMUSIC_MODULE* FMUSIC_LoadSong(const char* name);
bool FMUSIC_PlaySong(FMUSIC_MODULE* module);
bool FMUSIC_IsFinished(FMUSIC_MODULE* module);
int FMUSIC_GetTime(FMUSIC_MODULE* module);
int FMUSIC_GetOrder(FMUSIC_MODULE* module);
int FMUSIC_GetPattern(FMUSIC_MODULE* module);
int FMUSIC_GetRow(FMUSIC_MODULE* module);
bool FMUSIC_FreeSong(FMUSIC_MODULE* module);

// Opens the whole file, whatever `mode`, `offset` and `length` say; MPEG
// audio always gets its exact length by a scan.
FSOUND_STREAM* FSOUND_Stream_Open(const char* name, unsigned int mode, int offset, int length);
// Returns the channel it plays on (always 0 here), -1 for a null stream.
int FSOUND_Stream_Play(int channel, FSOUND_STREAM* stream);
bool FSOUND_Stream_SetTime(FSOUND_STREAM* stream, int ms);
int FSOUND_Stream_GetTime(FSOUND_STREAM* stream);
int FSOUND_Stream_GetLengthMs(FSOUND_STREAM* stream);
// Stops the stream and rewinds it; the next play starts from 0.
bool FSOUND_Stream_Stop(FSOUND_STREAM* stream);
bool FSOUND_Stream_Close(FSOUND_STREAM* stream);
