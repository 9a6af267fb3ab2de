// Elements of page content: data access of images, forms' own content.
#include "platform/pdfl/Element.h"

#include <algorithm>

#include "platform/pdfl/Content.h"
#include "platform/pdfl/ContentInternal.h"
#include "platform/pdfl/Error.h"
#include "platform/pdfl/PopplerInternal.h"

namespace pdfl {

Element::~Element() = default;

const Element* Clip::At(int32_t index) const {
  // The range check comes before the cast, because a negative index turned into size_t would
  // become a huge subscript.
  if (index < 0 || index >= Count()) return nullptr;
  return entries_[static_cast<size_t>(index)].get();
}

// Modes 4 to 7 add the glyphs to the clip and 0 to 3 do not, so one run in mode 7 among runs in
// mode 0 is enough. An element without runs gives false.
bool TextElement::ClipsText() const {
  return std::any_of(runs_.begin(), runs_.end(), [](const TextRun& r) { return r.state.renderMode >= 4; });
}

// ---- images ----

std::vector<uint8_t> ImageElement::RawData(size_t maxBytes) const {
  // Which constructor made the element decides the source: an XObject image has stream_, an inline
  // image leaves it null and has dict_ and inlineData_ instead.
  if (!stream_.IsNull()) {
    return Guard([&] {
      const Object& obj = internal::PopplerObject(stream_);
      if (!obj.isStream()) throw Error(ErrorCode::kWrongType, "image is not a stream");
      // Down the filter chain to the decrypted bytes: the decryption filter
      // (kind strWeird) or, without encryption, the file's own stream.
      ::Stream* s = obj.getStream();
      while (s->getKind() != strWeird && s->getNextStream()) s = s->getNextStream();
      std::vector<uint8_t> out;
      // Rewinds the stream, so that each call reads from the first byte, whatever was read before.
      s->reset();
      uint8_t buffer[4096];
      for (;;) {
        int n = s->doGetChars(sizeof buffer, buffer);
        if (n <= 0) break;
        // Checked before the append, so out never grows past maxBytes. With a limit of 5000 and a
        // first block of 4096, a second block of 904 still fits and one of 905 throws.
        if (out.size() + static_cast<size_t>(n) > maxBytes) {
          s->close();
          throw Error(ErrorCode::kLimitExceeded, "image data larger than allowed");
        }
        out.insert(out.end(), buffer, buffer + n);
      }
      s->close();
      return out;
    });
  }
  if (inlineData_.size() > maxBytes) throw Error(ErrorCode::kLimitExceeded, "inline image larger than allowed");
  return inlineData_;
}

std::vector<uint8_t> ImageElement::DecodedData(size_t maxBytes, size_t expectedBytes) const {
  if (!stream_.IsNull()) return stream_.DecodedData(maxBytes, expectedBytes);
  return Guard([&] {
    internal::EnsureGlobalParams();
    const Object& dictObj = internal::PopplerObject(dict_);
    // The filters and their parameters come from this dictionary, so the bytes cannot be decoded
    // without it.
    if (!dictObj.isDict()) throw Error(ErrorCode::kWrongType, "inline image without dictionary");
    // The memory stream reads inlineData_ in place; it lives as long as this call.
    auto* base = new MemStream(reinterpret_cast<const char*>(inlineData_.data()), 0,
                               static_cast<Goffset>(inlineData_.size()), dictObj.copy());
    ::Stream* top = base->addFilters(base->getDict());
    std::vector<uint8_t> out;
    try {
      internal::ReadPopplerStream(top, maxBytes, out, expectedBytes);
    } catch (...) {
      // top is a raw pointer that owns the whole chain, so it has to be deleted on this path too.
      // Without filters it is base itself.
      delete top;
      throw;
    }
    delete top;  // each filter deletes the stream below it
    return out;
  });
}

// ---- forms ----

FormElement::FormElement(const FloatMatrix& matrix, std::shared_ptr<const GraphicState> gstate,
                         std::shared_ptr<const Clip> clip, CosObj stream, std::string resourceName,
                         std::shared_ptr<internal::InterpreterContext> context,
                         std::shared_ptr<const internal::InheritedState> inherited)
    : Element(ElementKind::kForm, matrix, std::move(gstate), std::move(clip)), stream_(std::move(stream)),
      resourceName_(std::move(resourceName)), context_(std::move(context)), inherited_(std::move(inherited)) {}

FormElement::~FormElement() = default;

// All or nothing: a single entry that is not a number gives the identity, never a partly filled
// matrix. [1 0 0 1 10 20] gives a move by 10 and 20.
FloatMatrix FormElement::FormMatrix() const {
  CosObj m = stream_.Get("Matrix");
  if (!m.IsArray() || m.Size() != 6) return FloatMatrix{};
  double v[6];
  for (int i = 0; i < 6; ++i) {
    auto r = m.At(i).AsReal();
    if (!r) return FloatMatrix{};
    v[i] = *r;
  }
  return FloatMatrix{v[0], v[1], v[2], v[3], v[4], v[5]};
}

// For [0 0 200 100], v[3] = 100 becomes the top and v[1] = 0 the bottom, since PDF's y axis points
// up.
std::optional<ASFixedRect> FormElement::BBox() const {
  CosObj b = stream_.Get("BBox");
  if (!b.IsArray() || b.Size() != 4) return std::nullopt;
  ASFixed v[4];
  for (int i = 0; i < 4; ++i) {
    auto f = b.At(i).AsFixed();
    if (!f) return std::nullopt;
    v[i] = *f;
  }
  // left, bottom, right, top as the file gives them, into left, top, right, bottom.
  return ASFixedRect{v[0], v[3], v[2], v[1]}.Normalized();
}

// The three refusals come before the counter and the decoding, so a refused form uses no budget
// and reads no data.
std::unique_ptr<Content> FormElement::AcquireContent() const {
  const std::vector<CosObj>& chain = inherited_->formChain;
  // formChain holds the forms around this element, so finding the stream there catches a loop
  // through several forms as well as a direct one.
  if (std::find(chain.begin(), chain.end(), stream_) != chain.end())
    throw Error(ErrorCode::kLimitExceeded, "form XObject draws itself");
  if (chain.size() >= static_cast<size_t>(kMaxFormDepth))
    throw Error(ErrorCode::kLimitExceeded, "form XObjects nested too deep");
  if (context_->formContents >= kMaxFormContentsPerPage)
    throw Error(ErrorCode::kLimitExceeded, "too many form contents on the page");
  // The count lives in the shared context and is not lowered here: acquiring the same form twice
  // counts twice, even when decoding then fails.
  ++context_->formContents;
  std::vector<uint8_t> data = stream_.DecodedData(kMaxContentBytes);
  // Extends a copy, as inherited_ must stay unchanged: with this form added to it, a second call
  // on the same element would be refused as recursion.
  std::vector<CosObj> ownChain = chain;
  ownChain.push_back(stream_);
  CosObj resources = stream_.Get("Resources");
  return Guard([&] {
    // PDF lets a form leave out its Resources and use the page's, so the inherited ones go along
    // with its own.
    return internal::Interpret(data, false, context_, resources, inherited_->resources, inherited_.get(),
                               std::move(ownChain));
  });
}

// ---- containers, groups, shadings ----

ContainerElement::ContainerElement(std::string tag, CosObj properties, std::unique_ptr<Content> content)
    : Element(ElementKind::kContainer, FloatMatrix{}, nullptr, nullptr), tag_(std::move(tag)),
      properties_(std::move(properties)), content_(std::move(content)) {}
// Defined here because destroying the unique_ptr needs the complete Content type, which the header
// only declares.
ContainerElement::~ContainerElement() = default;

// content must not be null, since content() dereferences it unchecked.
GroupElement::GroupElement(std::unique_ptr<Content> content)
    : Element(ElementKind::kGroup, FloatMatrix{}, nullptr, nullptr), content_(std::move(content)) {}
GroupElement::~GroupElement() = default;

std::unique_ptr<ShadingElement> ShadingElement::CreateFromCosObj(const CosObj& shading, const ASFixedMatrix& matrix) {
  if (!shading.IsDictionary() && !shading.IsStream()) return nullptr;
  if (!shading.Get("ShadingType").AsInteger()) return nullptr;
  // Made outside any content, so gstate() and clip() are null and callers must allow for that.
  return std::make_unique<ShadingElement>(ToFloat(matrix), nullptr, nullptr, shading);
}

}  // namespace pdfl
