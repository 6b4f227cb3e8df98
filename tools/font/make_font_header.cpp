// Turns a fixed-width X11 bitmap font (a PCF file, gzip'd as Debian ships them) into a C++ header of glyph rows.
//
//   make_font_header FONT.pcf.gz OUT.h NAME
//
// OUT.h holds the printable ASCII glyphs (32 to 126) of the font as rows of
// bits, the leftmost pixel in the highest bit of the cell's width:
//   constexpr int NAMEWidth, NAMEHeight;          // the cell
//   constexpr unsigned NAMERows[95][NAMEHeight];   // glyph c at [c - 32]
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

enum : uint32_t { kMetrics = 1u << 2, kBitmaps = 1u << 3, kEncodings = 1u << 5 };
enum : uint32_t { kMostSignificantByteFirst = 1u << 2, kMostSignificantBitFirst = 1u << 3, kCompressed = 0x100 };

constexpr int kFirst = 32;
constexpr int kCount = 95;

struct Glyph {
  int left = 0, right = 0, width = 0, ascent = 0, descent = 0;
  uint32_t bitmap = 0;
};

[[noreturn]] void fail(const std::string& why) {
  std::fprintf(stderr, "make_font_header: %s\n", why.c_str());
  std::exit(1);
}

bool readAll(const char* path, std::vector<uint8_t>& bytes) {
  gzFile file = gzopen(path, "rb");
  if (!file) return false;
  uint8_t buffer[65536];
  int got = 0;
  while ((got = gzread(file, buffer, sizeof buffer)) > 0) bytes.insert(bytes.end(), buffer, buffer + got);
  const bool whole = got == 0;
  gzclose(file);
  return whole;
}

// Reads the font's tables, each in the byte order its own format word gives.
class Reader {
 public:
  explicit Reader(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}

  uint32_t format = 0;

  void seek(size_t at) { at_ = at; }
  uint32_t u8() {
    need(1);
    return bytes_[at_++];
  }
  uint32_t u16() {
    const uint32_t a = u8(), b = u8();
    return big() ? (a << 8 | b) : (b << 8 | a);
  }
  uint32_t u32() {
    const uint32_t a = u16(), b = u16();
    return big() ? (a << 16 | b) : (b << 16 | a);
  }
  int32_t s16() { return static_cast<int16_t>(u16()); }
  // The format word itself is always least significant byte first.
  void startTable(size_t offset) {
    seek(offset);
    format = 0;
    format = u32();
  }
  const uint8_t* data(size_t size) {
    need(size);
    return bytes_.data() + at_;
  }

 private:
  bool big() const { return (format & kMostSignificantByteFirst) != 0; }
  void need(size_t size) const {
    if (at_ + size > bytes_.size()) fail("the font file ends inside a table");
  }
  const std::vector<uint8_t>& bytes_;
  size_t at_ = 0;
};

}  // namespace

int main(int argc, char* argv[]) {
  if (argc != 4) fail("usage: make_font_header FONT.pcf.gz OUT.h NAME");
  std::vector<uint8_t> bytes;
  if (!readAll(argv[1], bytes)) fail(std::string("cannot read ") + argv[1]);
  Reader in(bytes);
  if (in.u32() != 0x70636601) fail("not a PCF font");
  const uint32_t tableCount = in.u32();
  size_t metrics = 0, bitmaps = 0, encodings = 0;
  for (uint32_t i = 0; i < tableCount; ++i) {
    const uint32_t type = in.u32();
    in.u32();  // format, repeated in the table
    in.u32();  // size
    const uint32_t offset = in.u32();
    if (type == kMetrics) metrics = offset;
    if (type == kBitmaps) bitmaps = offset;
    if (type == kEncodings) encodings = offset;
  }
  if (!metrics || !bitmaps || !encodings) fail("the font lacks metrics, bitmaps or encodings");

  in.startTable(encodings);
  const uint32_t firstColumn = in.u16(), lastColumn = in.u16(), firstRow = in.u16(), lastRow = in.u16();
  in.u16();  // default character
  // Only the first row of a two-byte encoding holds ASCII.
  std::vector<int> glyphOf(kCount, -1);
  for (int code = kFirst; code < kFirst + kCount; ++code) {
    if (firstRow != 0 || uint32_t(code) < firstColumn || uint32_t(code) > lastColumn || lastRow < firstRow) continue;
    in.seek(encodings + 14 + 2 * (uint32_t(code) - firstColumn));
    const uint32_t index = in.u16();
    if (index != 0xFFFF) glyphOf[code - kFirst] = int(index);
  }

  in.startTable(metrics);
  const bool compressed = (in.format & kCompressed) != 0;
  const uint32_t glyphCount = compressed ? in.u16() : in.u32();
  std::vector<Glyph> glyphs(glyphCount);
  for (Glyph& glyph : glyphs) {
    if (compressed) {
      glyph.left = int(in.u8()) - 0x80;
      glyph.right = int(in.u8()) - 0x80;
      glyph.width = int(in.u8()) - 0x80;
      glyph.ascent = int(in.u8()) - 0x80;
      glyph.descent = int(in.u8()) - 0x80;
    } else {
      glyph.left = in.s16();
      glyph.right = in.s16();
      glyph.width = in.s16();
      glyph.ascent = in.s16();
      glyph.descent = in.s16();
      in.u16();  // attributes
    }
  }

  in.startTable(bitmaps);
  const uint32_t rowPad = 1u << (in.format & 3);
  const bool leftBitHigh = (in.format & kMostSignificantBitFirst) != 0;
  if (in.u32() != glyphCount) fail("bitmaps and metrics count different glyphs");
  for (Glyph& glyph : glyphs) glyph.bitmap = in.u32();
  uint32_t sizes[4];
  for (uint32_t& size : sizes) size = in.u32();
  const uint8_t* data = in.data(sizes[in.format & 3]);
  // Scan units wider than a byte only reorder bytes when the byte and bit
  // orders differ; the fonts Debian ships use matching orders.
  if (((in.format & kMostSignificantByteFirst) != 0) != leftBitHigh && ((in.format >> 4) & 3) != 0)
    fail("mixed byte and bit orders are not supported");

  int width = 0, ascent = 0, descent = 0;
  for (int index : glyphOf) {
    if (index < 0 || uint32_t(index) >= glyphCount) continue;
    const Glyph& glyph = glyphs[size_t(index)];
    width = glyph.width > width ? glyph.width : width;
    ascent = glyph.ascent > ascent ? glyph.ascent : ascent;
    descent = glyph.descent > descent ? glyph.descent : descent;
  }
  const int height = ascent + descent;
  if (width <= 0 || width > 32 || height <= 0) fail("not a fixed-width font of at most 32 pixels");

  std::string out =
      "// Generated by make_font_header from " + std::string(argv[1]) + "; do not edit.\n#pragma once\n\n";
  const std::string name = argv[3];
  out += "constexpr int " + name + "Width = " + std::to_string(width) + ";\n";
  out += "constexpr int " + name + "Height = " + std::to_string(height) + ";\n";
  out += "constexpr unsigned " + name + "Rows[" + std::to_string(kCount) + "][" + std::to_string(height) + "] = {\n";
  for (int code = 0; code < kCount; ++code) {
    std::vector<uint32_t> rows(size_t(height), 0);
    const int index = glyphOf[size_t(code)];
    if (index >= 0 && uint32_t(index) < glyphCount) {
      const Glyph& glyph = glyphs[size_t(index)];
      const int bits = glyph.right - glyph.left;
      const uint32_t stride = ((uint32_t(bits) + 7) / 8 + rowPad - 1) / rowPad * rowPad;
      for (int row = 0; row < glyph.ascent + glyph.descent; ++row) {
        const int cellRow = ascent - glyph.ascent + row;
        if (cellRow < 0 || cellRow >= height) continue;
        for (int bit = 0; bit < bits; ++bit) {
          const size_t at = glyph.bitmap + uint32_t(row) * stride + uint32_t(bit) / 8;
          if (at >= sizes[in.format & 3]) fail("a glyph lies outside the bitmaps");
          const int shift = leftBitHigh ? 7 - bit % 8 : bit % 8;
          const int column = glyph.left + bit;
          if ((data[at] >> shift & 1) && column >= 0 && column < width)
            rows[size_t(cellRow)] |= 1u << (width - 1 - column);
        }
      }
    }
    out += "    {";
    for (int row = 0; row < height; ++row) out += (row ? ", " : "") + std::to_string(rows[size_t(row)]);
    out += "},  // " + std::to_string(code + kFirst) + "\n";
  }
  out += "};\n";
  FILE* file = std::fopen(argv[2], "wb");
  if (!file || std::fwrite(out.data(), 1, out.size(), file) != out.size() || std::fclose(file) != 0)
    fail(std::string("cannot write ") + argv[2]);
  return 0;
}
