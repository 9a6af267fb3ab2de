// Image reading: image elements into PDFImage objects with shared,
// already-encoded pixel data (packed DIB or PNG).
#include "pdfreader/PDFDocument.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <optional>
#include <vector>

#include "pagemodel/PDFImage.h"
#include "pagemodel/PDFShape.h"
#include "pdfreader/ImageEncoding.h"
#include "pdfreader/NumericHelpers.h"
#include "pdfreader/PDFColorCollector.h"
#include "pdfreader/PDFColorFamily.h"
#include "pdfreader/ParallelWork.h"
#include "platform/pdfl/ContentColorSpace.h"
#include "platform/pdfl/Element.h"
#include "platform/pdfl/Error.h"

namespace {

// Masked pixels of a converted image get this key colour (magenta).
constexpr int32_t kMaskKeyColor = 0xFF00FF;
// Colours here are integers with red in the low byte and blue in bits 16 to 23. White, black and
// the magenta key read the same in either byte order, but a paint colour such as 0x0000FF is red.
constexpr int32_t kWhite = 0xFFFFFF;
constexpr int32_t kBlack = 0;
// Images above this size in both directions (and at 8 bits or more) are
// stored as PNG; smaller ones as packed DIBs.
constexpr int32_t kSmallImageSide = 32;
// Threads that compress one page's pictures together (the page itself may
// be one of several laid out at once).
constexpr size_t kMaxEncodeThreads = 4;

// What the sample reader needs of an image: its own or a mask's.
struct SampleSpec {
  int32_t width = 0;
  int32_t height = 0;
  int32_t bitsPerComponent = 0;
  int32_t components = 1;
  bool imageMask = false;
  bool invertedDecode = false;  // Decode [1 0]
};

// Why UnpackSamples gave nothing back: an empty or oversized image, a depth other than 1, 2, 4, 8
// or 16, or fewer whole rows than the height asks for.
enum class SampleError { kNone, kSize, kDepth, kShort };

// Total sample bytes of spec as unpacked (1 or 2 bytes per sample); 0 when
// the image is empty or beyond the limits.
size_t UnpackedBytes(const SampleSpec& s) {
  if (!imaging::IsAcceptableSize(s.width, s.height) || s.components < 1 || s.components > 32) return 0;
  // Depths below 8 still take a whole byte per sample. A 100 by 50 image of 3 components needs
  // 15000 bytes at 8 bits or less and 30000 at 16.
  const size_t bytes = static_cast<size_t>(s.width) * static_cast<size_t>(s.height) *
                       static_cast<size_t>(s.components) * (s.bitsPerComponent == 16 ? 2 : 1);
  return bytes > kMaxImageDataBytes ? 0 : bytes;
}

// The bytes of spec's samples as the PDF packs them (rows start on a byte);
// 0 when the image is empty or beyond the limits.
size_t PackedBytes(const SampleSpec& s) {
  const int32_t bpc = s.bitsPerComponent;
  // UnpackedBytes takes any depth other than 16 as one byte per sample, so the depth must be
  // tested here as well. The packed size is at most the unpacked one, so the limit tested there
  // covers both.
  if ((bpc != 1 && bpc != 2 && bpc != 4 && bpc != 8 && bpc != 16) || UnpackedBytes(s) == 0) return 0;
  const size_t perRow = static_cast<size_t>(s.width) * static_cast<size_t>(s.components);
  // Rounding is done per row, not over the whole image: 10 pixels of 3 one-bit components are 30
  // bits, so 4 bytes a row and 20 bytes for 5 rows.
  return (perRow * static_cast<size_t>(s.bitsPerComponent) + 7) / 8 * static_cast<size_t>(s.height);
}

// Unpacks the rows of raw (packed as the PDF stores them) into one byte per
// sample (host-order uint16 at 16 bits), bottom row first. Samples of 8 and
// 16 bits keep their size, so their rows are turned over in raw's own block.
std::vector<uint8_t> UnpackSamples(const SampleSpec& s, std::vector<uint8_t> raw, SampleError* error) {
  *error = SampleError::kNone;
  const int32_t bpc = s.bitsPerComponent;
  if (bpc != 1 && bpc != 2 && bpc != 4 && bpc != 8 && bpc != 16) {
    *error = SampleError::kDepth;
    return {};
  }
  const size_t total = UnpackedBytes(s);
  if (total == 0) {
    *error = SampleError::kSize;
    return {};
  }
  const size_t perRow = static_cast<size_t>(s.width) * static_cast<size_t>(s.components);
  const size_t srcRow = (perRow * static_cast<size_t>(bpc) + 7) / 8;
  // Whole rows are counted by division: with 4-byte rows and a height of 5, 19 bytes hold 4 rows
  // and are refused. srcRow cannot be zero, because an empty image has already left through the
  // kSize branch.
  if (raw.size() / srcRow < static_cast<size_t>(s.height)) {
    *error = SampleError::kShort;
    return {};
  }
  const auto h = static_cast<size_t>(s.height);
  if (bpc == 8 || bpc == 16) {
    raw.resize(srcRow * h);  // data past the last row is not used
    // The two ends walk towards each other and stop at the middle, so an odd middle row stays put
    // and a one-row image is left as it is.
    for (size_t top = 0, bottom = h - 1; top < bottom; ++top, --bottom) {
      std::swap_ranges(raw.begin() + static_cast<ptrdiff_t>(top * srcRow),
                       raw.begin() + static_cast<ptrdiff_t>((top + 1) * srcRow),
                       raw.begin() + static_cast<ptrdiff_t>(bottom * srcRow));
    }
    if (bpc == 16) {
      for (size_t i = 0; i + 1 < raw.size(); i += 2) {
        // PDF stores the high byte first: 0x12 0x34 becomes 0x1234. Both bytes are read into v
        // before the copy in host order overwrites them.
        const auto v = static_cast<uint16_t>((raw[i] << 8) | raw[i + 1]);
        std::memcpy(&raw[i], &v, 2);
      }
    }
    if (s.imageMask && s.invertedDecode) {
      for (uint8_t& v : raw) v ^= 1;
    }
    return raw;
  }
  std::vector<uint8_t> out(total);
  // One byte per sample at these depths, so a row of the result is perRow bytes with no padding.
  const size_t dstRow = total / h;
  const int perByte = 8 / bpc;
  const auto maskBits = static_cast<uint8_t>((1 << bpc) - 1);
  for (int32_t r = 0; r < s.height; ++r) {
    const uint8_t* src = raw.data() + static_cast<size_t>(r) * srcRow;
    // The first row of the file goes to the last row of the result, which gives the bottom-up
    // order a DIB uses.
    uint8_t* dst = out.data() + static_cast<size_t>(s.height - 1 - r) * dstRow;
    for (size_t i = 0; i < perRow; ++i) {
      // The leftmost sample sits in the highest bits. At 2 bits, sample 1 has shift 4, so the byte
      // 0xE4 gives (0xE4 >> 4) & 3 = 2, and its four samples come out as 3, 2, 1, 0.
      const int shift = 8 - bpc * (1 + static_cast<int>(i % perByte));
      dst[i] = static_cast<uint8_t>((src[i / perByte] >> shift) & maskBits);
    }
  }
  // Applying Decode here lets callers read a stencil one way: 0 is painted, 1 is left out. Colour
  // images keep their samples as stored, since their Decode array goes to the colour conversion
  // instead.
  if (s.imageMask && s.invertedDecode) {
    for (uint8_t& v : out) v ^= 1;
  }
  return out;
}

bool IsInvertedDecode(const std::vector<double>& decode) {
  // Just the first pair is looked at, and it must be exactly 1 and 0. A partial range such as [0.9
  // 0.1] does not count as inverted.
  return decode.size() >= 2 && decode[0] == 1.0 && decode[1] == 0.0;
}

// The description of an image stream used as a mask (soft mask or Mask stream).
SampleSpec MaskSpec(const pdfl::CosObj& stream) {
  SampleSpec s;
  s.width = stream.GetInteger("Width", 0);
  s.height = stream.GetInteger("Height", 0);
  s.imageMask = stream.GetBoolean("ImageMask", false);
  // A stencil has one bit per sample whatever its dictionary says. A missing width, height or
  // depth becomes 0, which UnpackSamples later refuses.
  s.bitsPerComponent = s.imageMask ? 1 : stream.GetInteger("BitsPerComponent", 0);
  s.components = 1;
  const pdfl::CosObj decode = stream.Get("Decode");
  s.invertedDecode = decode.Size() >= 2 && decode.At(0).GetReal(0) == 1.0 && decode.At(1).GetReal(1) == 0.0;
  return s;
}

// Reads a mask stream's samples; empty on any failure (counted by the caller).
std::vector<uint8_t> ReadMaskSamples(const pdfl::CosObj& stream, const SampleSpec& spec) {
  if (!stream.IsStream()) return {};
  std::vector<uint8_t> raw;
  // A library error while decoding turns into an empty result, so a broken mask does not stop the
  // picture it belongs to from being read.
  if (!pdfl::TryRun([&] { raw = stream.DecodedData(kMaxImageDataBytes, PackedBytes(spec)); })) return {};
  SampleError error;
  return UnpackSamples(spec, std::move(raw), &error);
}

std::string_view IntentOf(const pdfl::ImageElement& element) {
  static const std::string kNone;
  const pdfl::GraphicState* gs = element.gstate();
  // The view borrows the string held by the graphic state, so it must not outlive the element. The
  // static string gives the view something lasting to point at when there is no state.
  return gs ? std::string_view(gs->renderingIntent) : std::string_view(kNone);
}

}  // namespace

void PDFDocument::ReadImageElement(const pdfl::ImageElement& element, const pdfl::ASFixedMatrix& matrix,
                                   const PDFGraphicState* state, pdfl::ASFixed fillFactor, pdfl::ASFixed strokeFactor,
                                   PDFClipContainer* clip, bool mayCover) {
  ++imageCounters.elements;
  if (!readImages) {
    ++imageCounters.disabled;
    return;
  }
  std::unique_ptr<PDFObject> object = DecodeImage(element, matrix, state, fillFactor, strokeFactor, clip, mayCover);
  if (!object) return;
  // The type is read before the hand-over, because AddObject is given the owning pointer itself
  // and may take the object out of it. A picture of one colour comes back as a shape and is
  // counted as such.
  const bool isImage = object->GetType() == PDFOBJ_IMAGE;
  if (!pageDomain.AddObject(object)) {
    ++imageCounters.pageDomainFull;
    return;
  }
  ++(isImage ? imageCounters.images : imageCounters.shapes);
}

std::vector<uint8_t> PDFDocument::ReadImageSamples(const pdfl::ImageElement& element, int32_t* components,
                                                   int32_t* width, int32_t* height) {
  const pdfl::ImageElement::Attributes& a = element.attributes();
  SampleSpec spec;
  spec.width = a.width;
  spec.height = a.height;
  spec.bitsPerComponent = a.imageMask ? 1 : a.bitsPerComponent;
  spec.imageMask = a.imageMask;
  // Without a colour space the component count is 0, which makes UnpackedBytes return 0, so the
  // image ends as a bad size and is not decoded.
  spec.components = a.imageMask ? 1 : (a.colorSpace ? a.colorSpace->components() : 0);
  spec.invertedDecode = IsInvertedDecode(a.decode);
  // The outputs are set before the checks, so a caller gets the stated dimensions even when the
  // samples come back empty. Each pointer may be null.
  if (components) *components = spec.components;
  if (width) *width = spec.width;
  if (height) *height = spec.height;
  if (spec.bitsPerComponent != 1 && spec.bitsPerComponent != 2 && spec.bitsPerComponent != 4 &&
      spec.bitsPerComponent != 8 && spec.bitsPerComponent != 16) {
    ++imageCounters.badDepth;
    return {};
  }
  if (UnpackedBytes(spec) == 0) {
    ++imageCounters.badSize;
    return {};
  }
  std::vector<uint8_t> raw;
  if (!pdfl::TryRun([&] { raw = element.DecodedData(kMaxImageDataBytes, PackedBytes(spec)); })) {
    ++imageCounters.readErrors;
    return {};
  }
  SampleError error;
  std::vector<uint8_t> samples = UnpackSamples(spec, std::move(raw), &error);
  // Depth and size were checked and counted above, so short data is the one failure left to count
  // here.
  if (error == SampleError::kShort) ++imageCounters.shortData;
  return samples;
}

std::unique_ptr<PDFObject> PDFDocument::DecodeImage(const pdfl::ImageElement& element,
                                                    const pdfl::ASFixedMatrix& matrix, const PDFGraphicState* state,
                                                    pdfl::ASFixed fillFactor, pdfl::ASFixed strokeFactor,
                                                    PDFClipContainer* clip, bool mayCover) {
  const pdfl::ImageElement::Attributes& a = element.attributes();
  const bool interpolate = a.interpolate;
  const pdfl::CosObj& stream = element.stream();
  // The object number identifies a picture used more than once. Inline images have no such number,
  // and an image mask takes the fill colour of each use, so both get -1 and are not looked up by
  // number.
  const int32_t key = (!stream.IsNull() && stream.IsIndirect() && !a.imageMask) ? stream.ObjNum() : -1;
  if (PDF_IMAGE_DATA* cached = FindImageData(key)) {
    ++imageCounters.shared;
    return CreateImageObject(matrix, cached, state, fillFactor, strokeFactor, interpolate, clip, mayCover);
  }

  int32_t components = 1;
  int32_t family = 0;
  if (!a.imageMask) {
    if (!a.colorSpace) {
      ++imageCounters.noColorSpace;
      return nullptr;
    }
    const std::optional<PDFColorFamilyEntry> entry = LookupColorSpaceFamily(a.colorSpace->family());
    if (!entry) {
      ++imageCounters.noColorSpace;
      return nullptr;
    }
    family = entry->family;
    components = a.colorSpace->components();
  }
  // An image mask is counted under family 0, the value it keeps from the initialisation. Pictures
  // found by number above do not reach this count.
  if (family >= 0 && family < static_cast<int32_t>(imageCounters.byFamily.size())) ++imageCounters.byFamily[family];
  if (a.width <= 0 || a.height <= 0 || !imaging::IsAcceptableSize(a.width, a.height)) {
    ++imageCounters.badSize;
    return nullptr;
  }
  // This is 1 for stencils and for one-component images at one bit. A one-bit RGB image gives 3
  // and takes the general path.
  const int32_t bpp = a.imageMask ? 1 : a.bitsPerComponent * components;
  const bool hasSoftMask = a.softMask.IsStream();
  const bool inverted = IsInvertedDecode(a.decode);

  // ---- one-bit path: packed rows straight into a two-colour DIB ----
  if (bpp == 1 && !hasSoftMask && fillFactor == pdfl::kFixedOne) {
    // A DIB row is padded to a multiple of 4 bytes, while a PDF row ends on the next byte: a width
    // of 10 gives rowBytes 2 and stride 4.
    const size_t rowBytes = (static_cast<size_t>(a.width) + 7) / 8;
    const size_t stride = (rowBytes + 3) / 4 * 4;
    const auto h = static_cast<size_t>(a.height);
    std::vector<uint8_t> raw;
    if (!pdfl::TryRun([&] { raw = element.DecodedData(kMaxImageDataBytes, rowBytes * h); })) {
      ++imageCounters.readErrors;
      return nullptr;
    }
    if (raw.size() / rowBytes < h) {
      ++imageCounters.shortData;
      return nullptr;
    }
    int32_t colors[2] = {kBlack, kWhite};
    int32_t transparent = -1;
    if (a.imageMask) {
      // A fill colour of -1 means there is no plain colour to paint through the stencil, so
      // nothing can be drawn.
      if (!state || state->fillColor == -1) {
        ++imageCounters.noPaint;
        return nullptr;
      }
      colors[0] = state->fillColor;
      // The background must differ from the paint, or the painted pixels would become transparent
      // too. White serves unless the paint is itself white, and then black does.
      colors[1] = state->fillColor == kWhite ? kBlack : kWhite;
      transparent = colors[1];
    } else if (family == kColorFamilyIndexed) {
      PDFColorCollector collector(&colorTransforms);
      const pdfl::ASFixed zero[1] = {0};
      const pdfl::ASFixed one[1] = {pdfl::kFixedOne};
      // The two possible index values, 0 and 1, are run through the colour space to get the
      // palette of the DIB.
      if (!collector.Prepare(*a.colorSpace, IntentOf(element)) || !collector.ValuesToRGB(zero, &colors[0]) ||
          !collector.ValuesToRGB(one, &colors[1])) {
        // Both entries are set again, since the first may already have been converted when the
        // second fails, and a mixed palette would be wrong.
        colors[0] = kBlack;
        colors[1] = kWhite;
      }
    }
    // Swapping the palette inverts the picture without touching its bits. The transparent colour
    // is kept as a colour, not as an index, so it still names the background afterwards.
    if (inverted) std::swap(colors[0], colors[1]);
    // Header, two palette entries, then the rows bottom-up.
    std::vector<uint8_t> dib(48 + stride * h, 0);
    BitmapInfoHeader header;
    header.width = a.width;
    header.height = a.height;
    header.bitCount = 1;
    header.sizeImage = static_cast<uint32_t>(stride * h);
    header.xPelsPerMeter = header.yPelsPerMeter = 2835;  // 72 dpi
    header.clrUsed = 2;
    std::memcpy(dib.data(), &header, sizeof header);
    for (int i = 0; i < 2; ++i) {
      dib[40 + 4 * i] = static_cast<uint8_t>(colors[i] >> 16);  // blue
      dib[40 + 4 * i + 1] = static_cast<uint8_t>(colors[i] >> 8);
      dib[40 + 4 * i + 2] = static_cast<uint8_t>(colors[i]);
    }
    // With three rows, row 0 of the file lands in slot 2. Just rowBytes are copied, so the padding
    // up to stride keeps the zeros it was created with.
    for (size_t r = 0; r < h; ++r) std::memcpy(dib.data() + 48 + (h - 1 - r) * stride, raw.data() + r * rowBytes, rowBytes);
    // Bits beyond the width in the last byte stay as the file gave them;
    // they are outside the picture.
    PDF_IMAGE_DATA* data = BuildImageData(dib, {}, key, transparent, 0, 0, false, 0);
    if (!data) return nullptr;
    return CreateImageObject(matrix, data, state, fillFactor, strokeFactor, interpolate, clip, mayCover);
  }

  // ---- general path ----
  int32_t sampleComponents = 0, width = 0, height = 0;
  std::vector<uint8_t> samples = ReadImageSamples(element, &sampleComponents, &width, &height);
  // ReadImageSamples has already counted the reason.
  if (samples.empty()) return nullptr;
  const auto pixels = static_cast<size_t>(width) * static_cast<size_t>(height);

  PDF_IMAGE_DATA* data = nullptr;
  // A stencil gets this far when it has a soft mask stream or the fill opacity is not one; the
  // others were finished on the one-bit path.
  if (a.imageMask) {
    if (!state || state->fillColor == -1) {
      ++imageCounters.noPaint;
      return nullptr;
    }
    const int32_t paint = state->fillColor;
    const int32_t background = paint == kWhite ? kBlack : kWhite;
    int32_t stride = 0;
    PackedDibPtr dib = CreatePackedDib(&stride, 24, width, height);
    if (!dib) {
      ++imageCounters.conversionFailures;
      return nullptr;
    }
    uint8_t* bits = PackedDibBits(dib.get());
    for (int32_t y = 0; y < height; ++y) {
      // Samples and DIB rows both run bottom-up, so row y matches row y. The stride may include
      // padding, which is why it is used here and the plain width for the samples.
      uint8_t* row = bits + static_cast<size_t>(y) * static_cast<size_t>(stride);
      for (int32_t x = 0; x < width; ++x) {
        const int32_t c = samples[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] == 0
                              ? paint
                              : background;
        row[3 * x] = static_cast<uint8_t>(c >> 16);
        row[3 * x + 1] = static_cast<uint8_t>(c >> 8);
        row[3 * x + 2] = static_cast<uint8_t>(c);
      }
    }
    data = BuildImageData({reinterpret_cast<const uint8_t*>(dib.get()), PackedDibBlockSize(dib.get())}, {}, key,
                          background, 0, 0, false, 0);
  } else {
    std::vector<uint8_t> alpha;
    // The opacity plane keeps its own dimensions, which may differ from the picture's;
    // BuildImageData matches the two. The mask below has exactly one byte per picture pixel, and
    // nonzero means masked out.
    int32_t alphaWidth = 0, alphaHeight = 0;
    std::vector<uint8_t> mask;
    // One kind of mask is used, in this order: soft mask, stencil stream, colour ranges. A soft
    // mask that cannot be read is counted as dropped and the others are not tried in its place.
    if (hasSoftMask) {
      const SampleSpec spec = MaskSpec(a.softMask);
      std::vector<uint8_t> soft = ReadMaskSamples(a.softMask, spec);
      if (!soft.empty()) {
        alphaWidth = spec.width;
        alphaHeight = spec.height;
        const auto n = static_cast<size_t>(alphaWidth) * static_cast<size_t>(alphaHeight);
        if (spec.bitsPerComponent == 8) {
          // Byte samples are their own opacities: the plane is the samples.
          alpha = std::move(soft);
          alpha.resize(n);
          if (spec.invertedDecode) {
            for (uint8_t& v : alpha) v = static_cast<uint8_t>(~v);
          }
        } else {
          alpha.resize(n);
          // Scales the full sample range to 0..255: at 4 bits a sample of 5 gives 5 * 255 / 15 =
          // 85. At 16 bits the largest product, 65535 * 255, still fits in 32 bits.
          const uint32_t maxValue = (1u << spec.bitsPerComponent) - 1;
          for (size_t i = 0; i < n; ++i) {
            uint32_t v = soft[i];
            if (spec.bitsPerComponent == 16) {
              // Samples of 16 bits take two bytes each, so the value is fetched from 2 * i and
              // replaces the single byte read above.
              uint16_t w;
              std::memcpy(&w, &soft[2 * i], 2);
              v = w;
            }
            auto value = static_cast<uint8_t>(v * 255 / maxValue);
            if (spec.invertedDecode) value = static_cast<uint8_t>(~value);
            alpha[i] = value;
          }
        }
      } else {
        ++imageCounters.masksDropped;
      }
    } else if (a.mask.IsStream()) {
      const SampleSpec spec = MaskSpec(a.mask);
      // The stencil is applied pixel by pixel without scaling, so one of another size is dropped
      // and counted.
      if (spec.width == width && spec.height == height) {
        // The stream is read as a one-bit stencil even when its dictionary does not say so, which
        // also makes UnpackSamples apply its Decode.
        SampleSpec stencil = spec;
        stencil.imageMask = true;
        stencil.bitsPerComponent = 1;
        mask = ReadMaskSamples(a.mask, stencil);
      }
      if (mask.empty()) ++imageCounters.masksDropped;
    } else if (a.mask.IsArray() && a.mask.Size() == 2 * components) {
      std::vector<int32_t> ranges;
      for (int32_t i = 0; i < a.mask.Size(); ++i) {
        if (const std::optional<int32_t> v = a.mask.At(i).AsInteger()) ranges.push_back(*v);
      }
      // Entries that are not integers were skipped above, which would shift the later pairs. A
      // list that came out short is therefore ignored as a whole.
      if (static_cast<int32_t>(ranges.size()) == 2 * components) {
        mask.assign(pixels, 0);
        const bool wide = a.bitsPerComponent == 16;
        for (size_t p = 0; p < pixels; ++p) {
          bool inside = true;
          for (int32_t c = 0; c < components && inside; ++c) {
            const size_t i = p * static_cast<size_t>(components) + static_cast<size_t>(c);
            int32_t v = samples[i];
            if (wide) {
              uint16_t w;
              std::memcpy(&w, &samples[2 * i], 2);
              v = w;
            }
            // The stored samples are compared, before Decode and colour conversion. With ranges
            // 250..255 for each of three components, (252, 255, 250) is masked, while (252, 100,
            // 250) fails at the second component and is kept.
            inside = v >= ranges[2 * static_cast<size_t>(c)] && v <= ranges[2 * static_cast<size_t>(c) + 1];
          }
          mask[p] = inside ? 1 : 0;
        }
      }
    }
    // Constant opacity of the graphic state.
    if (fillFactor != pdfl::kFixedOne) {
      if (alpha.empty()) {
        alphaWidth = width;
        alphaHeight = height;
        // Opacity is 16.16 fixed point with 65536 as one: a half, 32768, gives 32768 * 255 / 65536
        // = 127. Negative values count as 0.
        alpha.assign(pixels, static_cast<uint8_t>(static_cast<int64_t>(std::max(fillFactor, 0)) * 255 / 65536));
      } else {
        // An existing plane is multiplied by the opacity and keeps its own size: at a half, 200
        // becomes 100.
        for (uint8_t& v : alpha) v = static_cast<uint8_t>(static_cast<int64_t>(v) * std::max(fillFactor, 0) / 65536);
      }
    }
    // A mask that hides nothing is removed here, before the key colour is chosen, so the picture
    // is not marked as transparent. The next line does the same for a fully opaque plane.
    if (!mask.empty() && std::none_of(mask.begin(), mask.end(), [](uint8_t v) { return v != 0; })) mask.clear();
    if (!alpha.empty() && std::all_of(alpha.begin(), alpha.end(), [](uint8_t v) { return v == 255; })) alpha.clear();

    std::vector<pdfl::ASFixed> decode;
    if (!a.decode.empty()) {
      for (double d : a.decode) decode.push_back(pdfl::FloatToFixed(d));
    }
    PDFColorCollector collector(&colorTransforms);
    std::optional<imaging::Image> converted;
    if (collector.Prepare(*a.colorSpace, IntentOf(element))) {
      converted = collector.ConvertImageSamplesToImage(decode, samples, mask, kMaskKeyColor, width, height,
                                                    a.bitsPerComponent);
    }
    if (!converted) {
      ++imageCounters.conversionFailures;
      return nullptr;
    }
    samples = {};  // no longer needed: freed before the picture is processed further
    // Taken before the call, because alpha is moved in the same argument list and the order in
    // which arguments are evaluated is not fixed.
    const bool hasAlpha = !alpha.empty();
    data = BuildImageData(std::move(*converted), std::move(alpha), key, mask.empty() ? -1 : kMaskKeyColor,
                          hasAlpha ? alphaWidth : 0, hasAlpha ? alphaHeight : 0, false, 0);
  }
  if (!data) return nullptr;
  return CreateImageObject(matrix, data, state, fillFactor, strokeFactor, interpolate, clip, mayCover);
}

PDF_IMAGE_DATA* PDFDocument::BuildImageData(std::span<const uint8_t> dib, std::vector<uint8_t> alpha,
                                            int32_t cosObjectNumber, int32_t transparentColor, int32_t alphaWidth,
                                            int32_t alphaHeight, bool forcePng, int32_t dpi) {
  // Looking up the number first saves parsing the DIB of a picture already held.
  if (PDF_IMAGE_DATA* existing = FindImageData(cosObjectNumber)) return existing;
  std::optional<imaging::Image> image = imaging::Image::FromPackedDib(dib);
  if (!image) {
    ++imageCounters.conversionFailures;
    return nullptr;
  }
  return BuildImageData(std::move(*image), std::move(alpha), cosObjectNumber, transparentColor, alphaWidth,
                        alphaHeight, forcePng, dpi);
}

PDF_IMAGE_DATA* PDFDocument::BuildImageData(imaging::Image pixels, std::vector<uint8_t> alpha,
                                            int32_t cosObjectNumber, int32_t transparentColor, int32_t alphaWidth,
                                            int32_t alphaHeight, bool forcePng, int32_t dpi) {
  // One record is kept per object number: if it exists, the pixels and opacity passed in are
  // discarded. Callers must use the returned record.
  if (PDF_IMAGE_DATA* existing = FindImageData(cosObjectNumber)) return existing;
  auto record = std::make_unique<PDF_IMAGE_DATA>();
  record->cosObjectNumber = cosObjectNumber;
  record->transparentColor = transparentColor;
  record->uniformColor = -1;
  // No plane with sizes 0 by 0 passes this test as well, since both sides are 0.
  if (alpha.size() != static_cast<size_t>(std::max(alphaWidth, 0)) * static_cast<size_t>(std::max(alphaHeight, 0))) {
    alpha.clear();  // a plane that does not hold its stated size is not used
  }
  bool hasAlpha = !alpha.empty();
  record->hasTransparency = (hasAlpha || transparentColor != -1) ? 1 : 0;
  imaging::Image* image = &pixels;
  if (hasAlpha && (alphaWidth != image->GetWidth() || alphaHeight != image->GetHeight())) {
    // Each side grows to the larger of the two, so a 100 by 80 picture with a 200 by 160 plane
    // becomes 200 by 160 and keeps all the detail of the plane.
    if (!image->Resample(std::max(alphaWidth, image->GetWidth()), std::max(alphaHeight, image->GetHeight()))) {
      ++imageCounters.conversionFailures;
      return nullptr;
    }
  }
  image->SetXDpi(dpi);
  image->SetYDpi(dpi);
  // The kind is settled before the depth is reduced below, so a large 24-bit picture that turns
  // out to be bilevel remains a PNG. By size alone, 33 by 33 at 8 bits is a PNG and 32 by 500 is a
  // DIB. Transparency needs PNG at any size.
  const int32_t kind = ((image->GetWidth() > kSmallImageSide && image->GetHeight() > kSmallImageSide &&
                         image->GetBpp() >= 8) ||
                        forcePng || record->hasTransparency)
                           ? kImageKindPng
                           : kImageKindDib;
  // The kit keeps sides within 65535, so no further clamping is needed.
  if (hasAlpha && (alphaWidth != image->GetWidth() || alphaHeight != image->GetHeight())) {
    // AlphaAssign needs a plane of the picture's own size, so a plane that was smaller on either
    // side is left out.
    alpha.clear();
    hasAlpha = false;
  }
  record->width = image->GetWidth();
  record->height = image->GetHeight();

  const auto applyUniform = [&](int32_t colour) {
    record->uniformColor = colour;
    // If the single colour is not the key, no pixel is masked, and dropping the key lets
    // CreateImageObject draw a plain shape. If it is the key, both values stay equal, which marks
    // the picture as invisible.
    if (!hasAlpha && record->hasTransparency && record->transparentColor != colour) {
      record->transparentColor = -1;
      record->hasTransparency = 0;
    }
  };
  if (image->GetBpp() == 1) {
    // Indexes are compared, not colours, so a picture using both entries is not uniform even if
    // their colours are equal.
    const uint8_t first = image->GetPixelIndex(0, 0);
    bool same = true;
    for (int32_t y = 0; y < image->GetHeight() && same; ++y) {
      for (int32_t x = 0; x < image->GetWidth() && same; ++x) same = image->GetPixelIndex(x, y) == first;
    }
    if (same) applyUniform(static_cast<int32_t>(image->GetPaletteColor(first).ToColorRef()));
  } else if (image->GetBpp() == 24) {
    int32_t firstColour = 0;
    if (CountDistinctColours(*image, &firstColour) == 1) applyUniform(firstColour);
    bool bilevel = false;
    if (IsGreyDib(*image, &bilevel)) {
      record->grey = 1;
      // One bit leaves no room for an opacity plane, so a picture with alpha becomes 8-bit grey at
      // most and is raised to 24 bits again when the plane is attached.
      if (bilevel && !hasAlpha) {
        image->DecreaseBpp(1);
      } else {
        image->GrayScale();
      }
    }
  }
  if (image->GetBpp() <= 8 && image->GetPaletteSize() < 64) {
    bool allGrey = true;
    for (int32_t i = 0; i < image->GetPaletteSize(); ++i) allGrey = allGrey && image->GetPaletteColor(i).IsGrey();
    if (allGrey) record->grey = 1;
  }
  if (kind == kImageKindPng) {
    if (hasAlpha) {
      image->IncreaseBpp(24);
      // The plane holds the image's size (checked above).
      image->AlphaAssign(std::move(alpha));
    } else if (record->transparentColor != -1) {
      const imaging::Rgb key = imaging::Rgb::FromColorRef(static_cast<uint32_t>(record->transparentColor));
      // This output type gets a full opacity channel, 0 where a pixel equals the key and 255
      // elsewhere. The others get the key marked as the transparent colour, which leaves the depth
      // alone.
      if (outputType == 3) {
        image->IncreaseBpp(24);
        image->AlphaCreate();
        for (int32_t y = 0; y < image->GetHeight(); ++y) {
          for (int32_t x = 0; x < image->GetWidth(); ++x) {
            image->AlphaSet(x, y, image->GetPixelColor(x, y) == key ? 0 : 255);
          }
        }
      } else {
        image->SetTransColor(key);
      }
    }
  }
  if (kind == kImageKindPng && deferImageEncoding_) {
    // The pixels are moved out here, so the width, height and colour facts had to be recorded
    // before. The encoded bytes stay empty until one of the EncodePending methods runs.
    record->pending = std::make_shared<const imaging::Image>(std::move(*image));
  } else {
    std::optional<std::vector<uint8_t>> encoded = EncodeImage(kind, *image, imageEncodings_.get());
    if (!encoded) {
      ++imageCounters.encodeFailures;
      return nullptr;
    }
    record->encoded = std::move(*encoded);
  }
  record->kind = kind;
  // The number is taken before registration, so a picture that turns out to be a duplicate uses
  // one up and serials may have gaps.
  record->serial = nextImageSerial++;
  record->reserved = 0;
  return RegisterImageData(std::move(record));
}

std::unique_ptr<PDFObject> PDFDocument::CreateImageObject(const pdfl::ASFixedMatrix& matrix, PDF_IMAGE_DATA* data,
                                                          const PDFGraphicState* state, pdfl::ASFixed fillFactor,
                                                          pdfl::ASFixed strokeFactor, bool interpolate,
                                                          PDFClipContainer* clip, bool mayCover) {
  if (!data) return nullptr;
  // An ordinary opaque picture has -1 in both fields, so the first test keeps it from being taken
  // for an invisible one.
  if (data->uniformColor != -1 && data->uniformColor == data->transparentColor) {
    ++imageCounters.invisible;
    return nullptr;
  }
  if (data->uniformColor != -1 && !data->hasTransparency) {
    auto shape = std::make_unique<PDFShape>();
    shape->paintOp = kPaintFillNonZero;
    shape->strokeColor = -1;
    shape->fillColor = data->uniformColor;
    shape->ApplyGraphicState(nullptr, fillFactor, strokeFactor);
    // Both colours are set again so that they hold whatever ApplyGraphicState did to them.
    shape->fillColor = data->uniformColor;
    shape->strokeColor = -1;
    shape->matrix = matrix;
    const pdfl::ASFixed one = pdfl::kFixedOne;
    // A PDF image fills the unit square of its own space, so a filled unit square under the same
    // matrix covers the same area.
    if (!shape->AddSegment(tPathSegment::Rectangle({0, 0}, {one, 0}, {one, one}, {0, one}), false)) return nullptr;
    shape->SetClipContainer(clip);
    shape->mayCover = mayCover ? 1 : 0;
    return shape;
  }
  auto image = std::make_unique<PDFImage>();
  image->ApplyGraphicState(state, fillFactor, strokeFactor);
  image->SetMatrix(matrix);
  image->interpolate = interpolate ? 1 : 0;
  // The record belongs to the document's list and may be shared by several objects, while matrix,
  // clip and opacity belong to this one use.
  image->SetData(data);
  image->SetClipContainer(clip);
  image->mayCover = mayCover ? 1 : 0;
  return image;
}

bool PDFDocument::EncodePendingImage(PDF_IMAGE_DATA& data) {
  if (!data.pending) return true;
  // Taking the pixels out first means the encoding is tried once: after a failure they are
  // released, and a later call finds nothing pending and returns true.
  std::shared_ptr<const imaging::Image> pixels = std::move(data.pending);
  std::optional<std::vector<uint8_t>> encoded = EncodeImage(data.kind, *pixels, imageEncodings_.get());
  if (!encoded) {
    ++imageCounters.encodeFailures;
    return false;
  }
  data.encoded = std::move(*encoded);
  return true;
}

void PDFDocument::EncodePendingImages() {
  std::vector<PDF_IMAGE_DATA*> work;
  // Records let go with no references left are skipped, so no time is spent compressing them.
  for (const std::unique_ptr<PDF_IMAGE_DATA>& d : images)
    if (d && d->pending && !(d->letGo && d->refCount == 0)) work.push_back(d.get());
  if (work.size() < 2) {
    for (PDF_IMAGE_DATA* d : work) EncodePendingImage(*d);
    return;
  }
  // Each picture's compression depends on its pixels alone (and an answer
  // from the cache is the same bytes), so a page's pictures are compressed
  // on a few threads at once; the records take their bytes in list order.
  std::vector<std::optional<std::vector<uint8_t>>> results(work.size());
  std::vector<std::exception_ptr> errors(work.size());
  // Each task writes just the slots of its own index and leaves the records unchanged, so the
  // results need no lock. Exceptions are kept and thrown again on the calling thread.
  RunInParallel(work.size(), kMaxEncodeThreads, [&](size_t i) {
    try {
      results[i] = EncodeImage(work[i]->kind, *work[i]->pending, imageEncodings_.get());
    } catch (...) {
      errors[i] = std::current_exception();
    }
  });
  for (size_t i = 0; i < work.size(); ++i) {
    // The first error in list order is thrown. Records before it already have their bytes, and
    // those from it onwards stay pending.
    if (errors[i]) std::rethrow_exception(errors[i]);
    work[i]->pending.reset();
    if (!results[i]) {
      ++imageCounters.encodeFailures;
      continue;
    }
    work[i]->encoded = std::move(*results[i]);
  }
}

std::optional<imaging::Image> PDFDocument::ImagePixels(const PDF_IMAGE_DATA& data) const {
  // Pending pixels are always of a PNG picture.
  if (data.pending) return data.pending->PngReadBack();
  return DecodeImageData(data.kind, data.encoded);
}

PDF_IMAGE_DATA* PDFDocument::FindImageData(int32_t cosObjectNumber) const {
  // Pictures without a number all carry -1, so searching for it would return an unrelated picture.
  if (cosObjectNumber == -1) return nullptr;
  for (const std::unique_ptr<PDF_IMAGE_DATA>& d : images) {
    if (d && d->cosObjectNumber == cosObjectNumber) return d.get();
  }
  return nullptr;
}

PDF_IMAGE_DATA* PDFDocument::RegisterImageData(std::unique_ptr<PDF_IMAGE_DATA> data) {
  if (!data) return nullptr;
  // Pictures without a number are matched by content instead. Numbered ones were looked up by
  // BuildImageData before it came here.
  if (data->cosObjectNumber == -1) {
    for (const std::unique_ptr<PDF_IMAGE_DATA>& d : images) {
      // The cheap comparisons come first, so a deferred picture is compressed early just when
      // size, key colour and kind agree. Both sides need their bytes before they can be compared.
      if (d && d->width == data->width && d->height == data->height &&
          d->transparentColor == data->transparentColor && d->kind == data->kind &&
          EncodePendingImage(*d) && EncodePendingImage(*data) && d->encoded == data->encoded) {
        // The new record is destroyed on return and the earlier one stands in for it.
        return d.get();
      }
    }
  }
  images.push_back(std::move(data));
  // The record lives on the heap, so this pointer stays valid when the list grows and moves its
  // elements.
  return images.back().get();
}
