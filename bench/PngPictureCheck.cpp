// Re-encodes PNG pictures with the imaging kit's writer and checks that
// nothing but the compression changed; reports sizes and encoding times.
//
//   png_picture_check [--repeat N] FILE.png...
//
// For each file (typically pictures pulled out of converted documents by
// bench/png_pictures.py): decodes it, encodes the image again (the fastest
// of N runs is timed), and compares with the file: every chunk but IDAT must
// be the same bytes (size, bit depth, colour type, palette, tRNS, pHYs,
// sRGB), the decoded images must be equal (pixels, palette, alpha,
// transparent colour, resolution), and the inflated IDAT data — the rows
// with their filter bytes — is reported as the same or not (a file from
// another writer may filter differently). Exit status 1 when a picture
// fails to decode or to encode, or differs in anything but its compression.
#include "platform/image/Image.h"

#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using imaging::Format;
using imaging::Image;

struct Chunks {
  std::vector<std::vector<uint8_t>> others;  // type and data of each chunk but IDAT
  std::vector<uint8_t> idat;                 // the IDAT data joined
};

Chunks Split(const std::vector<uint8_t>& png) {
  Chunks c;
  for (size_t p = 8; p + 12 <= png.size();) {
    const uint32_t n = (uint32_t{png[p]} << 24) | (uint32_t{png[p + 1]} << 16) | (uint32_t{png[p + 2]} << 8) | png[p + 3];
    if (n > png.size() - p - 12) break;
    const auto from = png.begin() + static_cast<long>(p) + 4;
    if (std::memcmp(&png[p + 4], "IDAT", 4) == 0) {
      c.idat.insert(c.idat.end(), from + 4, from + 4 + n);
    } else {
      c.others.emplace_back(from, from + 4 + n);
    }
    p += 12 + n;
  }
  return c;
}

std::vector<uint8_t> Inflate(const std::vector<uint8_t>& z) {
  std::vector<uint8_t> out;
  z_stream s{};
  if (inflateInit(&s) != Z_OK) return out;
  s.next_in = const_cast<Bytef*>(z.data());
  s.avail_in = static_cast<uInt>(z.size());
  uint8_t buf[1 << 16];
  int rc = Z_OK;
  while (rc == Z_OK) {
    s.next_out = buf;
    s.avail_out = sizeof buf;
    rc = inflate(&s, Z_NO_FLUSH);
    out.insert(out.end(), buf, buf + (sizeof buf - s.avail_out));
  }
  inflateEnd(&s);
  if (rc != Z_STREAM_END) out.clear();
  return out;
}

bool SameImage(const Image& a, const Image& b) {
  if (a.GetWidth() != b.GetWidth() || a.GetHeight() != b.GetHeight() || a.GetBpp() != b.GetBpp() ||
      a.GetXDpi() != b.GetXDpi() || a.GetYDpi() != b.GetYDpi() || a.GetTransColor() != b.GetTransColor() ||
      a.GetPaletteSize() != b.GetPaletteSize())
    return false;
  for (int32_t i = 0; i < a.GetPaletteSize(); ++i)
    if (a.GetPaletteColor(i) != b.GetPaletteColor(i)) return false;
  return std::ranges::equal(a.Bits(), b.Bits()) && std::ranges::equal(a.AlphaPlane(), b.AlphaPlane());
}

}  // namespace

int main(int argc, char** argv) {
  int repeat = 3;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--repeat") == 0 && i + 1 < argc) {
      repeat = std::max(1, std::atoi(argv[++i]));
    } else {
      files.emplace_back(argv[i]);
    }
  }
  if (files.empty()) {
    std::fprintf(stderr, "usage: png_picture_check [--repeat N] FILE.png...\n");
    return 2;
  }
  int failed = 0, sameRows = 0;
  uint64_t oldBytes = 0, newBytes = 0, rawBytes = 0;
  double seconds = 0;
  for (const std::string& name : files) {
    std::ifstream in(name, std::ios::binary);
    const std::vector<uint8_t> old{std::istreambuf_iterator<char>(in), {}};
    const std::optional<Image> image = Image::Decode(old, Format::kPng);
    if (!image) {
      std::printf("FAIL %s: does not decode\n", name.c_str());
      ++failed;
      continue;
    }
    std::optional<std::vector<uint8_t>> encoded;
    double best = 1e30;
    for (int r = 0; r < repeat; ++r) {
      const auto start = std::chrono::steady_clock::now();
      encoded = image->Encode(Format::kPng);
      best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    if (!encoded) {
      std::printf("FAIL %s: does not encode\n", name.c_str());
      ++failed;
      continue;
    }
    const Chunks a = Split(old), b = Split(*encoded);
    const std::vector<uint8_t> rowsA = Inflate(a.idat), rowsB = Inflate(b.idat);
    const std::optional<Image> again = Image::Decode(*encoded, Format::kPng);
    std::string problems;
    if (a.others != b.others) problems += " chunks other than IDAT differ;";
    if (!again || !SameImage(*image, *again)) problems += " decoded images differ;";
    if (rowsB.empty()) problems += " IDAT does not inflate;";
    const bool rowsSame = !rowsA.empty() && rowsA == rowsB;
    sameRows += rowsSame;
    std::printf("%s %s: %dx%d, %zu -> %zu bytes, %.2f ms, %s\n", problems.empty() ? "OK" : "FAIL", name.c_str(),
                image->GetWidth(), image->GetHeight(), old.size(), encoded->size(), best * 1e3,
                rowsSame ? "same rows and filters" : "rows or filters differ");
    if (!problems.empty()) {
      std::printf("  %s\n", problems.c_str());
      ++failed;
    }
    oldBytes += old.size();
    newBytes += encoded->size();
    rawBytes += rowsB.size();
    seconds += best;
  }
  std::printf("%zu pictures, %d failed, %d with the same rows and filters; %llu -> %llu bytes (%.4f of before; "
              "%llu bytes of rows); encoding %.1f ms (%.0f MB/s of rows)\n",
              files.size(), failed, sameRows, static_cast<unsigned long long>(oldBytes),
              static_cast<unsigned long long>(newBytes), oldBytes ? static_cast<double>(newBytes) / oldBytes : 0.0,
              static_cast<unsigned long long>(rawBytes), seconds * 1e3, seconds > 0 ? rawBytes / seconds / 1e6 : 0.0);
  return failed ? 1 : 0;
}
