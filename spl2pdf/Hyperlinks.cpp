// Hyperlinks put back from the links file: text drawn in a link's marker
// colour gets a link annotation over it, to an address or to the place where
// the text in the bookmark's marker colour was first drawn.
#include "platform/pdfl/PdfWriter.h"
#include "spl2pdf/PDFPrinter.h"

namespace spl2pdf {

namespace {

constexpr std::uint32_t kColorBits = 0xFFFFFF;

double Points(std::int32_t fixed) { return fixed / 65536.0; }

}  // namespace

void PDFPrinter::LoadLinksFile(const char* path) {
  if (!path) return;
  for (const DOC_HYPERLINK_INFO& record : ReadLinksFile(path)) {
    // A later record with the same key replaces an earlier one.
    links_[record.markerColor & kColorBits] = record;
    if (record.internal) links_[record.targetMarkerColor & kColorBits] = record;
  }
}

const DOC_HYPERLINK_INFO* PDFPrinter::FindLink(std::uint32_t color, bool* isTarget,
                                               std::uint32_t* drawColor) const {
  const auto it = links_.find(color & kColorBits);
  if (it == links_.end()) return nullptr;
  const DOC_HYPERLINK_INFO& record = it->second;
  const bool target = record.internal && (record.targetMarkerColor & kColorBits) == (color & kColorBits);
  if (isTarget) *isTarget = target;
  if (drawColor) *drawColor = target ? record.targetOriginalColor : record.originalColor;
  return &record;
}

void PDFPrinter::LinkTextDrawn(const DOC_HYPERLINK_INFO& record, bool isTarget, const LinkBox& box) {
  if (record.internal)
    PlaceInternalLink(record, isTarget, box);
  else
    AddUriLink(record.address, box);
}

void PDFPrinter::AddUriLink(const char* uri, const LinkBox& box) {
  if (!document_ || page_ < 0 || !uri) return;
  const int link =
      document_->AddLink(page_, Points(box.left), Points(box.bottom), Points(box.right), Points(box.top));
  if (link >= 0) document_->SetLinkUri(link, uri);
}

int PDFPrinter::AddInternalLink(const LinkBox& box) {
  if (!document_ || page_ < 0) return -1;
  return document_->AddLink(page_, Points(box.left), Points(box.bottom), Points(box.right), Points(box.top));
}

void PDFPrinter::SetLinkDest(int annotation, int page, std::int32_t left, std::int32_t top) {
  if (document_ && annotation >= 0)
    document_->SetLinkDestination(annotation, page, left / 65536, top / 65536);
}

void PDFPrinter::PlaceInternalLink(const DOC_HYPERLINK_INFO& record, bool isTarget, const LinkBox& box) {
  if (!document_ || page_ < 0) return;
  const std::uint32_t key = record.targetMarkerColor & kColorBits;
  if (isTarget) {
    // The bookmark's text: links made before it learn where it is; the
    // first text drawn in the target colour stays the destination.
    if (auto pending = pendingLinks_.find(key); pending != pendingLinks_.end()) {
      for (int annotation : pending->second) SetLinkDest(annotation, page_, box.left, box.top);
      pendingLinks_.erase(pending);
    }
    linkTargets_.emplace(key, LinkTarget{page_, box.left, box.top});
    return;
  }
  const int annotation = AddInternalLink(box);
  if (annotation < 0) return;
  if (auto target = linkTargets_.find(key); target != linkTargets_.end())
    SetLinkDest(annotation, target->second.page, target->second.left, target->second.top);
  else
    pendingLinks_[key].push_back(annotation);
}

}  // namespace spl2pdf
