/*
 * Turns the drawing calls for one page at a time into EMF records and gives the finished metafile
 * back as bytes. BeginPage starts the record track and its header, the drawing calls append to it,
 * EndPage finishes it through a scratch file and TakePage hands over the result. Glyphs are not
 * recorded at once: they gather in a pending run, which the other drawing and state calls flush
 * first so that records stay in paint order. A copy of the device context's state is kept beside
 * the records, so a pen, brush, font or mode already in force is not recorded again.
 */
#include "platform/spooler/EmfPageWriter.h"

#include <uemf.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <numbers>
#include <optional>
#include <set>
#include <system_error>

#include "platform/win/Unicode.h"

namespace spooler {
namespace {

using pdfl::PlayedColor;
using pdfl::PlayedPath;
using pdfl::PlayPoint;

// DEFAULT_CHARSET: the face name alone chooses the font.
constexpr std::uint8_t kDefaultCharset = 1;
// Pitch and family hints for fonts that are not installed, so that a substitute of the same
// general kind can be chosen. An installed font leaves the field at 0.
constexpr std::uint8_t kFixedPitchModern = 0x31, kVariableRoman = 0x12, kVariableSwiss = 0x22;
// Longest face name a LOGFONT holds, without its terminator.
constexpr std::size_t kMaxFaceName = 31;
// Coordinates are kept inside what EMF's 32-bit points carry with room to
// spare for the converter's arithmetic.
constexpr double kMaxCoordinate = 1 << 28;

// Rounds to the nearest unit, halves away from zero: 2.5 gives 3 and -2.5 gives -3. The clamp
// comes before the rounding so that the result fits 32 bits, and NaN or infinity, which clamping
// cannot repair, becomes 0.
std::int32_t ToUnit(double v) {
  if (!std::isfinite(v)) return 0;
  return static_cast<std::int32_t>(std::lround(std::clamp(v, -kMaxCoordinate, kMaxCoordinate)));
}

U_POINTL Point(const PlayPoint& p) { return point32_set(ToUnit(p.x), ToUnit(p.y)); }

// Red goes in the low byte: r 255, g 128, b 0 packs to 0x0080FF. The packed form is what the
// cached state compares.
std::uint32_t Packed(PlayedColor c) { return c.r | c.g << 8 | c.b << 16; }

U_COLORREF ColorRef(std::uint32_t packed) {
  return colorref3_set(packed & 0xFF, (packed >> 8) & 0xFF, (packed >> 16) & 0xFF);
}

// Grows the box on each side and then rounds outwards, so that rounding cannot cut into the
// drawing: x from 10.4 to 20.2 with grow 1 gives 9 to 22. No points give an empty rectangle at the
// origin.
U_RECTL Bounds(const std::vector<PlayPoint>& points, double grow) {
  if (points.empty()) return rectl_set(point32_set(0, 0), point32_set(0, 0));
  double minX = points[0].x, maxX = minX, minY = points[0].y, maxY = minY;
  for (const PlayPoint& p : points) {
    minX = std::min(minX, p.x);
    maxX = std::max(maxX, p.x);
    minY = std::min(minY, p.y);
    maxY = std::max(maxY, p.y);
  }
  return rectl_set(point32_set(ToUnit(std::floor(minX - grow)), ToUnit(std::floor(minY - grow))),
                   point32_set(ToUnit(std::ceil(maxX + grow)), ToUnit(std::ceil(maxY + grow))));
}

// What a logical font is made of.
struct FontKey {
  std::u16string face;
  // Negative when set by Glyph: a LOGFONT takes a negative height as the em size and a positive
  // one as the cell height.
  std::int32_t height = 0;
  // In tenths of a degree, counterclockwise, from 0 to 3599.
  std::int32_t escapement = 0;
  std::int32_t weight = 400;
  bool italic = false;
  std::uint8_t pitchAndFamily = 0;
  bool operator==(const FontKey&) const = default;
};

// Everything that makes two pens differ. The dash lengths are compared too, so a change of pattern
// alone makes a new pen.
struct PenKey {
  std::uint32_t style = 0;
  std::uint32_t width = 0;
  std::uint32_t color = 0;
  std::vector<std::uint32_t> dashes;
  bool operator==(const PenKey&) const = default;
};

// The objects and attributes selected into the recorded device context.
struct DcState {
  std::uint32_t pen = 0, brush = 0, font = 0;  // 0: nothing of ours
  // The keys describe the objects behind the handles above and must change together with them. An
  // empty optional means that nothing has been recorded for it yet on this page.
  std::optional<PenKey> penKey;
  std::optional<std::uint32_t> brushColor;
  std::optional<FontKey> fontKey;
  std::optional<std::uint32_t> textColor;
  std::optional<std::uint32_t> fillMode;
};

// A text run being collected: glyphs of one font and colour on one
// baseline, each unit at its distance from the first along the baseline.
struct TextRun {
  FontKey font;
  std::uint32_t color = 0;
  PlayPoint origin;
  double ux = 1, uy = 0;  // baseline direction in device space
  std::u16string text;
  // One entry for each UTF-16 unit of text, in device units before any width scale is divided out.
  std::vector<double> positions;
  // Where the last glyph's advance stops. It closes the spacing of the last unit and is the point
  // near which the next glyph must start to join the run.
  double end = 0;
  double size = 0;
  // Glyphs narrower or wider than their em: drawn through a world transform
  // that scales along the baseline (and turns, the escapement being 0).
  double widthScale = 1;
};

// How far a width scale may stray from 1 before it is recorded.
constexpr double kWidthScaleTolerance = 0.005;

}  // namespace

struct EmfPageWriter::Impl {
  std::string scratch;
  EMFTRACK* et = nullptr;
  EMFHANDLES* eht = nullptr;
  DcState dc;
  // One entry for each EMR_SAVEDC not yet restored. Every push goes with a save record and every
  // pop with a restore record; if they drift apart, dc no longer tells what playback has selected.
  std::vector<DcState> saved;
  std::set<std::uint32_t> zombies;  // replaced objects still selected in a saved state
  std::optional<TextRun> run;
  std::vector<std::uint8_t> page;
  // Stays set until the next BeginPage. Later records may still be appended, but Finish then
  // leaves the page empty instead of returning a partial one.
  bool failed = false;

  // Takes over a record made by one of the library's _set calls, which return null on failure. The
  // track frees the record once it has copied it; with no track it is freed here. Callers need not
  // check the result, since a failure is remembered in failed.
  void Append(char* record) {
    if (record == nullptr) {
      failed = true;
      return;
    }
    if (et == nullptr || emf_append(reinterpret_cast<PU_ENHMETARECORD>(record), et, U_REC_FREE) != 0) {
      if (et == nullptr) std::free(record);
      failed = true;
    }
  }

  // Handle 0 stands for no object, so it never counts as referenced, although empty slots hold
  // that same value.
  bool Referenced(std::uint32_t handle) const {
    if (handle == 0) return false;
    if (dc.pen == handle || dc.brush == handle || dc.font == handle) return true;
    return std::any_of(saved.begin(), saved.end(), [&](const DcState& s) {
      return s.pen == handle || s.brush == handle || s.font == handle;
    });
  }

  // An object no longer selected anywhere is deleted now; one a saved state
  // still holds waits for that state's restore.
  void Release(std::uint32_t handle) {
    if (handle == 0) return;
    if (Referenced(handle)) {
      zombies.insert(handle);
      return;
    }
    std::uint32_t ih = handle;
    Append(deleteobject_set(&ih, eht));
  }

  void ReleaseZombies() {
    for (auto it = zombies.begin(); it != zombies.end();) {
      if (Referenced(*it)) {
        ++it;
        continue;
      }
      std::uint32_t ih = *it;
      Append(deleteobject_set(&ih, eht));
      it = zombies.erase(it);
    }
  }

  // Selects a new object in place of the one in slot, which goes (or waits
  // for the restore of a state that holds it).
  void Select(std::uint32_t& slot, std::uint32_t handle) {
    // The order matters: the new object is selected and the slot overwritten before the old one is
    // released. Referenced looks at the slot, so releasing first would find the old object still
    // in use.
    Append(selectobject_set(handle, eht));
    const std::uint32_t old = slot;
    slot = handle;
    Release(old);
  }

  void SelectBrush(std::uint32_t color) {
    // The colour alone is not enough to skip the work; there must also be a brush of ours in the
    // slot.
    if (dc.brushColor == color && dc.brush != 0) return;
    std::uint32_t ih = 0;
    Append(createbrushindirect_set(&ih, eht, logbrush_set(U_BS_SOLID, ColorRef(color), 0)));
    Select(dc.brush, ih);
    dc.brushColor = color;
  }

  void SelectPen(const PenKey& key) {
    if (dc.penKey == key && dc.pen != 0) return;
    std::vector<U_STYLEENTRY> entries(key.dashes.begin(), key.dashes.end());
    // Allocates the pen description. The create record holds its own copy, so the buffer is freed
    // as soon as that record has been made.
    PU_EXTLOGPEN elp = extlogpen_set(key.style, key.width, U_BS_SOLID, ColorRef(key.color), 0,
                                     static_cast<U_NUM_STYLEENTRY>(entries.size()), entries.empty() ? nullptr : entries.data());
    if (elp == nullptr) {
      failed = true;
      return;
    }
    std::uint32_t ih = 0;
    Append(extcreatepen_set(&ih, eht, nullptr, 0, nullptr, elp));
    std::free(elp);
    Select(dc.pen, ih);
    dc.penKey = key;
  }

  void SelectFont(const FontKey& key) {
    if (dc.fontKey == key && dc.font != 0) return;
    // Cut to 31 units and then filled with zeros to 32, so the name ends in a terminator however
    // long the family name is.
    std::u16string face = key.face.substr(0, kMaxFaceName);
    std::vector<std::uint16_t> name(face.begin(), face.end());
    name.resize(32, 0);
    // Width 0 leaves the glyph widths to the font. The escapement is passed a second time as the
    // orientation, so the letters turn together with their baseline.
    const U_LOGFONT lf = logfont_set(key.height, 0, key.escapement, key.escapement, key.weight, key.italic ? 1 : 0,
                                     0, 0, kDefaultCharset, U_OUT_DEFAULT_PRECIS, U_CLIP_DEFAULT_PRECIS,
                                     U_DEFAULT_QUALITY, key.pitchAndFamily, name.data());
    std::uint32_t ih = 0;
    Append(extcreatefontindirectw_set(&ih, eht, reinterpret_cast<const char*>(&lf), nullptr));
    Select(dc.font, ih);
    dc.fontKey = key;
  }

  void SetFillMode(bool evenOdd) {
    const std::uint32_t mode = evenOdd ? U_ALTERNATE : U_WINDING;
    if (dc.fillMode == mode) return;
    Append(U_EMRSETPOLYFILLMODE_set(mode));
    dc.fillMode = mode;
  }

  // The path as a bracket: moves, runs of lines and runs of curves.
  void WritePath(const PlayedPath& path) {
    Append(U_EMRBEGINPATH_set());
    // at counts points and i counts operations. They advance apart, because a curve takes three
    // points, a move or a line one, and a close none.
    std::size_t at = 0;
    std::size_t i = 0;
    while (i < path.ops.size()) {
      const PlayedPath::Op op = path.ops[i];
      if (op == PlayedPath::Op::kMove) {
        Append(U_EMRMOVETOEX_set(Point(path.points[at++])));
        ++i;
      } else if (op == PlayedPath::Op::kClose) {
        Append(U_EMRCLOSEFIGURE_set());
        ++i;
      } else {
        const std::size_t each = op == PlayedPath::Op::kCurve ? 3 : 1;
        std::vector<U_POINTL> points;
        std::vector<PlayPoint> raw;
        // Gathers neighbouring operations of one kind into one record: move, line, line, curve
        // uses 1 + 1 + 1 + 3 points and gives a move, a polyline of 2 points and a Bezier record
        // of 3.
        while (i < path.ops.size() && path.ops[i] == op && at + each <= path.points.size()) {
          for (std::size_t k = 0; k < each; ++k) {
            points.push_back(Point(path.points[at]));
            raw.push_back(path.points[at]);
            ++at;
          }
          ++i;
        }
        // Reached when the points run out before the operations do. Nothing was consumed, so i has
        // not moved and the loop would never end without this.
        if (points.empty()) break;
        const U_RECTL box = Bounds(raw, 0);
        Append(op == PlayedPath::Op::kCurve
                   ? U_EMRPOLYBEZIERTO_set(box, static_cast<std::uint32_t>(points.size()), points.data())
                   : U_EMRPOLYLINETO_set(box, static_cast<std::uint32_t>(points.size()), points.data()));
      }
    }
    Append(U_EMRENDPATH_set());
  }

  // Writes the pending run, if there is one, as a single text record. It must run before any
  // record that changes state or paints, or the text would land in the wrong order or under the
  // wrong clip.
  void FlushText() {
    if (!run) return;
    // Taken out of the member first, so that no run is pending from here on, whichever way the
    // method returns.
    TextRun r = std::move(*run);
    run.reset();
    if (r.text.empty()) return;
    SelectFont(r.font);
    if (dc.textColor != r.color) {
      Append(U_EMRSETTEXTCOLOR_set(ColorRef(r.color)));
      dc.textColor = r.color;
    }
    // A scaled run is laid out along its baseline from a logical origin
    // that a world transform puts in place.
    const bool scaled = r.widthScale != 1;
    // Positions are divided by the width scale because the world transform multiplies it back in:
    // at scale 0.8, a run that ends at 80 device units is 100 logical units long.
    const double unit = scaled ? r.widthScale : 1;
    // Spacing: the distance from each unit's origin to the next, rounded
    // the same way the positions are, so that errors do not add up.
    std::vector<std::uint32_t> dx(r.text.size());
    // Positions 0, 10.4 and 20.8 with end 31.2 round to 0, 10, 21 and 31, giving spacings 10, 11
    // and 10, which add up to 31. Rounding each 10.4 by itself would give 30.
    for (std::size_t i = 0; i < r.text.size(); ++i) {
      const double next = i + 1 < r.positions.size() ? r.positions[i + 1] : r.end;
      dx[i] = static_cast<std::uint32_t>(ToUnit(next / unit) - ToUnit(r.positions[i] / unit));
    }
    std::vector<std::uint16_t> units(r.text.begin(), r.text.end());
    const U_RECTL none = rectl_set(point32_set(0, 0), point32_set(-1, -1));
    char* text = emrtext_set(scaled ? point32_set(0, 0) : Point(r.origin), static_cast<U_NUM_STR>(units.size()), 2,
                             units.data(), 0, none, dx.data());
    if (text == nullptr) {
      failed = true;
      return;
    }
    // The record's bounds: the run's box, one em around the baseline.
    const PlayPoint end{r.origin.x + r.ux * r.end, r.origin.y + r.uy * r.end};
    const U_RECTL box = Bounds({r.origin, end}, r.size);
    if (scaled) {
      // The font and text colour were recorded before this save, so they stay in force after the
      // restore and the next run can use them again. Only the transform is undone.
      Append(U_EMRSAVEDC_set());
      saved.push_back(dc);
      // Logical x runs along the baseline, scaled; logical y down across it.
      Append(U_EMRSETWORLDTRANSFORM_set(xform_set(
          static_cast<U_FLOAT>(r.widthScale * r.ux), static_cast<U_FLOAT>(r.widthScale * r.uy),
          static_cast<U_FLOAT>(-r.uy), static_cast<U_FLOAT>(r.ux), static_cast<U_FLOAT>(r.origin.x),
          static_cast<U_FLOAT>(r.origin.y))));
    }
    // In the advanced graphics mode the world transform applies to the text, and the two scale
    // arguments, which serve the compatible mode, have no effect.
    Append(U_EMREXTTEXTOUTW_set(box, U_GM_ADVANCED, 1, 1, reinterpret_cast<PU_EMRTEXT>(text)));
    std::free(text);
    if (scaled) {
      Append(U_EMRRESTOREDC_set(-1));
      dc = saved.back();
      saved.pop_back();
      ReleaseZombies();
    }
  }

  void Finish() {
    // Text still pending belongs to the innermost state, so it is written before the open saves
    // are unwound.
    FlushText();
    while (!saved.empty()) {
      Append(U_EMRRESTOREDC_set(-1));
      dc = saved.back();
      saved.pop_back();
    }
    // Our objects go before the end of the page.
    for (std::uint32_t h : {dc.pen, dc.brush, dc.font}) {
      if (h == 0) continue;
      std::uint32_t ih = h;
      Append(deleteobject_set(&ih, eht));
    }
    for (std::uint32_t h : zombies) {
      std::uint32_t ih = h;
      Append(deleteobject_set(&ih, eht));
    }
    zombies.clear();
    dc = {};
    if (et) Append(U_EMREOF_set(0, nullptr, et));
    page.clear();
    // The page is read back only if every record was accepted and the file was written; otherwise
    // it stays empty, which is how the caller learns of the failure.
    if (et && !failed && emf_finish(et, eht) == 0) {
      // emf_finish completed the header's counts and wrote the file.
      std::ifstream in(scratch, std::ios::binary);
      page.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    Close();
  }

  // Frees the track and the handle table and deletes the scratch file. Both pointers are cleared,
  // so it can be called again at once; BeginPage, Finish and the destructor all do so. Finish must
  // read the scratch file before calling it.
  void Close() {
    if (et) emf_free(&et);
    if (eht) emf_htable_free(&eht);
    et = nullptr;
    eht = nullptr;
    std::error_code ignored;
    std::filesystem::remove(scratch, ignored);
  }
};

EmfPageWriter::EmfPageWriter(std::string scratchPath) : impl_(std::make_unique<Impl>()) {
  impl_->scratch = std::move(scratchPath);
}

EmfPageWriter::~EmfPageWriter() { impl_->Close(); }

void EmfPageWriter::BeginPage(double widthPx, double heightPx, double widthPt, double heightPt) {
  // Drops a page that was begun but not ended, along with its scratch file, before the members
  // below are reset.
  impl_->Close();
  impl_->failed = false;
  impl_->dc = {};
  impl_->saved.clear();
  impl_->zombies.clear();
  impl_->run.reset();
  impl_->page.clear();
  // The two sizes are the buffer's first allocation and its growth step, 1 MiB each. If either
  // call fails there is no usable track, and the page comes out empty.
  if (emf_start(impl_->scratch.c_str(), 1 << 20, 1 << 20, &impl_->et) != 0 ||
      emf_htable_create(128, 128, &impl_->eht) != 0) {
    impl_->failed = true;
    return;
  }
  // At least one dot each way, so the reference device is never empty. A page 612 points wide
  // played at 5100 dots gets bounds from 0 to 5099, which are inclusive, a frame of 21590
  // hundredths of a millimetre and a device width of 216 mm.
  const std::int32_t cx = std::max(1, ToUnit(widthPx)), cy = std::max(1, ToUnit(heightPx));
  // The frame in 0.01 mm, the reference device in dots and millimetres.
  const std::int32_t frameRight = ToUnit(widthPt / 72.0 * 2540.0), frameBottom = ToUnit(heightPt / 72.0 * 2540.0);
  const U_RECTL bounds = rectl_set(point32_set(0, 0), point32_set(cx - 1, cy - 1));
  const U_RECTL frame = rectl_set(point32_set(0, 0), point32_set(frameRight, frameBottom));
  // The header has to be the first record of a metafile, so nothing may be appended before it.
  impl_->Append(U_EMRHEADER_set(bounds, frame, nullptr, 0, nullptr, sizel_set(cx, cy),
                                sizel_set(std::max(1, ToUnit(widthPt / 72.0 * 25.4)),
                                          std::max(1, ToUnit(heightPt / 72.0 * 25.4))),
                                0));
  impl_->Append(U_EMRSETBKMODE_set(U_TRANSPARENT));
  // Glyph origins lie on the baseline, so the text reference point must too; the default alignment
  // would take them as the top of the cell.
  impl_->Append(U_EMRSETTEXTALIGN_set(U_TA_BASELINE));
}

void EmfPageWriter::EndPage() { impl_->Finish(); }

void EmfPageWriter::SaveState() {
  // The pending text was set before the save, so it is recorded ahead of it.
  impl_->FlushText();
  impl_->Append(U_EMRSAVEDC_set());
  impl_->saved.push_back(impl_->dc);
}

void EmfPageWriter::RestoreState() {
  // Flushed before the restore so that the text is still drawn under the clip of the state being
  // left.
  impl_->FlushText();
  // A restore without a matching save is ignored, which keeps the records and the saved list in
  // step.
  if (impl_->saved.empty()) return;
  impl_->Append(U_EMRRESTOREDC_set(-1));
  impl_->dc = impl_->saved.back();
  impl_->saved.pop_back();
  impl_->ReleaseZombies();
}

void EmfPageWriter::Clip(const PlayedPath& path, bool evenOdd) {
  impl_->FlushText();
  if (path.empty()) {
    // Nothing left visible: a clip to an empty rectangle.
    impl_->Append(U_EMRINTERSECTCLIPRECT_set(rectl_set(point32_set(0, 0), point32_set(0, 0))));
    return;
  }
  // The fill mode is set before the path because it decides what counts as inside when the path
  // becomes a clip.
  impl_->SetFillMode(evenOdd);
  impl_->WritePath(path);
  // Combined with AND, a clip can only shrink the visible area; it takes a RestoreState to widen
  // it again.
  impl_->Append(U_EMRSELECTCLIPPATH_set(U_RGN_AND));
}

void EmfPageWriter::Fill(const PlayedPath& path, bool evenOdd, PlayedColor color) {
  impl_->FlushText();
  // Brush and mode are recorded before the path bracket, so the bracket holds nothing but path
  // records.
  impl_->SelectBrush(Packed(color));
  impl_->SetFillMode(evenOdd);
  impl_->WritePath(path);
  impl_->Append(U_EMRFILLPATH_set(Bounds(path.points, 1)));
}

void EmfPageWriter::Stroke(const PlayedPath& path, const pdfl::PlayedStroke& stroke, PlayedColor color) {
  impl_->FlushText();
  PenKey key;
  key.style = U_PS_GEOMETRIC;
  // Cap and join codes other than 1 and 2 fall back to flat caps and mitred joins.
  key.style |= stroke.cap == 1 ? U_PS_ENDCAP_ROUND : stroke.cap == 2 ? U_PS_ENDCAP_SQUARE : U_PS_ENDCAP_FLAT;
  key.style |= stroke.join == 1 ? U_PS_JOIN_ROUND : stroke.join == 2 ? U_PS_JOIN_BEVEL : U_PS_JOIN_MITER;
  // A dash or gap shorter than one dot is raised to 1, as is the width below: 0.3 becomes 1, and a
  // stroke of width 0 is drawn one dot wide.
  for (double d : stroke.dashes) key.dashes.push_back(static_cast<std::uint32_t>(std::max(1, ToUnit(d))));
  key.style |= key.dashes.empty() ? U_PS_SOLID : U_PS_USERSTYLE;
  key.width = static_cast<std::uint32_t>(std::max(1, ToUnit(stroke.width)));
  key.color = Packed(color);
  impl_->SelectPen(key);
  impl_->WritePath(path);
  // Half the pen lies on each side of the path, with one more unit for rounding: a stroke 6 wide
  // grows the box by 4.
  impl_->Append(U_EMRSTROKEPATH_set(Bounds(path.points, stroke.width / 2 + 1)));
}

// Records nothing for the glyph itself: it either joins the pending run or flushes that run and
// starts a new one. Glyphs with no text or no font are dropped.
void EmfPageWriter::Glyph(const pdfl::PlayedTextStyle& style, const pdfl::PlayedGlyph& glyph) {
  if (glyph.text.empty() || style.font == nullptr) return;
  const bool scaled = std::fabs(style.widthScale - 1) > kWidthScaleTolerance && std::isfinite(style.widthScale);
  FontKey key;
  key.face = win::Utf8ToUtf16(style.font->family);
  key.height = -std::max(1, ToUnit(style.size));
  // Radians to tenths of a degree, brought into 0 to 3599: a quarter turn gives 900, and -30
  // degrees gives -300, then 3300.
  std::int32_t tenths = ToUnit(style.angle * 1800.0 / std::numbers::pi) % 3600;
  if (tenths < 0) tenths += 3600;
  // A scaled run's world transform turns it; its font stays upright.
  key.escapement = scaled ? 0 : tenths;
  key.weight = style.font->weight;
  key.italic = style.font->italic;
  if (!style.font->installed)
    key.pitchAndFamily = style.font->fixedPitch ? kFixedPitchModern : style.font->serif ? kVariableRoman : kVariableSwiss;
  const std::uint32_t color = Packed(style.color);

  auto& run = impl_->run;
  if (run) {
    // One run while the glyph sits on the run's baseline, not far behind.
    const double rx = glyph.origin.x - run->origin.x, ry = glyph.origin.y - run->origin.y;
    // The glyph's offset from the run's origin, split into a part along the baseline and a part at
    // right angles to it. On level text these are simply the x and y differences.
    const double along = rx * run->ux + ry * run->uy;
    const double across = -rx * run->uy + ry * run->ux;
    // One unit, or 2 percent of the size if that is more: 1 at size 40, 2 at size 100.
    const double tolerance = std::max(1.0, run->size * 0.02);
    const double widthScale = scaled ? style.widthScale : 1;
    // Compares directions instead of angles, so 0 and a full turn count as the same. The sine is
    // negated because device y grows downwards while the angle turns counterclockwise.
    const bool sameBaseline = std::fabs(std::cos(style.angle) - run->ux) < 1e-4 && std::fabs(-std::sin(style.angle) - run->uy) < 1e-4;
    // Joining needs the same font, colour, direction and scale, and a start from one em before the
    // run's end to four ems after it: with size 50 and end 200, anything from 150 to 400. Word
    // gaps and kerning stay inside the run, while a jump to another column starts a new one.
    if (run->font == key && run->color == color && sameBaseline && std::fabs(run->widthScale - widthScale) < 1e-3 &&
        std::fabs(across) <= tolerance && along >= run->end - run->size && along <= run->end + run->size * 4) {
      const double advance = glyph.advance.x * run->ux + glyph.advance.y * run->uy;
      // A glyph that stands for several units spreads its advance evenly over them: three units
      // over an advance of 30 start at 0, 10 and 20 from the glyph's origin.
      for (std::size_t i = 0; i < glyph.text.size(); ++i) {
        run->positions.push_back(along + advance * static_cast<double>(i) / static_cast<double>(glyph.text.size()));
        run->text += glyph.text[i];
      }
      run->end = along + advance;
      return;
    }
    impl_->FlushText();
  }
  // The first glyph fixes the run's origin and direction, and positions are measured from there,
  // so its own first unit is at 0.
  TextRun r;
  r.font = key;
  r.color = color;
  r.origin = glyph.origin;
  r.ux = std::cos(style.angle);
  r.uy = -std::sin(style.angle);
  r.size = style.size;
  r.widthScale = scaled ? style.widthScale : 1;
  const double advance = glyph.advance.x * r.ux + glyph.advance.y * r.uy;
  for (std::size_t i = 0; i < glyph.text.size(); ++i) {
    r.positions.push_back(advance * static_cast<double>(i) / static_cast<double>(glyph.text.size()));
    r.text += glyph.text[i];
  }
  r.end = advance;
  run = std::move(r);
}

void EmfPageWriter::Image(const pdfl::PlayedImage& image) {
  impl_->FlushText();
  const std::int32_t w = image.width, h = image.height;
  if (w <= 0 || h <= 0) return;
  const bool alpha = image.hasAlpha;
  const std::size_t bytesPerPixel = alpha ? 4 : 3;
  // DIB rows are padded to a multiple of 4 bytes: 5 opaque pixels take 15 bytes and get a stride
  // of 16. With alpha the row is a multiple of 4 already.
  const std::size_t stride = (static_cast<std::size_t>(w) * bytesPerPixel + 3) & ~std::size_t{3};
  // The record gives the pixel size in 32 bits, so an image whose rows would add up to more is
  // skipped. The division keeps the test itself from overflowing.
  if (stride > std::numeric_limits<std::uint32_t>::max() / static_cast<std::size_t>(h)) return;

  // Axis-aligned images go straight to their rectangle; mirrored ones are
  // flipped here. Anything else is drawn through a world transform.
  const double scale = std::max({std::fabs(image.a), std::fabs(image.b), std::fabs(image.c), std::fabs(image.d)});
  // Off-diagonal terms are measured against the largest coefficient, so the test works the same
  // for tiny and huge images. A quarter turn has its weight in b and c and therefore takes the
  // transform path.
  const bool aligned = std::fabs(image.b) <= scale * 1e-6 && std::fabs(image.c) <= scale * 1e-6;
  const bool flipX = aligned && image.a < 0, flipY = aligned && image.d < 0;

  // Packed DIB rows, bottom row first.
  std::vector<char> pixels(stride * static_cast<std::size_t>(h), 0);
  for (std::int32_t y = 0; y < h; ++y) {
    const std::int32_t srcY = flipY ? h - 1 - y : y;
    // Row y is stored at h - 1 - y: in an image of 3 rows, the top one goes last.
    char* row = pixels.data() + stride * static_cast<std::size_t>(h - 1 - y);
    for (std::int32_t x = 0; x < w; ++x) {
      const std::int32_t srcX = flipX ? w - 1 - x : x;
      // The source has 4 bytes per pixel in RGBA order even when the image is opaque, with no
      // padding between rows, so rgba must hold width * height * 4 bytes.
      const std::uint8_t* p = image.rgba.data() + (static_cast<std::size_t>(srcY) * w + srcX) * 4;
      char* q = row + static_cast<std::size_t>(x) * bytesPerPixel;
      if (alpha) {
        // BGRA, premultiplied, as the blend function takes it.
        q[0] = static_cast<char>(p[2] * p[3] / 255);
        q[1] = static_cast<char>(p[1] * p[3] / 255);
        q[2] = static_cast<char>(p[0] * p[3] / 255);
        q[3] = static_cast<char>(p[3]);
      } else {
        q[0] = static_cast<char>(p[2]);
        q[1] = static_cast<char>(p[1]);
        q[2] = static_cast<char>(p[0]);
      }
    }
  }
  const U_BITMAPINFOHEADER header = bitmapinfoheader_set(w, h, 1, static_cast<std::uint16_t>(bytesPerPixel * 8),
                                                        U_BI_RGB, static_cast<std::uint32_t>(pixels.size()), 0, 0, 0, 0);
  // No colour table is passed, as 24-bit and 32-bit pixels hold their colours directly.
  PU_BITMAPINFO info = bitmapinfo_set(header, nullptr);
  if (info == nullptr) {
    impl_->failed = true;
    return;
  }

  U_POINTL dest, size;
  std::vector<PlayPoint> corners = {{image.e, image.f},
                                    {image.e + image.a, image.f + image.b},
                                    {image.e + image.c, image.f + image.d},
                                    {image.e + image.a + image.c, image.f + image.b + image.d}};
  const U_RECTL box = Bounds(corners, 0);
  if (aligned) {
    const double x0 = std::min(image.e, image.e + image.a), y0 = std::min(image.f, image.f + image.d);
    dest = point32_set(ToUnit(x0), ToUnit(y0));
    // The size is the difference of the rounded edges, not the rounded width. From 10.4 with width
    // 20.4 the edges are 10 and 31, so the size is 21, and a neighbour that starts at 30.8 also
    // begins at 31 with no gap.
    size = point32_set(std::max(1, ToUnit(x0 + std::fabs(image.a)) - ToUnit(x0)),
                       std::max(1, ToUnit(y0 + std::fabs(image.d)) - ToUnit(y0)));
  } else {
    impl_->Append(U_EMRSAVEDC_set());
    impl_->saved.push_back(impl_->dc);
    // The image is drawn at its own pixel size and the transform maps that to the page. The
    // coefficients are for the whole image, so they are divided by w and h: pixel corner (w, 0)
    // lands on (e + a, f + b).
    impl_->Append(U_EMRSETWORLDTRANSFORM_set(xform_set(static_cast<U_FLOAT>(image.a / w), static_cast<U_FLOAT>(image.b / w),
                                                       static_cast<U_FLOAT>(image.c / h), static_cast<U_FLOAT>(image.d / h),
                                                       static_cast<U_FLOAT>(image.e), static_cast<U_FLOAT>(image.f))));
    dest = point32_set(0, 0);
    size = point32_set(w, h);
  }
  const U_POINTL src = point32_set(0, 0), srcSize = point32_set(w, h);
  if (alpha) {
    // The constant alpha of 255 leaves the blending to each pixel's own alpha.
    const U_BLEND blend{0, 0, 255, U_AC_SRC_ALPHA};
    impl_->Append(U_EMRALPHABLEND_set(box, dest, size, src, srcSize, xform_set(1, 0, 0, 1, 0, 0), colorref3_set(0, 0, 0),
                                      U_DIB_RGB_COLORS, blend, info, static_cast<std::uint32_t>(pixels.size()),
                                      pixels.data()));
  } else {
    impl_->Append(U_EMRSTRETCHDIBITS_set(box, dest, size, src, srcSize, U_DIB_RGB_COLORS, U_SRCCOPY, info,
                                         static_cast<std::uint32_t>(pixels.size()), pixels.data()));
  }
  std::free(info);
  if (!aligned) {
    impl_->Append(U_EMRRESTOREDC_set(-1));
    impl_->dc = impl_->saved.back();
    impl_->saved.pop_back();
    impl_->ReleaseZombies();
  }
}

// Moves the bytes out, so a second call returns nothing. Call it after EndPage and before the next
// BeginPage, which clears the page.
std::vector<std::uint8_t> EmfPageWriter::TakePage() { return std::move(impl_->page); }

}  // namespace spooler
