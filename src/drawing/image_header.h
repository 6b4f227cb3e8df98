// A look at an image file's header before the image loader decodes it.
#pragma once
#include <cstdint>

// A look at an image file's header before the image loader decodes it. The
// loader trusts the header: it allocates and decodes the whole picture the
// header describes even when the file holds a few bytes of it, so a tiny
// damaged file could take seconds and hundreds of megabytes to load.

// False for a BMP, TGA, PSD, DDS or Radiance HDR image of no pixels (a
// width or height of 0); for one of these or a JPEG image whose header
// promises more pixels than the rest of the file could hold, even at the
// format's best compression; for a BMP with a depth or colour masks that
// leave no pixels to read; for a JPEG image with a segment the loader would
// skip back to for ever or with a Huffman table of no codes or of more than
// the 256 the loader has room for; for a DDS image naming more mipmap levels than
// its size has; for a PSD image of more than four channels, which the loader
// reads past its end; for a colour-mapped TGA image whose palette entries
// are wider than 32 bits, which overflow the loader's stack; and for an HDR image whose text header the
// loader would refuse (it then goes on with sizes it never set). True
// otherwise, also for files that cannot be read (the loader reports those
// itself).
bool vorami_imageHeaderFitsFile(const char* path);

// Whether a JPEG frame of `width` x `height` pixels can stand in a file of
// `fileSize` bytes: each 8 x 8 block of the picture takes at least a bit of
// the file.
bool vorami_jpegFrameFitsFile(int64_t width, int64_t height, int64_t fileSize);

// False for a JPEG image with a scan that uses a Huffman table no segment
// before it defined. The loader's own decoder then reads the table from
// whatever memory earlier work left behind, and may abort the process. A
// JPEG without tables of its own (as video frames are stored) is valid, and
// libjpeg reads it with the standard tables, so this applies only to files
// that go to the loader. True otherwise, also for files that cannot be read.
bool vorami_jpegScansHaveTheirTables(const char* path);
