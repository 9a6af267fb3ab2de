// GIF through giflib, reading from and writing to memory. Only the first
// frame is read; only palette images are written.

#include "platform/image/CodecInternal.h"

#include <algorithm>
#include <cstring>

#include <gif_lib.h>


namespace imaging::internal {

namespace {

// Handed to giflib as UserData; pos never passes the end of data, because ReadFromMemory advances
// it by no more than what is left.
struct ReadState {
  std::span<const uint8_t> data;
  size_t pos = 0;
};

// Returns fewer bytes than asked for at the end of the data, which giflib takes as a failed read:
// with 10 bytes left and len 16, it copies 10 and returns 10.
int ReadFromMemory(GifFileType* gif, GifByteType* buf, int len) {
  auto* state = static_cast<ReadState*>(gif->UserData);
  if (len <= 0) return 0;
  const size_t n = std::min(static_cast<size_t>(len), state->data.size() - state->pos);
  std::memcpy(buf, state->data.data() + state->pos, n);
  state->pos += n;
  return static_cast<int>(n);
}

int WriteToMemory(GifFileType* gif, const GifByteType* buf, int len) {
  auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
  if (len > 0) out->insert(out->end(), buf, buf + len);
  return len;
}

}  // namespace

std::optional<Image> DecodeGif(std::span<const uint8_t> data) {
  ReadState state{data, 0};
  int error = 0;
  GifFileType* gif = DGifOpen(&state, ReadFromMemory, &error);
  if (!gif) return std::nullopt;
  std::optional<Image> image;
  // The screen size is checked before giflib allocates any frame.
  if (IsAcceptableSize(gif->SWidth, gif->SHeight) && DGifSlurp(gif) == GIF_OK && gif->ImageCount > 0) {
    const SavedImage& frame = gif->SavedImages[0];
    // A frame's own colour map takes precedence over the one shared by the whole file.
    const ColorMapObject* map = frame.ImageDesc.ColorMap ? frame.ImageDesc.ColorMap : gif->SColorMap;
    const int32_t w = frame.ImageDesc.Width;
    const int32_t h = frame.ImageDesc.Height;
    // The image takes the frame's size, which can differ from the screen's, so it is checked in
    // its own right.
    if (map && map->ColorCount > 0 && map->ColorCount <= 256 && IsAcceptableSize(w, h) && frame.RasterBits) {
      image = Image::Create(w, h, 8);
      std::vector<Rgb> palette;
      for (int i = 0; i < map->ColorCount; ++i) {
        palette.push_back({map->Colors[i].Red, map->Colors[i].Green, map->Colors[i].Blue});
      }
      if (image && image->SetPalette(palette)) {
        for (int32_t y = 0; y < h; ++y) {
          const GifByteType* src = frame.RasterBits + static_cast<size_t>(y) * static_cast<size_t>(w);
          // GIF rows run from the top and Image rows from the bottom: in a frame 10 rows high, row
          // 0 goes to row 9. Only w bytes are copied, so the row padding stays zero.
          std::memcpy(image->Row(h - 1 - y), src, static_cast<size_t>(w));
        }
        GraphicsControlBlock gcb;
        // Image keeps transparency as a colour, not an index, so palette entries of the same
        // colour can no longer be told apart. An index outside the map is ignored.
        if (DGifSavedExtensionToGCB(gif, 0, &gcb) == GIF_OK && gcb.TransparentColor >= 0 &&
            gcb.TransparentColor < map->ColorCount) {
          image->SetTransColor(palette[static_cast<size_t>(gcb.TransparentColor)]);
        }
      } else {
        image.reset();
      }
    }
  }
  // The frame and its colour map belong to gif, so it is closed only once the pixels and palette
  // have been copied.
  DGifCloseFile(gif, &error);
  return image;
}

std::optional<std::vector<uint8_t>> EncodeGif(const Image& image) {
  if (!image.IsValid() || image.GetBpp() > 8) return std::nullopt;
  // giflib takes only colour maps whose size is a power of two: 5 colours give 8 entries, the last
  // 3 left black.
  int entries = 2;
  while (entries < image.GetPaletteSize()) entries *= 2;
  std::vector<GifColorType> colours(static_cast<size_t>(entries));
  int transparent = -1;
  for (int32_t i = 0; i < image.GetPaletteSize(); ++i) {
    const Rgb c = image.GetPaletteColor(i);
    colours[static_cast<size_t>(i)] = {c.red, c.green, c.blue};
    // GIF can mark a single index as transparent; the first entry with the transparent colour is
    // taken.
    if (transparent < 0 && image.GetTransColor() && c == *image.GetTransColor()) transparent = i;
  }
  std::vector<uint8_t> out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, WriteToMemory, &error);
  if (!gif) return std::nullopt;
  ColorMapObject* map = GifMakeMapObject(entries, colours.data());
  bool ok = map != nullptr;
  // The graphics control extension belongs to GIF89a, and the version goes out with the screen
  // descriptor, so it is set before that call.
  EGifSetGifVersion(gif, true);
  ok = ok && EGifPutScreenDesc(gif, image.GetWidth(), image.GetHeight(), 8, 0, map) == GIF_OK;
  if (ok && transparent >= 0) {
    GraphicsControlBlock gcb{};
    gcb.DisposalMode = DISPOSAL_UNSPECIFIED;
    gcb.TransparentColor = transparent;
    GifByteType ext[4];
    const size_t len = EGifGCBToExtension(&gcb, ext);
    // The extension applies to the image that follows it, so it must come before the image
    // descriptor.
    ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(len), ext) == GIF_OK;
  }
  ok = ok && EGifPutImageDesc(gif, 0, 0, image.GetWidth(), image.GetHeight(), false, nullptr) == GIF_OK;
  std::vector<GifPixelType> line(static_cast<size_t>(image.GetWidth()));
  for (int32_t y = image.GetHeight() - 1; ok && y >= 0; --y) {
    // giflib wants one index per byte, so 1-bit and 4-bit rows are unpacked here.
    for (int32_t x = 0; x < image.GetWidth(); ++x) line[static_cast<size_t>(x)] = image.GetPixelIndex(x, y);
    ok = EGifPutLine(gif, line.data(), image.GetWidth()) == GIF_OK;
  }
  // Closing writes the end of the file into out, so a failure here fails the whole encoding, and
  // out is complete only afterwards.
  if (EGifCloseFile(gif, &error) != GIF_OK) ok = false;
  GifFreeMapObject(map);
  if (!ok) return std::nullopt;
  return out;
}

}  // namespace imaging::internal
