// A look at an image file's header before the image loader decodes it.
#include "drawing/image_header.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

using File = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

// The file's first bytes, enough for every header below but JPEG's markers.
struct Head {
  uint8_t bytes[160] = {};
  size_t count = 0;
  int64_t fileSize = 0;

  unsigned byte(size_t at) const { return at < count ? bytes[at] : 0; }
  uint32_t little16(size_t at) const { return byte(at) | byte(at + 1) << 8; }
  uint32_t little32(size_t at) const { return little16(at) | little16(at + 2) << 16; }
  uint32_t big16(size_t at) const { return byte(at) << 8 | byte(at + 1); }
  uint32_t big32(size_t at) const { return big16(at) << 16 | big16(at + 2); }
  bool startsWith(const char* magic) const {
    size_t length = std::strlen(magic);
    return count >= length && std::memcmp(bytes, magic, length) == 0;
  }
};

int64_t ceilDiv(int64_t value, int64_t by) { return (value + by - 1) / by; }

// Products of header fields, held below 2^62 so that sums of a few of them
// cannot overflow either: far more than any file holds.
int64_t times(int64_t a, int64_t b) {
  constexpr int64_t kHuge = int64_t(1) << 62;
  int64_t product = 0;
  return __builtin_mul_overflow(a, b, &product) || product > kHuge ? kHuge : product;
}

// A picture without a pixel leaves the loader a side of any length to make
// a texture of, which can take minutes.
bool hasPixels(int64_t width, int64_t height) { return width > 0 && height > 0; }

// Windows bitmaps are never compressed where the loader reads them, so every
// row is in the file; 16- and 32-bit ones with masks in the file need a
// red, a green and a blue one.
bool bmpFits(const Head& head) {
  const uint32_t headerSize = head.little32(14);
  const bool core = headerSize == 12;
  const int64_t width = core ? head.little16(18) : std::abs(int64_t(int32_t(head.little32(18))));
  const int64_t height = core ? head.little16(20) : std::abs(int64_t(int32_t(head.little32(22))));
  const uint32_t depth = core ? head.little16(24) : head.little16(28);
  if (depth != 1 && depth != 4 && depth != 8 && depth != 16 && depth != 24 && depth != 32) return false;
  const bool masksInFile = !core && (head.little32(30) == 3 || headerSize >= 108);
  if ((depth == 16 || depth == 32) && masksInFile &&
      (head.little32(54) == 0 || head.little32(58) == 0 || head.little32(62) == 0))
    return false;
  return hasPixels(width, height) && times(ceilDiv(width * depth, 8), height) <= head.fileSize;
}

// TGA has no signature: a header the loader would take for one is checked,
// also one cut short, whose missing bytes the loader reads as 0.
bool looksLikeTga(const Head& head) {
  const unsigned type = head.byte(2), depth = head.byte(16);
  return head.byte(1) <= 1 && (type == 1 || type == 2 || type == 3 || type == 9 || type == 10 || type == 11) &&
         (depth == 8 || depth == 15 || depth == 16 || depth == 24 || depth == 32);
}

// Raw pixels, or run-length packets of at most 128 pixels, each with its
// one-byte header and one pixel value.
bool tgaFits(const Head& head) {
  if (!hasPixels(head.little16(12), head.little16(14))) return false;
  // A colour-mapped image's pixels take the size of its palette entries,
  // which the loader copies through a buffer of four bytes on its stack. The
  // loader takes any file with a colour map for one, whatever its type says.
  const bool mapped = head.byte(1) == 1 || head.byte(2) == 1 || head.byte(2) == 9;
  if (mapped && head.byte(7) > 32) return false;
  const int64_t pixels = int64_t(head.little16(12)) * head.little16(14);
  const int64_t pixelBytes = ceilDiv(head.byte(16), 8);
  const int64_t data = head.byte(2) >= 9 ? ceilDiv(pixels, 128) * (1 + pixelBytes) : pixels * pixelBytes;
  return 18 + data <= head.fileSize;
}

// Photoshop: at the least the first channel, behind the colour, resource and
// layer sections and the compression field: raw, or each row packed at
// 2 bytes per 128 pixels behind its 2-byte length.
// Walks the packed channels as the loader decodes them, behind the table of
// row lengths it skips: a run or copy that reaches past a channel's pixels
// is written past the end of the picture, so such a file does not fit.
// Bytes past the end read as 0, a copy of one byte, which always fits, so
// the walk ends with the file.
bool psdRunsFit(std::FILE* file, int64_t dataStart, int64_t pixels, int channels) {
  if (std::fseek(file, long(dataStart), SEEK_SET) != 0) return true;
  for (int channel = 0; channel < channels; ++channel) {
    for (int64_t count = 0; count < pixels;) {
      const int length = std::fgetc(file);
      if (length == EOF) return true;
      if (length == 128) continue;
      const int64_t run = length < 128 ? length + 1 : 257 - length;
      if (count + run > pixels) return false;
      count += run;
      if (length < 128 ? std::fseek(file, long(run), SEEK_CUR) != 0 : std::fgetc(file) == EOF) return true;
    }
  }
  return true;
}

// More than four channels (extra alpha or spot channels) the loader decodes
// into four but reports as many as the file has, so the texture maker reads
// and flips rows past the end of the picture; such a file is refused.
bool psdFits(std::FILE* file, const Head& head) {
  const int64_t height = head.big32(14), width = head.big32(18);
  if (!hasPixels(width, height) || head.big16(12) > 4) return false;
  int64_t at = 26;
  for (int section = 0; section < 3; ++section) {
    uint8_t length[4] = {};
    if (std::fseek(file, long(at), SEEK_SET) != 0 || std::fread(length, 1, 4, file) != 4) return false;
    at += 4 + (int64_t(length[0]) << 24 | length[1] << 16 | length[2] << 8 | length[3]);
  }
  if (at + 2 > head.fileSize || std::fseek(file, long(at), SEEK_SET) != 0) return false;
  const bool raw = std::fgetc(file) == 0 && std::fgetc(file) == 0;
  if (raw) return at + 2 + times(width, height) <= head.fileSize;
  const int channels = int(head.big16(12));
  return 26 + times(height, 2 + 2 * ceilDiv(width, 128)) <= head.fileSize &&
         psdRunsFit(file, at + 2 + times(times(height, channels), 2), times(width, height), std::min(channels, 4));
}

// DirectDraw surfaces: the top level, in 4 x 4 blocks of 8 or 16 bytes
// when compressed, at its bit depth when not, and no more mipmap levels
// than its size has.
bool ddsFits(const Head& head) {
  const int64_t height = head.little32(12), width = head.little32(16);
  const bool compressed = (head.little32(80) & 4) != 0;
  const bool dxt1 = compressed && std::memcmp(head.bytes + 84, "DXT1", 4) == 0;
  const int64_t data = compressed ? times(times(ceilDiv(width, 4), ceilDiv(height, 4)), dxt1 ? 8 : 16)
                                  : times(times(width, height), ceilDiv(head.little32(88), 8));
  // The loader steps through every mipmap level the header names; a chain
  // is never longer than the halvings of the longer side.
  const bool mipmapped = (head.little32(108) & 0x400000) != 0;
  int64_t levels = 1;
  for (int64_t side = std::max(width, height); side > 1; side /= 2) ++levels;
  if (mipmapped && head.little32(28) > levels) return false;
  return hasPixels(width, height) && 128 + data <= head.fileSize;
}

// The loader reads a byte past the end of the file as 0.
int loaderByte(std::FILE* file) {
  const int c = std::fgetc(file);
  return c == EOF ? 0 : c;
}

// Radiance: below the text header, rows of 4 bytes a pixel, or rows of
// runs (a 4-byte row header, then for each channel counts with their bytes)
// where the rest of the file is read as plain pixels once a row header
// fails. The loader never ends on a run count of 0 (which is also what it
// reads past the end) and writes past its row for a count that overruns it,
// so every row of runs is walked to check its length and counts.
bool hdrRunsFit(std::FILE* file, long width, long height) {
  for (long row = 0; row < height; ++row) {
    const int first = loaderByte(file), second = loaderByte(file), high = loaderByte(file);
    if (first != 2 || second != 2 || (high & 0x80)) return true;
    // A row of another length fails the load, which the loader does not
    // survive once it has read the picture's size.
    const int low = loaderByte(file);
    if (((high << 8) | low) != width) return false;
    for (int channel = 0; channel < 4; ++channel) {
      for (long done = 0; done < width;) {
        const int count = loaderByte(file);
        const long run = count > 128 ? count - 128 : count;
        if (count <= 0 || run > width - done) return false;
        if (std::fseek(file, count > 128 ? 1 : run, SEEK_CUR) != 0) return false;
        done += run;
      }
    }
  }
  return true;
}

// One line of the text header, without its end, as the loader reads it:
// at most 1023 characters, and a C string, so a zero byte ends it.
std::string headerLine(std::FILE* file) {
  std::string line;
  for (int c; (c = std::fgetc(file)) != EOF && c != '\n';)
    if (line.size() < 1023) line += char(c);
  line.resize(std::strlen(line.c_str()));
  return line;
}

// The text header: lines up to a blank one, one of which names the RGBE
// format, then "-Y height +X width". The loader goes on with sizes it never
// set when it refuses a header, so a header it would refuse is refused here.
bool hdrFits(std::FILE* file, int64_t fileSize) {
  if (std::fseek(file, 0, SEEK_SET) != 0 || headerLine(file) != "#?RADIANCE") return false;
  bool rgbe = false;
  for (std::string line = headerLine(file); !line.empty(); line = headerLine(file))
    rgbe |= line == "FORMAT=32-bit_rle_rgbe";
  const std::string resolution = headerLine(file);
  if (!rgbe || resolution.compare(0, 3, "-Y ") != 0) return false;
  char* rest = nullptr;
  const long height = std::strtol(resolution.c_str() + 3, &rest, 10);
  while (*rest == ' ') ++rest;
  if (std::strncmp(rest, "+X ", 3) != 0) return false;
  const long width = std::strtol(rest + 3, nullptr, 10);
  if (!hasPixels(width, height)) return false;
  const bool runs = width >= 8 && width < 32768;
  const int64_t row = runs ? 4 + 4 * 2 * ceilDiv(width, 127) : times(4, width);
  if (times(height, row) > fileSize) return false;
  return !runs || hdrRunsFit(file, width, height);
}

// JPEG, read as the loader reads it: a marker is a 0xFF byte, any more
// 0xFF bytes and its kind, and a byte read past the end reads as 0.
struct JpegReader {
  std::FILE* file;

  int byte() { return loaderByte(file); }
  bool atEnd() { return std::feof(file) != 0; }
  long length() {
    const int high = byte();
    return long(high) << 8 | byte();
  }
  // The next marker's kind, or -1 where another byte stands.
  int marker() {
    int c = byte();
    if (c != 0xFF) return -1;
    while (c == 0xFF && !atEnd()) c = byte();
    return c;
  }
  // Entropy-coded data runs up to a marker other than a restart; the
  // reader is left at that marker.
  void skipScan() {
    for (int c = byte(); !atEnd(); c = byte()) {
      if (c != 0xFF) continue;
      while (c == 0xFF && !atEnd()) c = byte();
      if (c != 0 && (c < 0xD0 || c > 0xD7)) {
        std::fseek(file, -2, SEEK_CUR);
        return;
      }
    }
  }
};

// The loader skips an application or comment segment by its length: one
// shorter than its own length field sends it back to the marker, for ever.
// The loader stores a Huffman table's values in room for 256 without
// counting them; a table of more codes, or of none, is no table a JPEG
// encoder writes.
bool huffmanTablesFit(JpegReader& jpeg, long length) {
  while (length >= 17 && !jpeg.atEnd()) {
    jpeg.byte();
    int codes = 0;
    for (int size = 0; size < 16; ++size) codes += jpeg.byte();
    if (codes == 0 || codes > 256) return false;
    for (int i = 0; i < codes; ++i) jpeg.byte();
    length -= 17 + codes;
  }
  return true;
}

// Marks the Huffman tables a segment defines, as the loader reads them: a
// byte of class and number, 16 counts, the values. Tables the loader
// refuses (a class above 1, a number above 3) mark nothing.
void noteHuffmanTables(JpegReader& jpeg, long length, bool defined[2][4]) {
  while (length >= 17 && !jpeg.atEnd()) {
    const int kind = jpeg.byte();
    int codes = 0;
    for (int size = 0; size < 16; ++size) codes += jpeg.byte();
    for (int i = 0; i < codes; ++i) jpeg.byte();
    if ((kind >> 4) <= 1 && (kind & 15) <= 3) defined[kind >> 4][kind & 15] = true;
    length -= 17 + codes;
  }
}

// Whether each component of a scan names DC and AC tables defined before
// it; numbers above 3 the loader refuses by itself.
bool scanTablesDefined(JpegReader& jpeg, const bool defined[2][4]) {
  const int components = jpeg.byte();
  for (int i = 0; i < components && !jpeg.atEnd(); ++i) {
    jpeg.byte();  // the component's number
    const int dc = jpeg.byte(), ac = dc & 15;
    if ((dc >> 4 <= 3 && !defined[0][dc >> 4]) || (ac <= 3 && !defined[1][ac])) return false;
  }
  return true;
}

bool jpegFits(std::FILE* file, int64_t fileSize) {
  JpegReader jpeg{file};
  if (std::fseek(file, 0, SEEK_SET) != 0 || jpeg.marker() != 0xD8) return true;  // no JPEG to the loader
  for (;;) {
    const int kind = jpeg.marker();
    if (jpeg.atEnd() || kind == 0xD9) return true;
    if (kind < 0) continue;  // the loader looks on for a marker
    const long at = std::ftell(file);
    const long length = jpeg.length();
    const bool skippedByLength = (kind >= 0xE0 && kind <= 0xEF) || kind == 0xFE;
    if (skippedByLength && length < 2) return false;
    if (length < 2) return true;  // the loader fails on such a segment
    if (kind >= 0xC0 && kind <= 0xC2) {
      jpeg.byte();
      const int64_t height = jpeg.length(), width = jpeg.length();
      if (!vorami_jpegFrameFitsFile(width, height, fileSize)) return false;
    }
    if (kind == 0xC4 && !huffmanTablesFit(jpeg, length - 2)) return false;
    if (std::fseek(file, at + length, SEEK_SET) != 0) return true;
    if (kind == 0xDA) jpeg.skipScan();
  }
}

}  // namespace

bool vorami_jpegFrameFitsFile(int64_t width, int64_t height, int64_t fileSize) {
  return ceilDiv(width, 8) * ceilDiv(height, 8) <= 8 * fileSize;
}

bool vorami_imageHeaderFitsFile(const char* path) {
  File file(std::fopen(path, "rb"), std::fclose);
  if (!file) return true;
  Head head;
  head.count = std::fread(head.bytes, 1, sizeof head.bytes, file.get());
  if (std::fseek(file.get(), 0, SEEK_END) != 0) return true;
  head.fileSize = std::ftell(file.get());
  // The loader takes a file for a JPEG before anything else.
  if (head.byte(0) == 0xFF && !jpegFits(file.get(), head.fileSize)) return false;
  if (head.startsWith("BM")) return bmpFits(head);
  if (head.startsWith("8BPS")) return psdFits(file.get(), head);
  if (head.startsWith("DDS ")) return ddsFits(head);
  if (head.startsWith("#?RADIANCE\n")) return hdrFits(file.get(), head.fileSize);
  if (head.startsWith("\x89PNG")) return true;  // its pixels are checked against its data
  if (looksLikeTga(head)) return tgaFits(head);
  return true;
}

bool vorami_jpegScansHaveTheirTables(const char* path) {
  File file(std::fopen(path, "rb"), std::fclose);
  if (!file) return true;
  JpegReader jpeg{file.get()};
  if (jpeg.marker() != 0xD8) return true;  // no JPEG to the loader
  bool defined[2][4] = {};
  bool baseline = false;
  for (;;) {
    const int kind = jpeg.marker();
    if (jpeg.atEnd() || kind == 0xD9) return true;
    if (kind < 0) continue;  // the loader looks on for a marker
    const long at = std::ftell(file.get());
    const long length = jpeg.length();
    if (length < 2) return true;  // the loader fails on such a segment
    // The loader decodes baseline frames only; it refuses a scan before a
    // frame and any other frame (progressive, lossless, arithmetic) itself.
    if (kind == 0xC0 || kind == 0xC1) baseline = true;
    const bool otherFrame = kind >= 0xC2 && kind <= 0xCF && kind != 0xC4 && kind != 0xC8 && kind != 0xCC;
    if (otherFrame || (kind == 0xDA && !baseline)) return true;
    if (kind == 0xC4) noteHuffmanTables(jpeg, length - 2, defined);
    if (kind == 0xDA && !scanTablesDefined(jpeg, defined)) return false;
    if (std::fseek(file.get(), at + length, SEEK_SET) != 0) return true;
    if (kind == 0xDA) jpeg.skipScan();
  }
}
