// Fonts for the content interpreter: codes and widths through poppler's
// font code (simple fonts, Type3 through their font matrix, CID fonts with
// their CMaps and vertical metrics).
#include "platform/pdfl/ContentInternal.h"

#include <cmath>

#include "platform/pdfl/Error.h"
#include "platform/pdfl/PopplerInternal.h"

namespace pdfl::internal {

InterpreterFont::~InterpreterFont() = default;

std::shared_ptr<InterpreterFont> InterpreterFont::Make(const CosObj& fontDict, const std::string& tag) {
  std::shared_ptr<InterpreterFont> result(new InterpreterFont());
  if (!fontDict.IsDictionary()) return result;
  try {
    EnsureGlobalParams();
    const Object& obj = PopplerObject(fontDict);
    const auto& core = CoreOf(fontDict);
    XRef* xref = core ? core->xref() : nullptr;
    if (!obj.isDict() || !xref) return result;
    CosRef ref = fontDict.ref();
    Ref id = ref.num ? Ref{ref.num, ref.gen} : Ref::INVALID();
    std::unique_ptr<GfxFont> font = GfxFont::makeFont(xref, tag.c_str(), id, obj.getDict());
    if (!font || !font->isOk()) return result;
    result->wmode_ = font->getWMode() ? 1 : 0;
    double a = font->getAscent(), d = font->getDescent();
    // Fonts that give no usable extent (Type3, damaged descriptors) keep the
    // default 0.75 / -0.25 em.
    if (std::isfinite(a) && std::isfinite(d) && a > d && a - d < 10) {
      result->ascent_ = a;
      result->descent_ = d;
    }
    result->font_ = std::move(font);
  } catch (...) {
    // A font poppler cannot make is a font without widths.
    result->font_.reset();
  }
  return result;
}

void InterpreterFont::Decode(std::string_view s, std::vector<Glyph>* out) const {
  out->clear();
  size_t i = 0;
  while (i < s.size()) {
    Glyph g{static_cast<uint8_t>(s[i]), static_cast<uint8_t>(s[i]), 1, 0, 0};
    if (font_) {
      CharCode code = 0;
      Unicode const* u = nullptr;
      int uLen = 0;
      double dx = 0, dy = 0, ox = 0, oy = 0;
      int n = font_->getNextChar(s.data() + i, static_cast<int>(s.size() - i), &code, &u, &uLen, &dx, &dy, &ox, &oy);
      if (n < 1) n = 1;
      if (static_cast<size_t>(n) > s.size() - i) n = static_cast<int>(s.size() - i);
      // Poppler hands out the CID of a CID font's code; the code itself is
      // the bytes the CMap read.
      uint32_t raw = 0;
      for (int k = 0; k < n && k < 4; ++k) raw = (raw << 8) | static_cast<uint8_t>(s[i + static_cast<size_t>(k)]);
      g.code = font_->isCIDFont() ? raw : code;
      g.cid = code;
      g.byteCount = n;
      g.dx = std::isfinite(dx) ? dx : 0;
      g.dy = std::isfinite(dy) ? dy : 0;
    }
    out->push_back(g);
    i += static_cast<size_t>(g.byteCount);
  }
}

}  // namespace pdfl::internal
