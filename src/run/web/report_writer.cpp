// The report run's writer: the last picture and all the sound, kept in memory and handed to the page at the end.
#include "run/web/report_writer.h"

#include <emscripten/emscripten.h>
#include <png.h>

#include <csetjmp>

namespace {

// Gathers a run's output in memory and gives it to the page as two strings. While frames arrive,
// picture() keeps the newest one and sound() appends sample bytes; finish() then encodes both and
// calls the page's callback. The picture passes through vorami_pngOf, where libpng delivers its
// output to appendToVector, and then through vorami_base64. report_handed lives outside the
// writer, so vorami_reportHanded can answer without one.
bool report_handed = false;

// The page's callback; a page without one gets nothing.
EM_JS(void, handReportToPage, (double frames, const char* picture, const char* sound), {
  Module['voramiReported'] = true;
  if (Module['voramiReport']) Module['voramiReport'](frames, UTF8ToString(picture), UTF8ToString(sound));
});

void appendToVector(png_structp png, png_bytep data, png_size_t length) {
  // The io pointer is the vector given to png_set_write_fn; libpng delivers the file in pieces, so
  // each is appended.
  auto* bytes = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  bytes->insert(bytes->end(), data, data + length);
}

}  // namespace

bool ReportWriter::picture(std::shared_ptr<const CapturedPicture> picture, std::string&) {
  // Replacing the pointer lets go of the picture before it, so memory does not grow with the run's
  // pictures.
  last_ = std::move(picture);
  ++frames_;
  return true;
}

bool ReportWriter::sound(const int16_t* stereo, int frames, std::string&) {
  for (size_t i = 0; i < size_t(frames) * 2; ++i) {
    // Low byte first, whatever the machine's own order: -2 is 0xFFFE and gives FE, FF.
    sound_.push_back(uint8_t(uint16_t(stereo[i]) & 0xFF));
    sound_.push_back(uint8_t(uint16_t(stereo[i]) >> 8));
  }
  return true;
}

bool ReportWriter::finish(std::string& failure) {
  if (finished_) return true;
  // Set before the encoding, so a repeated call returns above and cannot call the page twice.
  finished_ = true;
  std::string picture = "data:image/png;base64,";
  if (last_) {
    std::vector<uint8_t> png = vorami_pngOf(*last_);
    if (png.empty()) {
      failure = "cannot make the report's picture";
      return false;
    }
    picture += vorami_base64(png.data(), png.size());
  }
  std::string sound = vorami_base64(sound_.data(), sound_.size());
  report_handed = true;
  handReportToPage(double(frames_), picture.c_str(), sound.c_str());
  return true;
}

bool vorami_openReportWriters(const CaptureOutput&, std::vector<std::unique_ptr<CaptureWriter>>& writers,
                              std::string&) {
  writers.push_back(std::make_unique<ReportWriter>());
  return true;
}

bool vorami_reportHanded() { return report_handed; }

std::string vorami_base64(const uint8_t* bytes, size_t count) {
  static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  text.reserve((count + 2) / 3 * 4);
  for (size_t i = 0; i < count; i += 3) {
    // Three bytes fill 24 bits and leave as four 6-bit digits. The single byte 0x4D gives the
    // group 0x4D0000, digits 19 and 16, then two pads: "TQ==".
    uint32_t group = uint32_t(bytes[i]) << 16;
    if (i + 1 < count) group |= uint32_t(bytes[i + 1]) << 8;
    if (i + 2 < count) group |= bytes[i + 2];
    text += kDigits[(group >> 18) & 63];
    text += kDigits[(group >> 12) & 63];
    text += i + 1 < count ? kDigits[(group >> 6) & 63] : '=';
    text += i + 2 < count ? kDigits[group & 63] : '=';
  }
  return text;
}

std::vector<uint8_t> vorami_pngOf(const CapturedPicture& picture) {
  std::vector<uint8_t> file;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return file;
  }
  // Made before setjmp, so a jump back from libpng does not skip its construction or its release.
  std::vector<uint8_t> row(size_t(picture.width) * 3);
  // libpng reports its failures by a long jump; nothing here needs undoing
  // but its own structures.
  if (setjmp(png_jmpbuf(png))) {  // NOLINT(cert-err52-cpp): libpng's way of failing
    png_destroy_write_struct(&png, &info);
    // A fresh vector, since `file` may already hold part of a PNG and callers take empty as
    // failure.
    return {};
  }
  png_set_write_fn(png, &file, appendToVector, nullptr);
  png_set_IHDR(png, info, png_uint_32(picture.width), png_uint_32(picture.height), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < picture.height; ++y) {
    const uint8_t* bgrx = &picture.bgrx[size_t(y) * size_t(picture.width) * 4];
    for (int x = 0; x < picture.width; ++x) {
      // Red and blue change places, and the fourth byte is dropped.
      row[size_t(x) * 3] = bgrx[x * 4 + 2];
      row[size_t(x) * 3 + 1] = bgrx[x * 4 + 1];
      row[size_t(x) * 3 + 2] = bgrx[x * 4];
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return file;
}
