// A GIF made by ffmpeg from the capture's frames, with a palette of its own and no sound.
#include "run/capture/gif_file.h"

#include <cstdio>

#include "run/capture/video_pipe.h"

namespace {

// A GIF counts a frame's time in hundredths of a second, and players show a
// frame of one hundredth for a tenth: above 50 frames a second, a GIF would
// play slowly.
constexpr int kMostGifFramesPerSecond = 50;

// Any size, at most 50 frames a second, and a palette made from the whole
// video in the same pass, so ffmpeg holds every frame until the end.
FfmpegEncoding gifEncoding(int framesPerSecond) {
  std::string rate =
      framesPerSecond > kMostGifFramesPerSecond ? "fps=" + std::to_string(kMostGifFramesPerSecond) + "," : "";
  return {false,
          rate +
              "split[frames][copy];[copy]palettegen=stats_mode=full[palette];"
              "[frames][palette]paletteuse=dither=sierra2_4a",
          {"-c:v", "gif"}};
}

}  // namespace

std::unique_ptr<CaptureWriter> vorami_openGifFile(const CaptureOutput& output, std::string& mistake) {
  std::unique_ptr<CaptureWriter> gif = vorami_openFfmpegPipe(output, gifEncoding(output.framesPerSecond), mistake);
  if (!gif) return nullptr;
  std::string note = "a GIF has no sound, and its 256 colours are chosen for this video";
  if (output.framesPerSecond > kMostGifFramesPerSecond)
    note += "; it shows " + std::to_string(kMostGifFramesPerSecond) + " of the " +
            std::to_string(output.framesPerSecond) + " frames a second";
  std::fprintf(stderr, "vorami: %s\n", note.c_str());
  std::fflush(stderr);
  return gif;
}
