// Image XObjects of the writer: raw samples that the writer compresses with
// FlateDecode, or JPEG data kept as DCTDecode, with an optional soft mask.
#include "platform/pdfl/PdfWriterImage.h"

#include <exception>

#include "platform/pdfl/PdfWriterInternal.h"

namespace pdfl {

namespace {

// Raw samples must fill the image exactly, one byte per component with no row padding: a 10 by 4
// RGB image needs 10 * 4 * 3 = 120 bytes, and 119 or 121 are refused. A JPEG's byte count says
// nothing about its dimensions, so it only has to be non-empty here.
bool Fits(const PdfImage& image) {
  if (image.width <= 0 || image.height <= 0 || image.data.empty()) return false;
  if (image.filter == PdfImageFilter::kDct) return true;
  // Widened before multiplying, since int would overflow on large sizes; even two maximal ints
  // times 3 fit in 64 unsigned bits.
  const auto want = static_cast<unsigned long long>(image.width) *
                    static_cast<unsigned long long>(image.height) *
                    static_cast<unsigned long long>(image.Components());
  return image.data.size() == want;
}

// Serves both the picture and its soft mask. Width, height and colour space come from the fields
// of image, so a JPEG has to agree with them.
QPDFObjectHandle MakeImage(QPDF& pdf, const PdfImage& image) {
  QPDFObjectHandle dict = QPDFObjectHandle::newDictionary();
  dict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
  dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
  dict.replaceKey("/Width", QPDFObjectHandle::newInteger(image.width));
  dict.replaceKey("/Height", QPDFObjectHandle::newInteger(image.height));
  dict.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(8));
  dict.replaceKey("/ColorSpace", QPDFObjectHandle::newName(image.colorSpace == PdfImageColorSpace::kDeviceRgb
                                                               ? "/DeviceRGB"
                                                               : "/DeviceGray"));
  if (!image.intent.empty()) dict.replaceKey("/Intent", QPDFObjectHandle::newName("/" + image.intent));
  const std::string bytes(image.data.begin(), image.data.end());
  QPDFObjectHandle stream = QPDFObjectHandle::newStream(&pdf);
  stream.replaceDict(dict);
  if (image.filter == PdfImageFilter::kDct) {
    // The bytes are already JPEG encoded; naming the filter makes readers decode them as such.
    stream.replaceStreamData(bytes, QPDFObjectHandle::newName("/DCTDecode"), QPDFObjectHandle::newNull());
  } else {
    // Raw samples: the writer compresses streams without a filter.
    stream.replaceStreamData(bytes, QPDFObjectHandle::newNull(), QPDFObjectHandle::newNull());
  }
  return stream;
}

}  // namespace

// Returns the new resource name without its slash, or an empty string with error_ set.
std::string PdfWriterDocument::AddImage(int page, const PdfImage& image, const PdfImage* softMask) {
  if (page < 0 || page >= PageCount()) {
    error_ = "no such page";
    return {};
  }
  // Both images are checked before anything is created, so a refused call leaves the document
  // unchanged.
  if (!Fits(image) ||
      (softMask && (!Fits(*softMask) || softMask->colorSpace != PdfImageColorSpace::kDeviceGray ||
                    softMask->width != image.width || softMask->height != image.height))) {
    error_ = "image data do not fit the image";
    return {};
  }
  try {
    QPDFObjectHandle xobject = MakeImage(impl_->pdf, image);
    // getDict shares the stream's dictionary, so the mask is attached to xobject itself.
    if (softMask) xobject.getDict().replaceKey("/SMask", MakeImage(impl_->pdf, *softMask));
    return impl_->AddResource(page, "/XObject", "Im", xobject);
  } catch (const std::exception& e) {
    error_ = e.what();
    return {};
  }
}

}  // namespace pdfl
