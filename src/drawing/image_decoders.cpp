// Image files decoded to 8-bit pixels: PNG and JPEG by libpng and libjpeg,
// the other formats by the image loader's own decoder.
#include "drawing/image_decoders.h"

#include <SOIL/SOIL.h>
#include <png.h>

#include <algorithm>

#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>

#include "drawing/image_header.h"

namespace {

// Both libraries report a fatal fault by a jump back to the decoding
// function; the buffers that function fills belong to its caller, so the
// jump skips no destructor and leaves none of them in doubt.

// Deflate packs at most 1032 bytes into one; a header promising more rows
// than that is damaged, and its picture is never allocated.
constexpr int64_t kMostDeflateRatio = 1032;

int64_t fileSize(std::FILE* file) {
  if (std::fseek(file, 0, SEEK_END) != 0) return -1;
  const long size = std::ftell(file);
  return std::fseek(file, 0, SEEK_SET) == 0 ? size : -1;
}

[[noreturn]] void pngFail(png_structp png, png_const_charp) { png_longjmp(png, 1); }
// Warnings name harmless oddities (an unusual colour profile): no fault.
void pngIgnore(png_structp, png_const_charp) {}

bool decodePng(std::FILE* file, int64_t size, DecodedImage& image, std::vector<png_bytep>& rows) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, pngFail, pngIgnore);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_init_io(png, file);
  png_read_info(png, info);
  const png_uint_32 width = png_get_image_width(png, info), height = png_get_image_height(png, info);
  const int64_t packedRows = int64_t(height) * (1 + int64_t(png_get_rowbytes(png, info)));
  if (packedRows > kMostDeflateRatio * size) png_error(png, "more picture than data");
  // Every colour type and depth becomes 8-bit grey, grey and alpha, RGB or
  // RGBA, a transparent colour becoming alpha; 16-bit channels keep their
  // high byte, as the image loader keeps it.
  png_set_strip_16(png);
  png_set_packing(png);
  png_set_palette_to_rgb(png);
  png_set_expand_gray_1_2_4_to_8(png);
  if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  image.width = int(width);
  image.height = int(height);
  image.channels = png_get_channels(png, info);
  const size_t rowBytes = png_get_rowbytes(png, info);
  image.pixels.resize(rowBytes * height);
  rows.resize(height);
  for (png_uint_32 row = 0; row < height; ++row) rows[row] = image.pixels.data() + row * rowBytes;
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

struct JpegErrors {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

[[noreturn]] void jpegFail(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->jump, 1); }
// A warning means damaged data, which libjpeg paints grey and goes on, as
// image viewers show such a file; the image loader's own decoder crashes on
// many of them.
void jpegQuiet(j_common_ptr) {}
void jpegNoMessage(j_common_ptr, int) {}

// CMYK as Adobe's programs write it holds each ink inverted.
void cmykRowToRgb(const unsigned char* cmyk, unsigned char* rgb, int width, bool inverted) {
  for (int x = 0; x < width; ++x, cmyk += 4, rgb += 3) {
    const int k = inverted ? cmyk[3] : 255 - cmyk[3];
    for (int c = 0; c < 3; ++c) rgb[c] = (unsigned char)(((inverted ? cmyk[c] : 255 - cmyk[c]) * k + 127) / 255);
  }
}

DecodeResult decodeJpeg(std::FILE* file, int64_t size, DecodedImage& image, std::vector<unsigned char>& cmykRow) {
  jpeg_decompress_struct info;
  JpegErrors errors;
  info.err = jpeg_std_error(&errors.manager);
  errors.manager.error_exit = jpegFail;
  errors.manager.emit_message = jpegNoMessage;
  errors.manager.output_message = jpegQuiet;
  jpeg_create_decompress(&info);
  if (setjmp(errors.jump)) {
    jpeg_destroy_decompress(&info);
    return DecodeResult::NotDecoded;
  }
  jpeg_stdio_src(&info, file);
  jpeg_read_header(&info, TRUE);
  // The header check's rule on the header as libjpeg reads it (the check
  // reads markers as the image loader does). libjpeg paints what is missing
  // grey, so a header promising more would cost the whole picture's memory
  // and time for nothing but grey.
  if (!vorami_jpegFrameFitsFile(info.image_width, info.image_height, size)) {
    jpeg_destroy_decompress(&info);
    return DecodeResult::Damaged;
  }
  const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
  const bool grey = info.jpeg_color_space == JCS_GRAYSCALE;
  info.out_color_space = cmyk ? JCS_CMYK : grey ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_start_decompress(&info);
  image.width = int(info.output_width);
  image.height = int(info.output_height);
  image.channels = grey ? 1 : 3;
  const size_t rowBytes = size_t(image.width) * image.channels;
  image.pixels.resize(rowBytes * image.height);
  cmykRow.resize(cmyk ? size_t(image.width) * 4 : 0);
  while (info.output_scanline < info.output_height) {
    unsigned char* out = image.pixels.data() + info.output_scanline * rowBytes;
    JSAMPROW row = cmyk ? cmykRow.data() : out;
    jpeg_read_scanlines(&info, &row, 1);
    if (cmyk) cmykRowToRgb(cmykRow.data(), out, image.width, info.saw_Adobe_marker);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return DecodeResult::Decoded;
}

}  // namespace

DecodeResult vorami_decodePngOrJpeg(const char* path, DecodedImage& image) {
  std::FILE* file = std::fopen(path, "rb");
  if (!file) return DecodeResult::NotDecoded;
  unsigned char magic[8] = {};
  const size_t count = std::fread(magic, 1, sizeof magic, file);
  const int64_t size = fileSize(file);
  DecodeResult result = DecodeResult::NotDecoded;
  std::vector<png_bytep> pngRows;
  std::vector<unsigned char> cmykRow;
  if (size > 0 && count == 8 && png_sig_cmp(magic, 0, 8) == 0)
    result = decodePng(file, size, image, pngRows) ? DecodeResult::Decoded : DecodeResult::Damaged;
  else if (size > 0 && count >= 3 && magic[0] == 0xFF && magic[1] == 0xD8 && magic[2] == 0xFF)
    result = decodeJpeg(file, size, image, cmykRow);
  std::fclose(file);
  return result;
}

bool vorami_decodeOtherFormat(const char* path, DecodedImage& image) {
  // SOIL's Photoshop decoder makes four channels a pixel whatever the file
  // holds but reports the file's own count, so the pixels of an RGB file
  // would be read three bytes apart; asked for a count, it converts to it.
  int wanted = SOIL_LOAD_AUTO;
  if (std::FILE* file = std::fopen(path, "rb")) {
    unsigned char head[14] = {};
    if (std::fread(head, 1, sizeof head, file) == sizeof head && std::memcmp(head, "8BPS", 4) == 0)
      wanted = (head[12] << 8 | head[13]) >= 4 ? SOIL_LOAD_RGBA : SOIL_LOAD_RGB;
    std::fclose(file);
  }
  int width = 0, height = 0, channels = 0;
  unsigned char* pixels = SOIL_load_image(path, &width, &height, &channels, wanted);
  if (!pixels) return false;
  image.width = width;
  image.height = height;
  image.channels = wanted == SOIL_LOAD_AUTO ? channels : wanted;
  image.pixels.assign(pixels, pixels + size_t(width) * height * image.channels);
  SOIL_free_image_data(pixels);
  return true;
}

void vorami_stretchLineToPowerOfTwo(DecodedImage& image) {
  if (std::min(image.width, image.height) != 1) return;
  const int length = std::max(image.width, image.height);
  int stretchedLength = 1;
  while (stretchedLength < length) stretchedLength *= 2;
  if (stretchedLength == length) return;
  // A decoder may name a size its pixels do not fill (no channels, or a
  // damaged file cut short): such a picture is left as it came.
  const size_t whole = size_t(length) * size_t(std::max(image.channels, 0));
  if (whole == 0 || image.pixels.size() < whole) return;
  // The loader's own arithmetic, so the line matches any column or row of a
  // wider picture of the same length.
  const int channels = image.channels;
  std::vector<unsigned char> stretched(size_t(stretchedLength) * channels);
  const float step = float(length - 1) / float(stretchedLength - 1);
  for (int at = 0; at < stretchedLength; ++at) {
    const float position = float(at) * step;
    const int before = std::min(int(position), length - 2);
    const float fraction = position - float(before);
    const unsigned char* first = &image.pixels[size_t(before) * channels];
    for (int channel = 0; channel < channels; ++channel) {
      const float value =
          0.5f + float(first[channel]) * (1.0f - fraction) + float(first[channels + channel]) * fraction;
      stretched[size_t(at) * channels + channel] = static_cast<unsigned char>(value);
    }
  }
  image.pixels.swap(stretched);
  (image.width == 1 ? image.height : image.width) = stretchedLength;
}
