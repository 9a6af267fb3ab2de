// JPEG through libjpeg. libjpeg reports fatal errors through error_exit,
// which must not return: it long-jumps back to the decoder's entry. Every
// object that outlives the jump is declared before setjmp, and no C++
// object is created in the frames the jump crosses.

#include "platform/image/CodecInternal.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>


namespace imaging::internal {

namespace {

// libjpeg is handed only the address of pub and keeps it in cinfo->err. ErrorExit casts that
// pointer back to the whole struct to reach jump, which works only while pub is the first member.
struct ErrorManager {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
};

// Returns control to the setjmp of whichever codec function is running; setjmp then yields 1 and
// that function's cleanup branch destroys the libjpeg object.
void ErrorExit(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
  std::longjmp(err->jump, 1);
}

// Replaces the default handler, which prints to stderr. Data that libjpeg merely warns about
// therefore decodes without a message.
void SilentMessage(j_common_ptr) {}

}  // namespace

std::optional<Image> DecodeJpeg(std::span<const uint8_t> data) {
  if (data.empty()) return std::nullopt;
  jpeg_decompress_struct cinfo;
  ErrorManager err;
  std::optional<Image> image;
  std::vector<uint8_t> row;
  cinfo.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = ErrorExit;
  err.pub.output_message = SilentMessage;
  // Armed before the first libjpeg call that may fail, since ErrorExit needs a filled err.jump.
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    return std::nullopt;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, data.data(), static_cast<unsigned long>(data.size()));
  jpeg_read_header(&cinfo, TRUE);
  // Each side of a JPEG fits 16 bits, so the pixel count is the limit that matters: 20000 x 20000
  // is refused although both sides are in range.
  if (!IsAcceptableSize(cinfo.image_width, cinfo.image_height)) {
    jpeg_destroy_decompress(&cinfo);
    return std::nullopt;
  }
  const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
  const bool grey = cinfo.jpeg_color_space == JCS_GRAYSCALE;
  // libjpeg turns YCCK into CMYK but not CMYK into RGB, so four-component files are fetched as
  // CMYK and converted in the loop below.
  cinfo.out_color_space = cmyk ? JCS_CMYK : (grey ? JCS_GRAYSCALE : JCS_RGB);
  jpeg_start_decompress(&cinfo);
  const auto w = static_cast<int32_t>(cinfo.output_width);
  const auto h = static_cast<int32_t>(cinfo.output_height);
  const int comps = cinfo.output_components;
  // Create gives an 8-bit image a palette of 256 grey levels, so a grey sample can be stored
  // directly as its index.
  image = Image::Create(w, h, grey ? 8 : 24);
  if (!image || (comps != 1 && comps != 3 && comps != 4)) {
    jpeg_destroy_decompress(&cinfo);
    return std::nullopt;
  }
  row.resize(static_cast<size_t>(w) * static_cast<size_t>(comps));
  // Adobe writes CMYK JPEGs inverted.
  const bool inverted = cinfo.saw_Adobe_marker;
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW rows[1] = {row.data()};
    // Taken before the read, which advances output_scanline. With h = 10 the first scanline goes
    // to Row(9), the top row.
    const auto y = static_cast<int32_t>(cinfo.output_scanline);
    if (jpeg_read_scanlines(&cinfo, rows, 1) != 1) break;
    uint8_t* dst = image->Row(h - 1 - y);
    for (int32_t x = 0; x < w; ++x) {
      const uint8_t* s = row.data() + static_cast<size_t>(x) * comps;
      if (comps == 1) {
        dst[x] = s[0];
      } else if (comps == 3) {
        dst[3 * x] = s[2];
        dst[3 * x + 1] = s[1];
        dst[3 * x + 2] = s[0];
      } else {
        int c = s[0], m = s[1], yy = s[2], k = s[3];
        // From here 255 means no ink. Full cyan without black, stored plainly as 255, 0, 0, 0,
        // becomes 0, 255, 255, 255 and gives red 0, green 255, blue 255.
        if (!inverted) {
          c = 255 - c;
          m = 255 - m;
          yy = 255 - yy;
          k = 255 - k;
        }
        dst[3 * x] = static_cast<uint8_t>(yy * k / 255);
        dst[3 * x + 1] = static_cast<uint8_t>(m * k / 255);
        dst[3 * x + 2] = static_cast<uint8_t>(c * k / 255);
      }
    }
  }
  // Unit 1 is dots per inch, 2 dots per centimetre: 118 x 2.54 + 0.5 = 300.22 gives 300. Unit 0
  // states only an aspect ratio, so the default resolution stays.
  if (cinfo.density_unit == 1) {
    image->SetXDpi(cinfo.X_density);
    image->SetYDpi(cinfo.Y_density);
  } else if (cinfo.density_unit == 2) {
    image->SetXDpi(static_cast<int32_t>(cinfo.X_density * 2.54 + 0.5));
    image->SetYDpi(static_cast<int32_t>(cinfo.Y_density * 2.54 + 0.5));
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return image;
}

std::optional<std::vector<uint8_t>> EncodeJpeg(const Image& image, const JpegOptions& options) {
  if (!image.IsValid()) return std::nullopt;
  // Only palette images are written with one component; a 24-bit image takes three even if all its
  // pixels are grey.
  const bool grey = image.GetBpp() <= 8 && image.IsGrey();
  const int comps = grey ? 1 : 3;
  std::vector<uint8_t> row(static_cast<size_t>(image.GetWidth()) * comps);
  std::vector<uint8_t> out;
  jpeg_compress_struct cinfo;
  ErrorManager err;
  // Null and 0 make jpeg_mem_dest allocate the output itself. The block comes from malloc and
  // belongs to this function, hence std::free.
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  cinfo.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = ErrorExit;
  err.pub.output_message = SilentMessage;
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    return std::nullopt;
  }
  jpeg_create_compress(&cinfo);
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = static_cast<JDIMENSION>(image.GetWidth());
  cinfo.image_height = static_cast<JDIMENSION>(image.GetHeight());
  cinfo.input_components = comps;
  cinfo.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
  // Needs in_color_space set beforehand, and resets quality, coding and density, so those settings
  // must follow it.
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, options.quality < 1 ? 1 : (options.quality > 100 ? 100 : options.quality), TRUE);
  cinfo.optimize_coding = options.optimizeCoding ? TRUE : FALSE;
  if (options.progressive) jpeg_simple_progression(&cinfo);
  cinfo.density_unit = 1;
  cinfo.X_density = static_cast<UINT16>(image.GetXDpi());
  cinfo.Y_density = static_cast<UINT16>(image.GetYDpi());
  jpeg_start_compress(&cinfo, TRUE);
  const int32_t h = image.GetHeight();
  while (cinfo.next_scanline < cinfo.image_height) {
    // GetPixelColor resolves the palette, so every bit count shares this loop; y runs from h - 1
    // down because JPEG stores the top row first.
    const auto y = h - 1 - static_cast<int32_t>(cinfo.next_scanline);
    for (int32_t x = 0; x < image.GetWidth(); ++x) {
      const Rgb c = image.GetPixelColor(x, y);
      if (grey) {
        row[static_cast<size_t>(x)] = c.red;
      } else {
        row[3 * static_cast<size_t>(x)] = c.red;
        row[3 * static_cast<size_t>(x) + 1] = c.green;
        row[3 * static_cast<size_t>(x) + 2] = c.blue;
      }
    }
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  // buffer and size are final only after jpeg_finish_compress; the bytes are copied before the
  // block is freed.
  out.assign(buffer, buffer + size);
  jpeg_destroy_compress(&cinfo);
  std::free(buffer);
  return out;
}

}  // namespace imaging::internal
