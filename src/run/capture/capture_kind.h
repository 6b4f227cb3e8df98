// The kinds of output a capture makes, each named by the ending of OUT.
#pragma once

// Frames: a folder of PNG frames with audio.wav, for any name without a
// file's ending; the others are files encoded by ffmpeg.
enum class CaptureKind { Frames, Mp4, Mkv, Webm, Mov, Avi, Gif };
