/*
 * Turns a JSON description into a live page domain, and a domain back into JSON, so that tests can
 * compare whole pages. LoadPageFixture fills the font and image maps first, because objects look
 * them up by name, and then reads the page's children; ReadChildren and ReadObject call each other
 * to descend into nested domains. The fixture owns the fonts and image records that runs and
 * images refer to, and byId holds plain pointers into the page, so the PageFixture must outlive
 * their use. DumpDomain walks the same kind of tree in array order.
 */
#include "tests/pagemodel/PageFixtureSupport.h"

#include <fstream>
#include <stdexcept>

#include "pagemodel/PDFImage.h"
#include "pagemodel/PDFShape.h"
#include "pagemodel/PDFTextRun.h"

using nlohmann::json;

namespace {

pdfl::ASFixed Fx(const json& v) { return pdfl::FloatToFixed(v.get<double>()); }

// Takes x at index i and y at i + 1. at() throws when the array is too short, so a truncated path
// or quad cannot yield stray points.
pdfl::ASFixedPoint Pt(const json& a, size_t i) { return {Fx(a.at(i)), Fx(a.at(i + 1))}; }

// The member under key, or an empty array or object. (Iterating over a
// temporary default trips a false maybe-uninitialized warning of g++ 12.)
const json& Member(const json& j, const char* key, bool object = false) {
  // Static lifetime keeps the returned reference valid for the whole of a caller's loop.
  static const json kEmptyArray = json::array();
  static const json kEmptyObject = json::object();
  if (j.contains(key)) return j.at(key);
  return object ? kEmptyObject : kEmptyArray;
}

// Always throws, so the code after a call may rely on the condition just checked; the lookups
// below use their iterator without a further test.
void Fail(const std::string& what) { throw std::runtime_error("page fixture: " + what); }

void ReadCommon(const json& j, PDFObject& o) {
  o.removed = j.value("removed", 0);
  o.synthetic = j.value("synthetic", 0);
}

// Declared early because it and ReadChildren call each other.
std::unique_ptr<PDFObject> ReadObject(const json& j, PageFixture& fx);

// All objects are added before any chain is linked, because chains find their members through
// byId. That map is shared by the whole fixture, so a chain may also name objects of nested
// domains, which have been read by then. A nested domain's chain cannot name an object that comes
// later in the outer list.
void ReadChildren(const json& j, PDFObjectDomain& domain, PageFixture& fx) {
  for (const json& child : Member(j, "objects")) {
    std::unique_ptr<PDFObject> o = ReadObject(child, fx);
    if (!domain.AddObject(o)) Fail("cannot append an object");
  }
  for (const json& chain : Member(j, "chains")) {
    PDFObject* last = nullptr;
    // A chain of a, b and c sets a.next = b, b.prev = a, b.next = c and c.prev = b, and leaves
    // a.prev and c.next alone. A chain of one links nothing, but its id must still exist.
    for (const json& id : chain) {
      auto it = fx.byId.find(id.get<std::string>());
      if (it == fx.byId.end()) Fail("unknown chain member " + id.dump());
      if (last != nullptr) {
        last->next = it->second;
        it->second->prev = last;
      }
      last = it->second;
    }
  }
}

std::unique_ptr<PDFObject> ReadObject(const json& j, PageFixture& fx) {
  const std::string type = j.at("type").get<std::string>();
  std::unique_ptr<PDFObject> result;
  if (type == "shape") {
    auto s = std::make_unique<PDFShape>();
    ReadCommon(j, *s);
    s->paintOp = j.value("paintOp", 2);
    s->fillColor = j.value("fill", 0);
    s->strokeColor = j.value("stroke", 0);
    for (const json& e : j.at("path")) {
      const std::string op = e.at(0).get<std::string>();
      tPathSegment seg;
      if (op == "m") {
        seg = tPathSegment::MoveTo(Fx(e.at(1)), Fx(e.at(2)));
      } else if (op == "l") {
        seg = tPathSegment::LineTo(Fx(e.at(1)), Fx(e.at(2)));
      } else if (op == "c") {
        // Index 0 is the operator, so coordinates start at 1. The start point is spelled out,
        // which makes four points where PDF's own c operator takes three.
        seg = tPathSegment::CurveTo(Pt(e, 1), Pt(e, 3), Pt(e, 5), Pt(e, 7));
      } else if (op == "re") {
        // Four corners rather than PDF's x, y, width and height, so a rotated rectangle can be
        // described too.
        seg = tPathSegment::Rectangle(Pt(e, 1), Pt(e, 3), Pt(e, 5), Pt(e, 7));
      } else if (op == "h") {
        seg = tPathSegment::ClosePath();
      } else {
        Fail("unknown path operator " + op);
      }
      s->AddSegment(seg, true);
    }
    result = std::move(s);
  } else if (type == "text") {
    auto t = std::make_unique<PDFTextRun>();
    ReadCommon(j, *t);
    const std::string text = j.value("text", std::string());
    // Each byte becomes one character, which equals decoding UTF-8 only for ASCII.
    t->text.assign(text.begin(), text.end());  // fixtures use ASCII text
    if (j.contains("font")) {
      auto it = fx.fonts.find(j.at("font").get<std::string>());
      if (it == fx.fonts.end()) Fail("unknown font " + j.at("font").dump());
      t->font = it->second.get();
    }
    // value() returns the type of its default. With 12.0 a size of 10.5 survives; a default of 12
    // would cut it to 10.
    t->fontSize = pdfl::FloatToFixed(j.value("fontSize", 12.0));
    t->hScale = pdfl::FloatToFixed(j.value("hScale", 100.0));
    const json origin = j.at("origin");
    t->originX = Fx(origin.at(0));
    t->baseline = Fx(origin.at(1));
    const json quad = j.at("quad");
    // The quad is a flat array of eight numbers; corner 2, for example, comes from elements 4 and
    // 5.
    for (size_t i = 0; i < 4; ++i) t->quad[i] = Pt(quad, 2 * i);
    t->spaceWidthPoints = pdfl::FloatToFixed(j.value("spaceWidth", 0.0));
    t->orientation = j.value("orientation", 0);
    t->renderMode = j.value("renderMode", 0);
    t->attributes.textColor = j.value("color", 0);
    // Asked after renderMode is set, since in PDF the render mode decides whether glyphs are
    // filled.
    t->attributes.filled = t->IsFilled() ? 1 : 0;
    t->ApplyGraphicState(nullptr, pdfl::kFixedOne, pdfl::kFixedOne);
    result = std::move(t);
  } else if (type == "image") {
    auto img = std::make_unique<PDFImage>();
    ReadCommon(j, *img);
    const json m = j.at("matrix");
    img->SetMatrix({Fx(m.at(0)), Fx(m.at(1)), Fx(m.at(2)), Fx(m.at(3)), Fx(m.at(4)), Fx(m.at(5))});
    if (j.contains("data")) {
      auto it = fx.images.find(j.at("data").get<std::string>());
      if (it == fx.images.end()) Fail("unknown image data " + j.at("data").dump());
      // The image counts as a user of the record: PageFixtureTest expects a refCount of 1 for I1
      // after loading and 2 once the page is cloned.
      img->SetData(it->second.get());
    }
    result = std::move(img);
  } else if (type == "domain") {
    auto d = std::make_unique<PDFObjectDomain>();
    ReadCommon(j, *d);
    d->isTextBox = j.value("textBox", 0);
    d->pageWidth = j.value("pageWidth", 0);
    d->pageHeight = j.value("pageHeight", 0);
    d->scale = j.value("scale", 1.0);
    // The domain's own id is registered only after this call, so its chains cannot name the domain
    // itself.
    ReadChildren(j, *d, fx);
    result = std::move(d);
  } else {
    Fail("unknown object type " + type);
  }
  if (j.contains("id")) {
    const std::string id = j.at("id").get<std::string>();
    // Ids must be unique across the whole fixture, nested domains included. The stored pointer
    // stays good when result is handed on, because moving a unique_ptr does not move the object.
    if (!fx.byId.emplace(id, result.get()).second) Fail("duplicate id " + id);
  }
  return result;
}

}  // namespace

PageFixture LoadPageFixture(const json& description) {
  PageFixture fx;
  for (const auto& [name, f] : Member(description, "fonts", true).items()) {
    auto font = std::make_unique<FakeFont>();
    font->face = f.value("face", std::string("Arial"));
    font->ascent = pdfl::FloatToFixed(f.value("ascent", 0.0));
    font->descent = pdfl::FloatToFixed(f.value("descent", 0.0));
    font->spaceWidth = f.value("spaceWidth", 0);
    font->regularBold = f.value("bold", false);
    font->italic = f.value("italic", false);
    font->fixedPitch = f.value("fixedPitch", false);
    font->weight = f.value("weight", 400);
    fx.fonts.emplace(name, std::move(font));
  }
  for (const auto& [name, i] : Member(description, "images", true).items()) {
    auto data = std::make_unique<PDF_IMAGE_DATA>();
    data->width = i.value("width", 1);
    data->height = i.value("height", 1);
    data->hasTransparency = i.value("transparent", false) ? 1 : 0;
    fx.images.emplace(name, std::move(data));
  }
  // Fonts and images may be left out, but at() throws if there is no page.
  const json& p = description.at("page");
  fx.page = std::make_unique<PDFObjectDomain>();
  fx.page->pageWidth = p.value("pageWidth", 12240);
  fx.page->pageHeight = p.value("pageHeight", 15840);
  fx.page->scale = p.value("scale", 1.0);
  fx.page->pageLevel = p.value("pageLevel", 1);
  fx.page->isTextBox = p.value("textBox", 0);
  for (const json& link : Member(p, "links")) {
    const json box = link.at("box");
    fx.page->AddLink(box.at(0), box.at(1), box.at(2), box.at(3), link.at("target").get<std::string>());
  }
  ReadChildren(p, *fx.page, fx);
  return fx;
}

PageFixture LoadPageFixtureFile(const std::string& path) {
  std::ifstream in(path);
  // Checked before parsing, so that a wrong path is reported by name and not as a JSON syntax
  // error.
  if (!in) throw std::runtime_error("page fixture: cannot open " + path);
  return LoadPageFixture(json::parse(in));
}

namespace {

// Covers tables and clip containers as well, which ReadObject cannot build.
const char* TypeName(PDFObjectType t) {
  switch (t) {
    case PDFOBJ_SHAPE: return "shape";
    case PDFOBJ_IMAGE: return "image";
    case PDFOBJ_TEXTRUN: return "text";
    case PDFOBJ_TABLE: return "table";
    case PDFOBJ_DOMAIN: return "domain";
    case PDFOBJ_CLIPCONTAINER: return "clip";
  }
  return "?";
}

// Uses the same letters that ReadObject accepts, so a triangle loaded as m, l, l, h is dumped as
// mllh.
const char* SegmentName(int32_t type) {
  switch (type) {
    case kSegMoveTo: return "m";
    case kSegLineTo: return "l";
    case kSegCurveTo: return "c";
    case kSegRectangle: return "re";
    case kSegClosePath: return "h";
  }
  return "?";
}

}  // namespace

// The keys removed, next and link are written only when set, so an expected dump leaves them out
// for ordinary objects.
json DumpDomain(const PDFObjectDomain& domain) {
  json children = json::array();
  for (int32_t i = 0; i < domain.GetCount(); ++i) {
    const PDFObject* o = domain.GetObjectAt(i);
    if (o == nullptr) {
      // An empty slot becomes null, so positions in the dump match the domain's indexes, which
      // next refers to.
      children.push_back(nullptr);
      continue;
    }
    json j;
    j["type"] = TypeName(o->GetType());
    j["bounds"] = {o->bounds.left, o->bounds.top, o->bounds.right, o->bounds.bottom};
    j["seq"] = o->sequenceId;
    if (o->removed) j["removed"] = 1;
    if (o->next != nullptr) {
      // Stays -1 when the next object is not a direct child of this domain, which a chain across
      // domains can cause.
      int32_t index = -1;
      for (int32_t k = 0; k < domain.GetCount(); ++k)
        if (domain.GetObjectAt(k) == o->next) index = k;
      j["next"] = index;
    }
    if (o->link != nullptr) j["link"] = o->link;
    if (o->GetType() == PDFOBJ_TEXTRUN) {
      const auto& t = static_cast<const PDFTextRun&>(*o);
      j["text"] = std::string(t.text.begin(), t.text.end());
      j["size"] = t.size;
    } else if (o->GetType() == PDFOBJ_SHAPE) {
      std::string kinds;
      for (const tPathSegment& s : static_cast<const PDFShape&>(*o).Segments()) kinds += SegmentName(s.type);
      j["path"] = kinds;
    } else if (o->GetType() == PDFOBJ_DOMAIN) {
      j["objects"] = DumpDomain(static_cast<const PDFObjectDomain&>(*o));
    }
    children.push_back(std::move(j));
  }
  return children;
}

// Maps (x, y) to (x, h - y): with h = 792, a y of 720 becomes 72. The matrix works in points and
// does not contain the factor of 20 to twips.
pdfl::ASFixedMatrix FlipMatrix(double pageHeightPoints) {
  return {pdfl::kFixedOne, 0, 0, -pdfl::kFixedOne, 0, pdfl::FloatToFixed(pageHeightPoints)};
}
