// Decoders of stream files (MPEG audio, libsndfile's formats), resampled to the mix rate.
#include "sound_kit/stream_decoder.h"

#include <mpg123.h>
#include <sndfile.h>
#include <soxr.h>

#include <cstdio>
#include <memory>
#include <new>
#include <vector>

#include "sound_kit/errors.h"
#include "sound_kit/format.h"
#include "sound_kit/mpeg_probe.h"
#include "sound_kit/regular_file.h"

struct StreamDecoder {
  mpg123_handle* mpeg = nullptr;
  SNDFILE* sound = nullptr;
  // The file checked as a regular one: both decoders read it through our
  // calls, never by its name, which could lead elsewhere by now.
  std::FILE* file = nullptr;
  int channels = 2;  // of the file; MPEG audio is always decoded as stereo
  long rate = KIT_MIX_RATE;
  int64_t length = 0;
  std::vector<float> fileFrames;  // a block as the file has it, all channels
  // Between another rate and the mix rate: stereo frames at the file's rate
  // waiting for the resampler.
  soxr_t resampler = nullptr;
  std::vector<float> pending;
  size_t pendingStart = 0;
  size_t pendingCount = 0;
  bool fileEnded = false;
};

namespace {

constexpr int kBlockFrames = 1024;

// mpg123 reads through these, so it never opens the file by its name again.
mpg123_ssize_t mpegRead(void* file, void* bytes, size_t count) {
  size_t got = std::fread(bytes, 1, count, static_cast<std::FILE*>(file));
  return got == 0 && std::ferror(static_cast<std::FILE*>(file)) ? -1 : mpg123_ssize_t(got);
}
off_t mpegSeek(void* file, off_t offset, int whence) {
  return fseeko(static_cast<std::FILE*>(file), offset, whence) == 0 ? ftello(static_cast<std::FILE*>(file)) : -1;
}

// MPEG audio: every rate the decoder knows, always stereo floats, and the
// exact length by reading the file through once.
int openMpeg(StreamDecoder* decoder) {
  int result = MPG123_OK;
  decoder->mpeg = mpg123_new(nullptr, &result);
  if (!decoder->mpeg) return KIT_OUT_OF_MEMORY;
  mpg123_param(decoder->mpeg, MPG123_ADD_FLAGS,
               MPG123_QUIET | MPG123_FORCE_STEREO | MPG123_FORCE_FLOAT | MPG123_GAPLESS, 0.0);
  // A seek decodes frames before its target first, discarding their audio:
  // a frame's data may begin up to 511 bytes back, in the frames before it,
  // and its first half overlaps the frame before. The default of 4 frames
  // falls short on small frames (quiet or simple music at low rates), where
  // a seek plays silence for up to 100 ms; 32 make a seek sample-exact.
  mpg123_param(decoder->mpeg, MPG123_PREFRAMES, 32, 0.0);
  mpg123_format_none(decoder->mpeg);
  const long* rates = nullptr;
  size_t rateCount = 0;
  mpg123_rates(&rates, &rateCount);
  for (size_t i = 0; i < rateCount; ++i) mpg123_format(decoder->mpeg, rates[i], MPG123_STEREO, MPG123_ENC_FLOAT_32);
  std::rewind(decoder->file);
  if (mpg123_replace_reader_handle(decoder->mpeg, mpegRead, mpegSeek, nullptr) != MPG123_OK ||
      mpg123_open_handle(decoder->mpeg, decoder->file) != MPG123_OK)
    return KIT_FILE_UNREADABLE;
  int channels = 0;
  int encoding = 0;
  if (mpg123_getformat(decoder->mpeg, &decoder->rate, &channels, &encoding) != MPG123_OK) return KIT_UNKNOWN_FORMAT;
  if (mpg123_scan(decoder->mpeg) != MPG123_OK) return KIT_UNKNOWN_FORMAT;
  off_t samples = mpg123_length(decoder->mpeg);
  if (samples < 0) return KIT_UNKNOWN_FORMAT;
  decoder->length = samples;
  return KIT_OK;
}

// libsndfile reads through these, so it never sees the file's name: it
// would take a name ending in ".mp3" for MPEG audio and run its own decoder.
sf_count_t fileLength(void* file) {
  long at = std::ftell(static_cast<std::FILE*>(file));
  std::fseek(static_cast<std::FILE*>(file), 0, SEEK_END);
  long length = std::ftell(static_cast<std::FILE*>(file));
  std::fseek(static_cast<std::FILE*>(file), at, SEEK_SET);
  return length;
}
sf_count_t fileSeek(sf_count_t offset, int whence, void* file) {
  return std::fseek(static_cast<std::FILE*>(file), long(offset), whence) == 0
             ? std::ftell(static_cast<std::FILE*>(file))
             : -1;
}
sf_count_t fileRead(void* bytes, sf_count_t count, void* file) {
  return sf_count_t(std::fread(bytes, 1, size_t(count), static_cast<std::FILE*>(file)));
}
sf_count_t fileWrite(const void*, sf_count_t, void*) { return 0; }
sf_count_t fileTell(void* file) { return std::ftell(static_cast<std::FILE*>(file)); }

// libsndfile gives SF_COUNT_MAX for a length it cannot tell, as for Ogg
// audio whose last page is cut off; such a stream is as long as what decodes.
int64_t countFrames(StreamDecoder* decoder) {
  int64_t frames = 0;
  sf_count_t got;
  while ((got = sf_readf_float(decoder->sound, decoder->fileFrames.data(), kBlockFrames)) > 0) frames += got;
  sf_seek(decoder->sound, 0, SEEK_SET);
  return frames;
}

int openSoundFile(StreamDecoder* decoder) {
  static SF_VIRTUAL_IO calls = {fileLength, fileSeek, fileRead, fileWrite, fileTell};
  std::rewind(decoder->file);
  SF_INFO info{};
  decoder->sound = sf_open_virtual(&calls, SFM_READ, &info, decoder->file);
  // MPEG audio that failed the frame test is not played as MPEG here either.
  if (!decoder->sound || (info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG || info.channels < 1 ||
      info.samplerate < 1 || info.frames < 0)
    return KIT_UNKNOWN_FORMAT;
  decoder->channels = info.channels;
  decoder->rate = info.samplerate;
  decoder->fileFrames.resize(size_t(kBlockFrames) * size_t(info.channels));
  decoder->length = info.frames == SF_COUNT_MAX ? countFrames(decoder) : info.frames;
  return KIT_OK;
}

int startResampler(StreamDecoder* decoder) {
  soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
  soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
  soxr_error_t failure = nullptr;
  decoder->resampler = soxr_create(double(decoder->rate), double(KIT_MIX_RATE), 2, &failure, &io, &quality, nullptr);
  if (!decoder->resampler) return KIT_OUT_OF_MEMORY;
  decoder->pending.resize(size_t(kBlockFrames) * 2);
  // The length at the mix rate, rounded to the nearest frame.
  decoder->length = (decoder->length * KIT_MIX_RATE + decoder->rate / 2) / decoder->rate;
  return KIT_OK;
}

// Up to `frames` stereo frames at the file's rate.
int readFile(StreamDecoder* decoder, float* stereo, int frames) {
  if (decoder->mpeg) {
    size_t bytes = 0;
    int done = 0;
    while (done < frames) {
      int result = mpg123_read(decoder->mpeg, reinterpret_cast<unsigned char*>(stereo + done * 2),
                               size_t(frames - done) * 2 * sizeof(float), &bytes);
      done += int(bytes / (2 * sizeof(float)));
      if (result == MPG123_NEW_FORMAT) continue;
      if (result != MPG123_OK || bytes == 0) break;
    }
    return done;
  }
  int done = 0;
  while (done < frames) {
    int want = frames - done < kBlockFrames ? frames - done : kBlockFrames;
    sf_count_t got = sf_readf_float(decoder->sound, decoder->fileFrames.data(), want);
    if (got <= 0) break;
    const float* source = decoder->fileFrames.data();
    for (sf_count_t i = 0; i < got; ++i, source += decoder->channels, ++done) {
      stereo[done * 2] = source[0];
      stereo[done * 2 + 1] = source[decoder->channels > 1 ? 1 : 0];
    }
  }
  return done;
}

int readResampled(StreamDecoder* decoder, float* stereo, int frames) {
  int done = 0;
  while (done < frames) {
    if (decoder->pendingCount == 0 && !decoder->fileEnded) {
      decoder->pendingStart = 0;
      decoder->pendingCount = size_t(readFile(decoder, decoder->pending.data(), kBlockFrames));
      decoder->fileEnded = decoder->pendingCount == 0;
    }
    size_t used = 0;
    size_t made = 0;
    const float* input = decoder->pendingCount ? decoder->pending.data() + decoder->pendingStart * 2 : nullptr;
    soxr_process(decoder->resampler, input, decoder->pendingCount, &used, stereo + done * 2, size_t(frames - done),
                 &made);
    decoder->pendingStart += used;
    decoder->pendingCount -= used;
    done += int(made);
    if (!input && made == 0) break;  // the resampler is drained too
  }
  return done;
}

}  // namespace

StreamDecoder* vorami_kitOpenDecoder(const char* name, int& error) {
  std::FILE* file = vorami_kitOpenRegularFile(name);
  if (!file) {
    error = KIT_FILE_UNREADABLE;
    return nullptr;
  }
  MpegProbe probe = vorami_kitProbeMpeg(file);
  if (std::ferror(file)) {
    std::fclose(file);
    error = KIT_FILE_UNREADABLE;
    return nullptr;
  }
  // Broken MPEG audio goes to no decoder: each would resync through noise.
  if (probe == MPEG_BROKEN) {
    std::fclose(file);
    error = KIT_UNKNOWN_FORMAT;
    return nullptr;
  }
  StreamDecoder* opened = new (std::nothrow) StreamDecoder;
  if (!opened) {
    std::fclose(file);
    error = KIT_OUT_OF_MEMORY;
    return nullptr;
  }
  std::unique_ptr<StreamDecoder, void (*)(StreamDecoder*)> decoder(opened, vorami_kitCloseDecoder);
  decoder->file = file;
  try {
    error = probe == MPEG_AUDIO ? openMpeg(decoder.get()) : openSoundFile(decoder.get());
    if (error == KIT_OK && decoder->rate != KIT_MIX_RATE) error = startResampler(decoder.get());
  } catch (const std::bad_alloc&) {
    error = KIT_OUT_OF_MEMORY;
  }
  return error == KIT_OK ? decoder.release() : nullptr;
}

void vorami_kitCloseDecoder(StreamDecoder* decoder) {
  if (!decoder) return;
  if (decoder->mpeg) mpg123_delete(decoder->mpeg);
  if (decoder->sound) sf_close(decoder->sound);
  if (decoder->file) std::fclose(decoder->file);
  if (decoder->resampler) soxr_delete(decoder->resampler);
  delete decoder;
}

int64_t vorami_kitDecoderLength(const StreamDecoder* decoder) { return decoder->length; }

int vorami_kitDecoderRead(StreamDecoder* decoder, float* stereo, int frames) {
  return decoder->resampler ? readResampled(decoder, stereo, frames) : readFile(decoder, stereo, frames);
}

void vorami_kitDecoderSeek(StreamDecoder* decoder, int64_t frame) {
  int64_t fileFrame = decoder->resampler ? frame * decoder->rate / KIT_MIX_RATE : frame;
  if (decoder->mpeg)
    mpg123_seek(decoder->mpeg, off_t(fileFrame), SEEK_SET);
  else
    sf_seek(decoder->sound, sf_count_t(fileFrame), SEEK_SET);
  if (decoder->resampler) {
    soxr_clear(decoder->resampler);
    decoder->pendingCount = 0;
    decoder->fileEnded = false;
  }
}
