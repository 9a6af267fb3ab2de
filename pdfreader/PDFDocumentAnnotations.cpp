// What lies on a page outside its content: annotations drawn from their
// normal appearance, link areas with their targets, and form fields made
// into text boxes the user can fill in.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "pagemodel/PDFObjectDomain.h"
#include "pagemodel/PageGeometry.h"
#include "pagemodel/PDFTextRun.h"
#include "pdfreader/ContentWalk.h"
#include "pdfreader/NumericHelpers.h"
#include "pdfreader/PDFDocument.h"
#include "pdfreader/PDFFont.h"
#include "platform/pdfl/Content.h"
#include "platform/pdfl/Document.h"
#include "platform/pdfl/Error.h"
#include "platform/pdfl/OptionalContent.h"
#include "platform/pdfl/Page.h"

namespace {

using NameTreeEntries = std::unordered_map<std::string, pdfl::CosObj>;

// Annotation flags and field flags used here.
constexpr int32_t kAnnotInvisible = 0x1;
constexpr int32_t kAnnotHidden = 0x2;
constexpr int32_t kAnnotNoView = 0x20;
constexpr int32_t kFieldReadOnly = 0x1;
constexpr int32_t kFieldPushbutton = 0x10000;
constexpr int32_t kFieldComb = 0x1000000;

// Name trees nest only a few levels in real files; deeper is a loop.
constexpr int kMaxNameTreeDepth = 32;
// Nodes of a name tree read into the document's map at most; a larger (or
// looping) tree is searched name by name instead.
constexpr int64_t kMaxNameTreeNodes = 200000;

// The position in this table is the annotation's counter slot, and kSubtypeLink and kSubtypePopup
// are positions in it too. Inserting or reordering a name shifts them, so new names go at the end.
constexpr const char* kSubtypes[] = {"Text",     "Link",      "FreeText",  "Line",           "Square",  "Circle",
                                     "Polygon",  "PolyLine",  "Highlight", "Underline",      "Squiggly", "StrikeOut",
                                     "Stamp",    "Caret",     "Ink",       "Popup",          "FileAttachment",
                                     "Sound",    "Movie",     "Widget",    "Screen",         "PrinterMark",
                                     "TrapNet",  "Watermark", "3D"};
constexpr int32_t kSubtypeLink = 1;
constexpr int32_t kSubtypePopup = 15;

// A linear search by exact, case-sensitive name. With 25 names the answer runs from 0 to 25, so an
// array indexed by it needs 26 slots.
int32_t SubtypeIndex(const std::string& name) {
  for (int32_t i = 0; i < static_cast<int32_t>(std::size(kSubtypes)); ++i)
    if (name == kSubtypes[i]) return i;
  return static_cast<int32_t>(std::size(kSubtypes));  // anything else
}

// The bytes of a name or a string object.
std::string NameOrStringText(const pdfl::CosObj& o) {
  if (o.IsName()) return o.GetName({});
  if (o.IsString()) return o.AsString().value_or(std::string());
  return {};
}

// Looks key up in a name tree node and its kids.
pdfl::CosObj LookupNameTree(const pdfl::CosObj& node, const std::string& key, int depth) {
  // Depth starts at 0, so 33 levels are read before the search gives up. A null answer can mean a
  // missing key, a null value or a tree that is too deep; callers cannot tell these apart.
  if (depth > kMaxNameTreeDepth || !node.IsDictionary()) return pdfl::CosObj();
  const pdfl::CosObj names = node.Get("Names");
  if (names.IsArray()) {
    // Names is a flat list of key, value, key, value. The bound on i + 1 drops a key without a
    // value: with 5 entries the loop stops after the pair at 2 and 3.
    for (int32_t i = 0; i + 1 < names.Size(); i += 2)
      if (NameOrStringText(names.At(i)) == key) return names.At(i + 1);
  }
  const pdfl::CosObj kids = node.Get("Kids");
  if (!kids.IsArray()) return pdfl::CosObj();
  for (int32_t i = 0; i < kids.Size(); ++i) {
    const pdfl::CosObj kid = kids.At(i);
    const pdfl::CosObj limits = kid.Get("Limits");
    // A kid without a usable pair of limits is searched regardless. Both limits are inclusive and
    // compared byte by byte: for "b" to "d" the key "d" is looked for, while "da" sorts after "d"
    // and is skipped.
    if (limits.IsArray() && limits.Size() == 2) {
      const std::string low = NameOrStringText(limits.At(0));
      const std::string high = NameOrStringText(limits.At(1));
      if (key < low || key > high) continue;
    }
    pdfl::CosObj found = LookupNameTree(kid, key, depth + 1);
    // A null from this kid does not end the search, since the limits of its siblings may overlap.
    if (!found.IsNull()) return found;
  }
  return pdfl::CosObj();
}

// A destination entry: a dictionary gives its "D", an array itself.
// Every key of a name tree with what LookupNameTree answers for it: the
// node's own pairs first (the first of equal keys; a null value too, which
// ends the search in this node), then what its kids answer, in order, for
// the keys inside each kid's limits (a kid's null answer lets the next kid
// answer). Nullopt when the tree has more than budget nodes.
std::optional<NameTreeEntries> CollectNameTree(const pdfl::CosObj& node, int depth, int64_t& budget) {
  NameTreeEntries entries;
  // Nodes that are too deep or not dictionaries give an empty map rather than nullopt, matching
  // the null that LookupNameTree answers for them.
  if (depth > kMaxNameTreeDepth || !node.IsDictionary()) return entries;
  // The budget is shared by the whole recursion through the reference. It is charged before the
  // node is read, so a tree that loops back runs out of it instead of being read over and over.
  if (--budget < 0) return std::nullopt;
  const pdfl::CosObj names = node.Get("Names");
  if (names.IsArray()) {
    for (int32_t i = 0; i + 1 < names.Size(); i += 2) {
      std::string key = NameOrStringText(names.At(i));
      // emplace leaves an existing entry alone, which makes the first of equal keys win. Empty
      // keys can be left out because LookupNamedDest turns them away before it consults the map.
      if (!key.empty()) entries.emplace(std::move(key), names.At(i + 1));
    }
  }
  const pdfl::CosObj kids = node.Get("Kids");
  if (!kids.IsArray()) return entries;
  for (int32_t i = 0; i < kids.Size(); ++i) {
    const pdfl::CosObj kid = kids.At(i);
    const pdfl::CosObj limits = kid.Get("Limits");
    const bool limited = limits.IsArray() && limits.Size() == 2;
    const std::string low = limited ? NameOrStringText(limits.At(0)) : std::string();
    const std::string high = limited ? NameOrStringText(limits.At(1)) : std::string();
    std::optional<NameTreeEntries> found = CollectNameTree(kid, depth + 1, budget);
    // One exhausted budget discards everything collected so far, up to the root. A partial map
    // would make names that exist look missing.
    if (!found) return std::nullopt;
    for (auto& [key, value] : *found) {
      // The limits are applied to the kid's finished map, because LookupNameTree would not have
      // entered the kid for such a key. Null values are dropped here so that a later kid can still
      // supply the key.
      if (value.IsNull() || (limited && (key < low || key > high))) continue;
      // The node's own pairs are already in the map and win over those of its kids, even when
      // their value is null, and earlier kids win over later ones.
      entries.emplace(key, std::move(value));
    }
  }
  return entries;
}

// The "D" value is passed on unchecked; GetLinkTarget turns away what is not an array. Null for
// other kinds lets LookupNamedDest go on from the Dests dictionary to the name tree.
pdfl::CosObj DestinationOf(const pdfl::CosObj& entry) {
  if (entry.IsDictionary()) return entry.Get("D");
  if (entry.IsArray()) return entry;
  return pdfl::CosObj();
}

}  // namespace

// Climbs from dict through its Parent links and returns the nearest value that is not null. A
// widget without its own "Ff" thus takes the flags of its parent field, while a value of its own
// hides the parent's.
pdfl::CosObj GetInheritedKey(const pdfl::CosObj& dict, std::string_view key) {
  // Each dictionary of the chain once: a chain that comes back ends there.
  std::unordered_set<pdfl::CosObj> seen;
  for (pdfl::CosObj d = dict; d.IsDictionary(); d = d.Get("Parent")) {
    // Recording the indirect dictionaries is enough, since a chain can come back to itself only
    // through an indirect reference.
    if (d.IsIndirect() && !seen.insert(d).second) break;
    pdfl::CosObj v = d.Get(key);
    if (!v.IsNull()) return v;
  }
  return pdfl::CosObj();
}

// Builds the internal link text from the first element of a destination array; the view position
// after it is ignored. The result is null when that element is not a page dictionary of this
// document. The caller owns the returned text.
std::unique_ptr<char[]> PDFDocument::MakePageLink(const pdfl::CosObj& destination) const {
  if (!pdDoc || !destination.IsArray() || destination.Size() < 1) return nullptr;
  const pdfl::CosObj page = destination.At(0);
  if (!page.IsDictionary()) return nullptr;
  const int32_t index = pdDoc->PageIndexOf(page);
  if (index < 0) return nullptr;
  // The prefix takes 13 characters, an index that is not negative at most 10 digits and the
  // terminator one, so 24 of the 32 bytes are used at most.
  char text[32];
  std::snprintf(text, sizeof text, "bkm://bkmpage%d", static_cast<int>(index));
  auto out = std::make_unique<char[]>(std::strlen(text) + 1);
  std::strcpy(out.get(), text);
  return out;
}

// Resolves a name or string to its destination, first in the catalog's Dests dictionary and then
// in the name tree under Names. Both places are tried for either kind of key. Although the method
// is const, it fills the name tree cache on the first call that gets past the dictionary.
pdfl::CosObj PDFDocument::LookupNamedDest(const pdfl::CosObj& name) const {
  const std::string key = NameOrStringText(name);
  if (key.empty() || !pdDoc) return pdfl::CosObj();
  const pdfl::CosObj catalog = pdDoc->Catalog();
  const pdfl::CosObj dests = catalog.Get("Dests");
  if (dests.IsDictionary()) {
    pdfl::CosObj d = DestinationOf(dests.Get(key));
    if (!d.IsNull()) return d;
  }
  // The name tree is read once per document into a map; a tree too large
  // for that is searched for each name.
  if (!nameTreeDests_) {
    int64_t budget = kMaxNameTreeNodes;
    std::optional<NameTreeEntries> entries = CollectNameTree(catalog.Get("Names").Get("Dests"), 0, budget);
    // The map is set even when the tree was too large. Otherwise each later lookup would walk the
    // tree up to the node limit again before falling back to the search.
    nameTreeDests_ = entries ? std::move(*entries) : NameTreeEntries{};
    nameTreeComplete_ = entries.has_value();
  }
  if (!nameTreeComplete_) return DestinationOf(LookupNameTree(catalog.Get("Names").Get("Dests"), key, 0));
  auto it = nameTreeDests_->find(key);
  return it == nameTreeDests_->end() ? pdfl::CosObj() : DestinationOf(it->second);
}

// Finds where a link leads: a URI as it stands, or an internal page link for a destination in this
// document. An action dictionary takes precedence, and "Dest" is not consulted even if the action
// is of a kind not handled here. Null means that no link area is made.
std::unique_ptr<char[]> PDFDocument::GetLinkTarget(const pdfl::CosObj& annot) const {
  pdfl::CosObj destination;
  const pdfl::CosObj action = annot.Get("A");
  if (action.IsDictionary()) {
    const pdfl::CosObj kind = action.Get("S");
    if (!kind.IsName()) return nullptr;
    if (kind.IsName("URI")) {
      const std::optional<std::string> uri = action.Get("URI").AsString();
      if (!uri || uri->empty()) return nullptr;
      // The extra byte takes the terminator that c_str() guarantees, so the copy ends like the
      // text from MakePageLink.
      auto out = std::make_unique<char[]>(uri->size() + 1);
      std::memcpy(out.get(), uri->c_str(), uri->size() + 1);
      return out;
    }
    if (!kind.IsName("GoTo")) return nullptr;
    const pdfl::CosObj d = action.Get("D");
    if (d.IsName()) return nullptr;  // a GoTo by name is not followed
    destination = d.IsString() ? LookupNamedDest(d) : d;
  } else {
    const pdfl::CosObj d = annot.Get("Dest");
    // Unlike in a GoTo action, a name is looked up here just as a string is.
    destination = (d.IsName() || d.IsString()) ? LookupNamedDest(d) : d;
  }
  if (!destination.IsArray()) return nullptr;
  return MakePageLink(destination);
}

// Registers the fonts of a page, an annotation or the AcroForm under their resource names, which
// FieldToTextBoxes later uses to find the font of a default appearance.
void PDFDocument::LoadResourceFonts(const pdfl::CosObj& dict) {
  if (!dict.IsDictionary()) return;
  pdfl::CosObj resources = dict.Get("Resources");
  // The AcroForm keeps its default resources under "DR". They are read only when there is no
  // Resources dictionary.
  if (!resources.IsDictionary()) resources = dict.Get("DR");
  if (!resources.IsDictionary()) return;
  const pdfl::CosObj fontDict = resources.Get("Font");
  if (!fontDict.IsDictionary()) return;
  // Fonts registered before an error stay registered. Errors from the lookups above this block go
  // to the caller.
  try {
    for (const std::string& key : fontDict.Keys()) {
      const pdfl::CosObj value = fontDict.Get(key);
      if (!value.IsDictionary()) continue;
      fonts.AddResourceFont(this, key, value);
    }
  } catch (const pdfl::Error&) {
    // A damaged font dictionary ends the registration.
  }
}

// Returns whether the document has an AcroForm dictionary. The page's own fonts are loaded with or
// without one, but not when reading the catalog entry fails.
bool PDFDocument::ReadAcroForm(const pdfl::Page& page) {
  if (!pdDoc) return false;
  pdfl::CosObj form;
  try {
    form = pdDoc->Catalog().Get("AcroForm");
  } catch (const pdfl::Error&) {
    return false;
  }
  const bool present = form.IsDictionary();
  if (present) {
    // An XFA entry held in a single stream is not counted, and the counter rises once per call
    // rather than once per document.
    if (form.Get("XFA").IsArray()) ++annotCounters.xfaForms;
    LoadResourceFonts(form);
  }
  LoadResourceFonts(page.Dict());
  return present;
}

// Takes each annotation through the same steps: count it, load its fonts, skip it if hidden,
// record its link area, draw its appearance and turn a fillable field into text boxes. pageMatrix
// leads from the annotation's coordinates to page space and documentMatrix on to document space,
// so they must be applied in that order.
void PDFDocument::ReadAnnotations(const pdfl::Page& page, ContentWalk& walk, const pdfl::ASFixedMatrix& pageMatrix,
                                  const pdfl::ASFixedMatrix& documentMatrix, int32_t pageWidth, int32_t pageHeight) {
  const pdfl::CosObj annots = page.Dict().Get("Annots");
  if (!annots.IsArray()) return;
  for (int32_t i = 0; i < annots.Size(); ++i) {
    const pdfl::CosObj annot = annots.At(i);
    const int32_t subtype = SubtypeIndex(annot.Get("Subtype").GetName({}));
    // Counting comes before the visibility checks, so hidden annotations are part of the totals.
    ++annotCounters.subtypes[static_cast<size_t>(subtype)];
    LoadResourceFonts(annot);
    std::unique_ptr<char[]> target = subtype == kSubtypeLink ? GetLinkTarget(annot) : nullptr;
    if (!annot.IsDictionary()) continue;

    // Fields the user fills in: text fields, check boxes, radio buttons.
    const std::string fieldType = GetInheritedKey(annot, "FT").GetName({});
    const int32_t fieldFlags = GetInheritedKey(annot, "Ff").GetInteger(0);
    // Check boxes and radio buttons qualify, push buttons do not: a radio button's 0x8000 leaves
    // the 0x10000 bit clear. Choice and signature fields get no box.
    bool textBoxField = (fieldType == "Tx") || (fieldType == "Btn" && (fieldFlags & kFieldPushbutton) == 0);
    if (fieldFlags & kFieldReadOnly) textBoxField = false;

    const pdfl::CosObj flags = annot.Get("F");
    // Any one of the three bits hides the annotation. F = 4 (print) passes, while F = 6 also has
    // the hidden bit 2 and is skipped.
    if (flags.IsInteger() && (flags.GetInteger(0) & (kAnnotInvisible | kAnnotHidden | kAnnotNoView)) != 0) continue;
    // An annotation in optional content that is switched off is hidden too.
    const pdfl::CosObj oc = annot.Get("OC");
    if (!oc.IsNull() && !pdfl::IsOptionalContentVisible(oc)) continue;
    if (subtype == kSubtypePopup) {
      const pdfl::CosObj open = annot.Get("Open");
      // Only an explicit false hides a popup; one without "Open" is kept.
      if (open.IsBoolean() && !open.GetBoolean(true)) continue;
    }
    pdfl::ASFixed rect[4];
    if (!GetDictFixedArray("Rect", rect, 4, annot)) continue;
    // Rect lists x0, y0, x1, y1, while the structure wants left, top, right, bottom, hence the
    // order 0, 3, 2, 1. Normalizing is needed because a file may name any two opposite corners.
    const pdfl::ASFixedRect r = pdfl::ASFixedRect{rect[0], rect[3], rect[2], rect[1]}.Normalized();

    if (target) {
      const pdfl::ASFixedRect twips = pdfl::ASFixedMatrixTransformRect(
          documentMatrix, pdfl::ASFixedMatrixTransformRect(pageMatrix, r)).Normalized();
      tLink link;
      link.left = FixedToTwips(twips.left, scale);
      link.right = FixedToTwips(twips.right, scale);
      // Twips grow downwards: the smaller y is the top.
      link.top = FixedToTwips(twips.bottom, scale);
      link.bottom = FixedToTwips(twips.top, scale);
      link.target = std::move(target);
      pageDomain.links.push_back(std::move(link));
    }

    // The normal appearance, drawn like a form XObject placed on the Rect.
    const int32_t first = pageDomain.GetCount();
    // False means that nothing was drawn. The link area recorded above stays, and a fillable field
    // still gets its boxes.
    const bool drawn = [&] {
      const pdfl::CosObj ap = annot.Get("AP");
      if (!ap.IsDictionary()) return false;
      pdfl::CosObj normal = ap.Get("N");
      if (normal.IsNull()) return false;
      // N is either the appearance itself or a dictionary with one appearance per state, from
      // which "AS" chooses.
      if (normal.IsDictionary() && !normal.IsStream()) {
        const pdfl::CosObj state = annot.Get("AS");
        if (!state.IsName()) return false;
        const std::string name = state.GetName({});
        pdfl::CosObj chosen = normal.Get(name);
        // A button that becomes a text box is drawn in its "Off" look where it has one, so a
        // checked mark does not end up on the page. With AS "Yes" and both states present, "Off"
        // is drawn.
        if (textBoxField && name != "Off" && !normal.Get("Off").IsNull()) chosen = normal.Get("Off");
        normal = chosen;
      }
      if (!normal.IsStream()) return false;
      pdfl::ASFixed bbox[4];
      if (!GetDictFixedArray("BBox", bbox, 4, normal) || normal.Get("Resources").IsNull()) return false;
      std::unique_ptr<pdfl::FormElement> form = page.CreateForm(normal);
      if (!form) return false;
      pdfl::ASFixedMatrix m = pdfl::ASFixedMatrix::Identity();
      pdfl::ASFixed mv[6];
      if (GetDictFixedArray("Matrix", mv, 6, normal)) m = {mv[0], mv[1], mv[2], mv[3], mv[4], mv[5]};
      const pdfl::ASFixedRect box =
          pdfl::ASFixedMatrixTransformRect(m, pdfl::ASFixedRect{bbox[0], bbox[3], bbox[2], bbox[1]}.Normalized())
              .Normalized();
      // Scales and shifts the transformed box onto the Rect. For a box from x = 10 to 60 and a
      // Rect from 100 to 200, sx is 100 / 50 = 2 and the shift 100 - 2 * 10 = 80, so 10 lands on
      // 100 and 60 on 200.
      const pdfl::ASFixed sx = pdfl::FixedDiv(r.right - r.left, box.right - box.left);
      const pdfl::ASFixed sy = pdfl::FixedDiv(r.top - r.bottom, box.top - box.bottom);
      const pdfl::ASFixedMatrix place{sx, 0, 0, sy, r.left - pdfl::FixedMul(sx, box.left),
                                      r.bottom - pdfl::FixedMul(sy, box.bottom)};
      // A fresh state for each appearance, so nothing carries over from the page content or the
      // annotation before.
      PDFGraphicState state;
      walk.ReadFormXObject(*form, pdfl::ASFixedMatrixConcat(place, pageMatrix), state, pdfl::kFixedOne,
                           pdfl::kFixedOne, nullptr);
      return true;
    }();
    const int32_t end = pageDomain.GetCount();
    // The range from first to end covers the objects this appearance added; -1 for both says there
    // are none.
    if (textBoxField)
      FieldToTextBoxes(pageMatrix, documentMatrix, pageWidth, pageHeight, drawn && end > first ? first : -1,
                       drawn && end > first ? end : -1, annot);
  }
}

// Makes a fillable field into text boxes in one of two ways. If its appearance added nothing but
// text, those runs move into one box; otherwise empty boxes are added, and whatever the appearance
// drew stays on the page.
void PDFDocument::FieldToTextBoxes(const pdfl::ASFixedMatrix& pageMatrix, const pdfl::ASFixedMatrix& documentMatrix,
                                   int32_t pageWidth, int32_t pageHeight, int32_t first, int32_t end,
                                   const pdfl::CosObj& annot) {
  if (outputType != 0 && outputType != 1) return;
  pdfl::ASFixed rect[4];
  if (!GetDictFixedArray("Rect", rect, 4, annot)) return;
  const std::string fieldType = GetInheritedKey(annot, "FT").GetName({});
  const int32_t flags = GetInheritedKey(annot, "Ff").GetInteger(0);
  if (flags & kFieldReadOnly) return;
  // Zero means an ordinary field: one box that follows the field's own alignment. A comb field
  // with MaxLen 8 gets 8 cells, and a button gets one.
  int32_t cells = 0;
  const pdfl::CosObj maxLen = GetInheritedKey(annot, "MaxLen");
  if (fieldType == "Btn")
    cells = 1;
  else if ((flags & kFieldComb) && maxLen.IsInteger())
    cells = maxLen.GetInteger(0);
  const pdfl::CosObj q = GetInheritedKey(annot, "Q");
  const int32_t quadding = q.IsInteger() ? q.GetInteger(-1) : -1;

  // The default appearance: font, size and colour.
  bool hasAppearance = false;
  char fontName[128] = {};
  pdfl::ASFixed daSize = 0;
  int32_t daColor = -1;
  const std::optional<std::string> da = GetInheritedKey(annot, "DA").AsString();
  if (da && !da->empty()) {
    std::string text = *da;
    hasAppearance = ParseDefaultAppearance(text.data(), static_cast<int32_t>(text.size()), fontName, &daSize, &daColor);
    // Size 0 in a default appearance asks for automatic sizing. Here it becomes a fixed 10, so
    // "/Helv 0 Tf" gives 10 point text.
    if (hasAppearance && daSize == 0) daSize = pdfl::IntToFixed(10);
  }

  // pageRect stays in page space and places the text run, while box is the same area in twips and
  // places the text box.
  const pdfl::ASFixedRect pageRect =
      pdfl::ASFixedMatrixTransformRect(pageMatrix, pdfl::ASFixedRect{rect[0], rect[3], rect[2], rect[1]}.Normalized())
          .Normalized();
  const pdfl::ASFixedRect t = pdfl::ASFixedMatrixTransformRect(documentMatrix, pageRect).Normalized();
  const IntRect box{FixedToTwips(t.left, scale), FixedToTwips(t.bottom, scale), FixedToTwips(t.right, scale),
                    FixedToTwips(t.top, scale)};

  // A filled-in field whose appearance drew only text: that text in a box.
  if (first >= 0 && first < end && end <= pageDomain.GetCount()) {
    // A single path, image or removed object in the range rules out the move, because the box is
    // meant to hold text runs alone.
    bool allText = true;
    for (int32_t i = first; i < end && allText; ++i) {
      const PDFObject* o = pageDomain.GetObjectAt(i);
      allText = o != nullptr && o->GetType() == PDFOBJ_TEXTRUN && !o->removed;
    }
    if (allText) {
      auto domain = std::make_unique<PDFObjectDomain>();
      domain->SetTextBox(false, -1, 0, false, -1, false, -1, 0, 0);
      domain->document = this;
      domain->root = &pageDomain;
      domain->SetPageBox(scale, box, pageWidth, pageHeight);
      if (quadding >= 0 && quadding <= 2) domain->alignmentOverride = quadding;
      for (int32_t i = first; i < end; ++i) {
        // Objects are detached by index, so the slots must not shift during the loop. That is why
        // the purge waits until the last one is out.
        std::unique_ptr<PDFObject> run = pageDomain.DetachObjectAt(i);
        if (run) domain->AddObject(run);
      }
      pageDomain.Purge();
      // A filled-in comb field also ends up here as one box and is not split into cells.
      pageDomain.AddObject(domain);
      return;
    }
  }

  // Otherwise empty boxes side by side, one per cell, ready to be typed in.
  const int32_t n = cells < 1 ? 1 : cells;
  // A font defined only in the AcroForm's resources is found only if ReadAcroForm ran before the
  // annotations were read. Without a font the boxes are still made, but they hold no run.
  PDFFont* font = hasAppearance ? fonts.FindFontByResourceName(fontName) : nullptr;
  for (int32_t k = 0; k < n; ++k) {
    auto cell = std::make_unique<PDFObjectDomain>();
    cell->SetTextBox(false, -1, 0, false, -1, false, -1, 0, 0);
    cell->scale = scale;
    cell->document = this;
    cell->root = &pageDomain;
    // Both edges are computed from the full width, so rounding does not add up and neighbours
    // share an edge: 1000 twips in 3 cells are cut at 333 and 666, and the last one ends at 1000.
    // Working in double keeps the product from overflowing.
    const int32_t x0 = box.left + static_cast<int32_t>(std::trunc(static_cast<double>(box.right - box.left) * k / n));
    const int32_t x1 =
        box.left + static_cast<int32_t>(std::trunc(static_cast<double>(box.right - box.left) * (k + 1) / n));
    cell->corners = {IntPoint{x0, box.top}, IntPoint{x1, box.top}, IntPoint{x1, box.bottom}, IntPoint{x0, box.bottom}};
    cell->UpdateBounds(pageWidth, pageHeight);
    cell->synthetic = 1;
    cell->pageWidth = pageWidth;
    cell->pageHeight = pageHeight;
    // Button and comb cells are centred whatever the field's Q says.
    if (cells >= 1)
      cell->alignmentOverride = 1;
    else if (quadding >= 0 && quadding <= 2)
      cell->alignmentOverride = quadding;

    if (font != nullptr) {
      // An empty run carrying the field's font, size and colour.
      auto run = std::make_unique<PDFTextRun>();
      run->fontSize = daSize;
      run->hSize = daSize;
      run->orientation = kTextHorizontal;
      run->renderMode = 0;
      run->hScale = pdfl::IntToFixed(100);
      run->textMatrix = {pdfl::kFixedOne, 0, 0, pdfl::kFixedOne};
      const pdfl::ASFixed xk = pageRect.left + static_cast<pdfl::ASFixed>(std::trunc(
                                                   static_cast<double>(pageRect.right - pageRect.left) * k / n));
      run->originX = xk;
      run->textOrigin = {xk, pageRect.top};
      run->attributes.filled = 1;
      run->attributes.textColor = daColor;
      run->font = font;
      int32_t ascent = 0, descent = 0;
      // Without font metrics the run covers the full height of the field and its baseline stays at
      // the top.
      pdfl::ASFixed upper = pageRect.top, lower = pageRect.bottom;
      run->baseline = pageRect.top;
      if (font->GetAscentDescent(&ascent, &descent)) {
        // Centres the line in the field. With size 10, ascent 0.75, descent -0.25 and a field from
        // 100 to 130, the middle is 115, the line runs from 110 to 120 and the baseline is at 120
        // - 7.5 = 112.5. The sum is taken in 64 bits because two fixed values can overflow 32.
        const pdfl::ASFixed middle = static_cast<pdfl::ASFixed>((static_cast<int64_t>(pageRect.top) + pageRect.bottom) / 2);
        const pdfl::ASFixed h = pdfl::FixedMul(daSize, ascent - descent);
        upper = middle + h / 2;
        lower = middle - h / 2;
        run->baseline = upper - pdfl::FixedMul(daSize, ascent);
      }
      // Left and right edges coincide, since a run without characters has no width.
      run->quad = {pdfl::ASFixedPoint{xk, upper}, pdfl::ASFixedPoint{xk, upper}, pdfl::ASFixedPoint{xk, lower},
                   pdfl::ASFixedPoint{xk, lower}};
      cell->AddObject(run);
    }
    if (!pageDomain.AddObject(cell)) continue;  // no room: the cell is dropped
  }
}
