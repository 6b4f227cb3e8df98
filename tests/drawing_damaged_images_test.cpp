// Damaged image files: headers that promise more picture than the file
// holds, and run-length data the decoder would loop on or write past its row
// with. Each fails to load as corrupt and the engine goes on loading images.
#include <SOIL/SOIL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "build_paths.h"
#include "drawing/image_header.h"
#include "drawing/images.h"
#include "engine_session.h"
#include "run_vorami.h"

namespace {

const std::string kFixtures = std::string(kSourceDir) + "/tests/fixtures/damaged_images/";

// Small files a fuzzer found, each of which once stalled, crashed or leaked
// the image loader, or loaded seconds of garbage.
const char* const kDamagedFiles[] = {
    "tga_size_past_its_data.tga",                // 24580 x 1028 pixels promised in 77 bytes
    "bmp_unknown_depth.bmp",                     // a depth no bitmap has
    "hdr_run_count_zero.hdr",                    // a run of no pixels, read for ever
    "hdr_row_of_other_length.hdr",               // a row of runs longer than the picture
    "dds_size_past_its_data.dds",                // a surface of billions of pixels
    "hdr_header_without_format.hdr",             // no RGBE format, no resolution line
    "psd_of_no_rows.psd",                        // 0 rows of a billion pixels each
    "dds_mipmaps_past_its_size.dds",             // a billion mipmap levels of 4 x 4 pixels
    "hdr_header_line_of_zero_bytes.hdr",         // a zero byte ends the header early
    "jpeg_segment_shorter_than_its_length.jpg",  // skipped back to, for ever
    "tga_header_cut_short.tga",                  // 8192 x 46210 pixels in a 17-byte header
    "hdr_row_header_cut_short.hdr",              // a row of runs of length 0, read past the end
    "psd_of_eight_channels.psd",                 // decoded into four channels, read as eight
    "png_code_lengths_out_of_range.png",         // the loader's own inflater aborts the process
    "psd_run_past_its_rows.psd",                 // a packed run written past the picture's end
    "tga_palette_entries_of_65_bits.tga",        // palette entries copied through 4 bytes of stack
    "tga_true_colour_mapped_by_34_bits.tga",     // the same through a map a true-colour type names
    "jpeg_huffman_table_of_300_codes.jpg",       // stored in room for 256
    "jpeg_picture_past_its_data.jpg",            // 11096 x 16416 pixels in 120 bytes, as libjpeg reads it
    "jpeg_scan_before_its_tables.jpg",           // Huffman tables read from stale memory, which can abort
};

TEST(DamagedImages, FailAsCorruptAndLeaveTheEngineLoadingImages) {
  startEngineWithWindow(64, 64);
  for (const char* name : kDamagedFiles) {
    SCOPED_TRACE(name);
    testing::internal::CaptureStderr();
    EXPECT_EQ(vorami_gfxLoadImage((kFixtures + name).c_str()), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "SOIL loading error: \nImage not of any known type, or corrupt\nvorami: loadImage(\"" + kFixtures + name +
                  "\") failed\n");
  }
  TempFolder folder;
  const std::string good = folder.file("good.tga");
  const std::vector<unsigned char> pixels(4 * 4 * 3, 200);
  ASSERT_TRUE(SOIL_save_image(good.c_str(), SOIL_SAVE_TYPE_TGA, 4, 4, 3, pixels.data()));
  EXPECT_NE(vorami_gfxLoadImage(good.c_str()), 0);
  stopEngine();
}

// JPEG files with damaged data that libjpeg reads, painting what is missing
// grey, as image viewers show them; the loader's own decoder crashed on them.
TEST(DamagedImages, JpegFilesWithDamagedDataLoadAsLibjpegReadsThem) {
  startEngineWithWindow(64, 64);
  for (const char* name : {"jpeg_data_cut_short.jpg", "jpeg_extraneous_bytes_before_a_marker.jpg"}) {
    SCOPED_TRACE(name);
    testing::internal::CaptureStderr();
    EXPECT_NE(vorami_gfxLoadImage((kFixtures + name).c_str()), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  }
  stopEngine();
}

// The decoder fails on this file without naming a reason; as the first
// failure of a run, the reason SOIL reports is then no text at all.
TEST(DamagedImages, FailureWithoutReasonWritesAnEmptyReason) {
  TempFolder folder;
  std::filesystem::copy_file(kFixtures + "jpeg_failing_without_reason.jpg", folder.file("first.jpg"));
  const DemoRun run = runDemo(folder, "size(64, 64) print(loadImage('first.jpg')) quit()");
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.out, "0\n");
  EXPECT_EQ(run.err, "SOIL loading error: \n\nvorami: loadImage(\"first.jpg\") failed\n");
}

// Whole files pass the header check; the same files cut short of their
// pixels do not, in every format SOIL writes.
TEST(DamagedImages, HeaderCheckPassesWholeFilesAndRefusesCutOnes) {
  TempFolder folder;
  struct Case {
    const char* name;
    int type;
    int channels;
  };
  const Case cases[] = {{"rgb.bmp", SOIL_SAVE_TYPE_BMP, 3},  {"rgba.bmp", SOIL_SAVE_TYPE_BMP, 4},
                        {"grey.tga", SOIL_SAVE_TYPE_TGA, 1}, {"rgba.tga", SOIL_SAVE_TYPE_TGA, 4},
                        {"rgb.dds", SOIL_SAVE_TYPE_DDS, 3},  {"rgba.dds", SOIL_SAVE_TYPE_DDS, 4}};
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const std::string path = folder.file(test.name);
    const std::vector<unsigned char> pixels(size_t(64) * 64 * test.channels, 90);
    ASSERT_TRUE(SOIL_save_image(path.c_str(), test.type, 64, 64, test.channels, pixels.data()));
    EXPECT_TRUE(vorami_imageHeaderFitsFile(path.c_str()));
    std::filesystem::resize_file(path, std::filesystem::file_size(path) / 2);
    EXPECT_FALSE(vorami_imageHeaderFitsFile(path.c_str()));
  }
  EXPECT_TRUE(vorami_imageHeaderFitsFile(folder.file("missing.png").c_str()));
}

}  // namespace
