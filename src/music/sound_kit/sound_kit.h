#pragma once
// The sound kit: output, mixer, tracker modules, audio streams and the
// spectrum of the mix. All functions are called from the main thread.

struct FMUSIC_MODULE;
struct FSOUND_STREAM;
struct FSOUND_DSPUNIT;

enum {
  FMOD_ERR_NONE = 0,
  FMOD_ERR_INIT = 3,
  FMOD_ERR_FILE_NOTFOUND = 9,
  FMOD_ERR_FILE_FORMAT = 10,
  FMOD_ERR_MEMORY = 12,
  FMOD_ERR_INVALID_PARAM = 14,
};

enum { FSOUND_MPEGACCURATE = 0x20000, FSOUND_FREE = -1 };

bool FSOUND_Init(int mixrate, int maxsoftwarechannels, unsigned int flags);
int FSOUND_GetError();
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

FSOUND_STREAM* FSOUND_Stream_Open(const char* name, unsigned int mode, int offset, int length);
int FSOUND_Stream_Play(int channel, FSOUND_STREAM* stream);
bool FSOUND_Stream_SetTime(FSOUND_STREAM* stream, int ms);
int FSOUND_Stream_GetTime(FSOUND_STREAM* stream);
int FSOUND_Stream_GetLengthMs(FSOUND_STREAM* stream);
bool FSOUND_Stream_Stop(FSOUND_STREAM* stream);
bool FSOUND_Stream_Close(FSOUND_STREAM* stream);
