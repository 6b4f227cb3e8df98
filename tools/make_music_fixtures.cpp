// Writes the music fixtures into a folder: the test song and the songs whose
// rows start on frame instants as MOD files, and a one-second 1 kHz tone as
// WAV, AIFF, Ogg Vorbis and MPEG Layer III at 44100 Hz, and as MPEG Layer III
// at 32000 Hz (mono).
//   make_music_fixtures DIR
#include <cstdio>
#include <string>

#include "music_fixtures.h"
#include "row_instant_songs.h"

int main(int argc, char* argv[]) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  bool ok = mod_writer::writeModFile(music_fixtures::testSong(), folder + "/test.mod");
  for (const music_fixtures::RowInstantSong& song : music_fixtures::rowInstantSongs())
    ok = mod_writer::writeModFile(song.song, folder + "/" + song.name + ".mod") && ok;

  music_fixtures::Tone tone;
  struct Output {
    const char* name;
    int format;
    int rate;
    int channels;
  };
  const Output outputs[] = {
      {"tone.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2},
      {"tone.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 44100, 2},
      {"tone.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 44100, 2},
      {"tone.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 44100, 2},
      {"tone32k.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 32000, 1},
  };
  for (const Output& output : outputs) {
    tone.format = output.format;
    tone.rate = output.rate;
    tone.channels = output.channels;
    tone.frames = output.rate;
    if (!music_fixtures::writeTone(folder + "/" + output.name, tone)) {
      std::fprintf(stderr, "cannot write %s/%s\n", folder.c_str(), output.name);
      ok = false;
    }
  }
  return ok ? 0 : 1;
}
