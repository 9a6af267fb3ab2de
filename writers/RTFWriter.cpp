/*
 * Builds an RTF document in memory and writes it when the file is closed. Open starts the file
 * with the RTF header; the drawing and text calls then append to body_. Close writes the
 * information group, the font and colour tables and then body_, in that order, because the tables
 * grow while the body refers to them by index. chars_ mirrors the character format a reader has at
 * this point, so SetCharFormat can write just the changes, and ResetCharState brings it back in
 * line after \plain. line_ and fill_ stay in force for later shapes until they are set again.
 */
#include "writers/RTFWriter.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <ctime>
#include <limits>
#include <tuple>

#include "writers/PaperSizes.h"
#include "writers/Windows1252.h"

namespace {

// Length of a NUL-terminated UTF-16 string.
std::size_t Length16(const char16_t* text) {
  std::size_t n = 0;
  while (text[n] != 0) ++n;
  return n;
}

// An unknown family gives an empty string, so the font entry just lacks its family word.
const char* FamilyWord(std::int32_t family) {
  switch (family) {
    case 0: return "\\fnil";
    case 1: return "\\froman";
    case 2: return "\\fswiss";
    case 3: return "\\fmodern";
    case 4: return "\\fscript";
    case 5: return "\\fdecor";
    case 6: return "\\ftech";
    case 7: return "\\fbidi";
    default: return "";
  }
}

// 16.16 value of 10.0, the miter limit of text-box borders.
constexpr std::int32_t kTextBoxMiterLimit = 0xA0000;
// Shadow colour that shape readers assume when none is given.
constexpr COLORREF kDefaultShadowColor = 0x808080;
// Size of a BITMAPINFOHEADER, the start of a packed DIB.
constexpr std::size_t kDibHeaderSize = 40;

std::uint32_t ReadLE32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// The byte count of a packed DIB as its header gives it (header, colour
// table, pixels), never more than the bytes there are; the whole buffer when
// the header leaves the image size open.
std::size_t PackedDibLength(const std::vector<std::uint8_t>& dib) {
  if (dib.size() < kDibHeaderSize) return dib.size();
  // Offset 32 holds the number of colours and offset 20 the image size. With 256 colours and 10000
  // image bytes the length is 40 + 1024 + 10000 = 11064; 64-bit sums keep huge header values from
  // wrapping before the cut to the buffer's size.
  const std::uint64_t colors = ReadLE32(&dib[32]);
  const std::uint64_t image = ReadLE32(&dib[20]);
  if (image == 0) return dib.size();
  const std::uint64_t length = kDibHeaderSize + 4 * colors + image;
  return static_cast<std::size_t>(std::min<std::uint64_t>(length, dib.size()));
}

// The space at the end separates the word from the hex digits that follow. Null marks an unknown
// kind: the callers then leave the picture out.
const char* PictureKindWord(std::int32_t kind) {
  switch (kind) {
    case 0: return "\\dibitmap0 ";
    case 1: return "\\jpegblip ";
    case 2: return "\\pngblip ";
    default: return nullptr;
  }
}

}  // namespace

RTFWriter::RTFWriter() { path_.reserve(kInitialPathPoints); }

RTFWriter::~RTFWriter() { Close(); }

// --- Escaping ----------------------------------------------------------------

std::string RTFWriter::EscapeAnsi(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (c == '\\' || c == '{' || c == '}') {
      out += '\\';
      out += c;
    } else if (b >= 0x80) {
      const std::u16string wide = Windows1252ToUtf16(std::string_view(&c, 1));
      out += "\\u" + std::to_string(static_cast<unsigned>(wide[0])) + " ?";
    } else {
      out += c;
    }
  }
  return out;
}

std::string RTFWriter::EscapeUnicode(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char16_t u : text) {
    if (u < 32) {
      out += ' ';
    } else if (u < 128) {
      const char c = static_cast<char>(u);
      if (c == '\\' || c == '{' || c == '}') out += '\\';
      out += c;
    } else {
      out += "\\u" + std::to_string(static_cast<unsigned>(u)) + " ?";
    }
  }
  return out;
}

// --- Output ------------------------------------------------------------------

void RTFWriter::Append(std::string_view text) { body_.append(text); }

// Formats into the stack buffer first. When the result does not fit, the returned length gives the
// size for a second run with a restarted argument list, as the first run has used it up. A
// formatting error adds nothing.
void RTFWriter::Appendf(const char* format, ...) {
  char buffer[512];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  if (n < 0) return;
  // Strictly less, because the closing zero needs a place too: 511 characters fit, 512 do not.
  if (static_cast<std::size_t>(n) < sizeof buffer) {
    body_.append(buffer, static_cast<std::size_t>(n));
    return;
  }
  std::string big(static_cast<std::size_t>(n) + 1, '\0');
  va_start(args, format);
  std::vsnprintf(big.data(), big.size(), format, args);
  va_end(args);
  big.resize(static_cast<std::size_t>(n));
  body_ += big;
}

void RTFWriter::Property(const char* name, std::int64_t value) {
  Appendf("{\\sp{\\sn %s}{\\sv %lld}}", name, static_cast<long long>(value));
}

// The value must be escaped already. It goes through Append, so percent signs in it are not read
// as formats.
void RTFWriter::TextProperty(const char* name, std::string_view escaped) {
  Appendf("{\\sp{\\sn %s}{\\sv ", name);
  Append(escaped);
  Append("}}");
}

void RTFWriter::HyperlinkProperty(const char* hyperlink) {
  if (!hyperlink) return;
  const std::string address = EscapeAnsi(hyperlink);
  Append("{\\sp{\\sn pihlShape}{\\sv {\\*\\hl{\\hlfr ");
  Append(address);
  Append("}{\\hlsrc ");
  Append(address);
  Append("}}}}");
  Property("fIsButton", 1);
}

void RTFWriter::WriteHex(const std::uint8_t* data, std::size_t size) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  const std::size_t at = body_.size();
  body_.resize(at + 2 * size);
  for (std::size_t i = 0; i < size; ++i) {
    body_[at + 2 * i] = kDigits[data[i] >> 4];
    body_[at + 2 * i + 1] = kDigits[data[i] & 0xF];
  }
}

void RTFWriter::FillProperties() {
  // An unfilled shape needs the explicit 0, as readers fill by default.
  if (!fill_.on) {
    Property("fFilled", 0);
    return;
  }
  const char* kindWord = PictureKindWord(fill_.pictureKind);
  if (!fill_.picture.empty() && kindWord) {
    Property("fillType", 3);
    Appendf("{\\sp{\\sn fillBlip}{\\sv{\\pict\\picw%d\\pich%d", fill_.pictureWidth, fill_.pictureHeight);
    Append(kindWord);
    const std::size_t length = fill_.pictureKind == 0 ? PackedDibLength(fill_.picture) : fill_.picture.size();
    WriteHex(fill_.picture.data(), length);
    Append("}}}");
  }
  // White and the opacity 0x10000, which is 1.0 in 16.16, are the defaults of shape readers and
  // are left out.
  if ((fill_.color & 0xFFFFFF) != 0xFFFFFF) Property("fillColor", fill_.color & 0xFFFFFF);
  if (fill_.opacity != 0x10000) Property("fillOpacity", fill_.opacity);
}

void RTFWriter::LineProperties() {
  Property("fLine", line_.on ? 1 : 0);
  if (!line_.on) return;
  // The values compared here are the readers' defaults, such as black and opaque, and need no
  // property; the width is written for every visible line.
  if ((line_.color & 0xFFFFFF) != 0) Property("lineColor", line_.color & 0xFFFFFF);
  Property("lineWidth", line_.width);
  if (line_.dashing > 0) Property("lineDashing", line_.dashing);
  if (line_.opacity != 0x10000) Property("lineOpacity", line_.opacity);
  if (line_.cap != 2) Property("lineEndCapStyle", line_.cap);
  if (line_.join != 2) Property("lineJoinStyle", line_.join);
  if (line_.miterLimit != 0x80000) Property("lineMiterLimit", line_.miterLimit);
}

// --- Open and close ----------------------------------------------------------

bool RTFWriter::Open(const std::string& path) {
  // Completes a document that is still open and clears the state, so title, author and the other
  // properties must be set after Open.
  Close();
  file_ = std::fopen(path.c_str(), "wb");
  if (!file_) return false;
  fonts_.clear();
  // Font 0 must exist from the start: FontIndex returns it for unusable names and text boxes
  // select \f0.
  RTFFont times;
  std::strcpy(times.faceName, "Times New Roman");
  fonts_.push_back(times);
  // Entry 0 is the automatic colour, which table borders fall back on.
  colors_.assign(1, kNoColor);
  static constexpr char kHeader[] = "{\\rtf1\\ansi\\ansicpg1251\\uc1 ";
  std::fwrite(kHeader, 1, sizeof kHeader - 1, file_);
  return true;
}

// Without an open file this just resets the state, so a second call writes nothing.
void RTFWriter::Close() {
  if (file_) {
    WriteDocument();
    std::fclose(file_);
    file_ = nullptr;
  }
  ResetDocumentState();
}

void RTFWriter::ResetDocumentState() {
  // Swapping frees the buffer, which clear() would keep.
  std::string().swap(body_);
  fonts_.clear();
  colors_.clear();
  ResetCharState();
  letterSpacing_ = 0;
  firstSection_ = true;
  pageCounter_ = 0;
  // Until BeginPage sets a size, OnPage judges by the largest page.
  pageWidth_ = pageHeight_ = kMaxPageSize;
  recording_ = false;
  path_.clear();
  path_.shrink_to_fit();
  path_.reserve(kInitialPathPoints);
  inFlowArea_ = inTextBox_ = textBoxNoParagraph_ = flowAreaBeforeTextBox_ = false;
  inTable_ = rowBegun_ = inCell_ = false;
  rowIndex_ = 0;
  rowCells_.clear();
  title_.reset();
  subject_.reset();
  keywords_.reset();
  author_.reset();
  creator_.reset();
}

void RTFWriter::WriteDocument() {
  std::string head = "{\\info{\\version1}";
  const std::pair<const char*, const std::optional<std::string>*> info[] = {
      {"title", &title_}, {"author", &author_}, {"subject", &subject_}, {"keywords", &keywords_}};
  for (const auto& [name, value] : info) {
    if (!*value) continue;
    head += std::string("{\\") + name + " " + EscapeAnsi(**value) + "}";
  }
  // Read once so that creation and revision time agree.
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char time[128];
  std::snprintf(time, sizeof time, "\\yr%d\\mo%d\\dy%d\\hr%d\\min%d\\sec%d", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  head += std::string("{\\creatim") + time + "}{\\revtim" + time + "}}";

  // No text between "\fonttbl" and the first entry: readers take it for a
  // font name and lose the last font.
  head += "{\\fonttbl";
  // The position in fonts_ is the number the body already uses in \f, so entries may be neither
  // sorted nor dropped; the colour table follows the same rule.
  for (std::size_t i = 0; i < fonts_.size(); ++i) {
    const RTFFont& f = fonts_[i];
    const std::string name = EscapeAnsi(std::string_view(f.faceName, strnlen(f.faceName, sizeof f.faceName)));
    head += "{\\f" + std::to_string(i) + FamilyWord(f.family) + (f.fixedPitch ? "\\fprq1" : "");
    if (std::any_of(std::begin(f.panose), std::end(f.panose), [](std::uint8_t b) { return b != 0; })) {
      char panose[64];
      std::snprintf(panose, sizeof panose, "{\\*\\panose %02X%02X%02X%02X%02X%02X%02X%02X%02X%02X}", f.panose[0],
                    f.panose[1], f.panose[2], f.panose[3], f.panose[4], f.panose[5], f.panose[6], f.panose[7],
                    f.panose[8], f.panose[9]);
      head += panose;
    }
    head += " " + name + ";}";
  }
  head += "}\n{\\colortbl";
  for (COLORREF c : colors_) {
    if (c == kNoColor) {
      head += ";";
    } else {
      head += "\\red" + std::to_string(c & 0xFF) + "\\green" + std::to_string((c >> 8) & 0xFF) + "\\blue" +
              std::to_string((c >> 16) & 0xFF) + ";";
    }
  }
  head += "}\n{\\*\\defchp }\n";
  std::fwrite(head.data(), 1, head.size(), file_);

  Append("}");
  std::fwrite(body_.data(), 1, body_.size(), file_);
  std::string().swap(body_);
}

// --- Document information ------------------------------------------------------

namespace {
// Null removes the property; an empty string is kept and written as an empty entry.
void Keep(std::optional<std::string>& slot, const char* text) {
  if (text) slot = text;
  else slot.reset();
}
}  // namespace

void RTFWriter::SetCreator(const char* text) { Keep(creator_, text); }
void RTFWriter::SetKeywords(const char* text) { Keep(keywords_, text); }
void RTFWriter::SetAuthor(const char* text) { Keep(author_, text); }
void RTFWriter::SetSubject(const char* text) { Keep(subject_, text); }
void RTFWriter::SetTitle(const char* text) { Keep(title_, text); }

// --- Pages ---------------------------------------------------------------------

void RTFWriter::BeginPage(int width, int height, int marginLeft, int marginTop, int marginRight, int marginBottom) {
  // The clamped size serves the output and OnPage, while the paper match below gets the size as
  // given.
  pageWidth_ = std::min(width, kMaxPageSize);
  pageHeight_ = std::min(height, kMaxPageSize);
  // The first section sets the document's page size with \paperw and its kin; later ones must use
  // the section words, or they would change the whole document.
  if (firstSection_) {
    Appendf("\\sectd\\paperw%d\\paperh%d\\margl%d\\margr%d\\margt%d\\margb%d", pageWidth_, pageHeight_, marginLeft,
            marginRight, marginTop, marginBottom);
    firstSection_ = false;
  } else {
    Appendf("\\sectd\\pgwsxn%d\\pghsxn%d\\marglsxn%d\\margrsxn%d\\margtsxn%d\\margbsxn%d", pageWidth_, pageHeight_,
            marginLeft, marginRight, marginTop, marginBottom);
  }
  bool landscape = false;
  const std::int32_t code = MatchPaperSize(width, height, landscape);
  if (code >= 0) {
    Appendf("\\psz%d", code);
    if (landscape) Append("\\lndscpsxn");
  }
  Append("\n\\plain\n");
  ResetCharState();
  // EndPage closes the bookmark under the same number and moves pageCounter_ on after that.
  Appendf("{\\*\\bkmstart bkmpage%d}", pageCounter_);
}

void RTFWriter::EndPage(bool last) {
  if (!last) Append("\\pard ");
  Appendf("{\\*\\bkmend bkmpage%d}", pageCounter_);
  Append("\\sect\n\\plain\n");
  ResetCharState();
  ++pageCounter_;
}

// --- Paths -----------------------------------------------------------------------

void RTFWriter::AddPoint(std::int32_t x, std::int32_t y, std::uint16_t kind, std::uint16_t count) {
  if (path_.size() >= kMaxPathPoints) return;
  // The kind takes the top 3 bits and the count the low 13, the layout pSegmentInfo expects, so
  // EndPath can print info unchanged.
  path_.push_back(PathPoint{x, y, static_cast<std::uint16_t>(kind << 13 | count)});
}

void RTFWriter::BeginPath() {
  recording_ = true;
  path_.clear();
}

void RTFWriter::MoveTo(int x, int y) {
  if (recording_) AddPoint(x, y, kMoveTo, 0);
  currentX_ = x;
  currentY_ = y;
}

void RTFWriter::LineTo(int x, int y) {
  // Outside a path the line becomes a shape of its own, from the current point, behind the text.
  // BeginPath turns recording on, so the inner call does not come back here.
  if (!recording_) {
    const std::int32_t fromX = currentX_, fromY = currentY_;
    BeginPath();
    MoveTo(fromX, fromY);
    LineTo(x, y);
    EndPath(true, nullptr);
    return;
  }
  AddPoint(x, y, kLineTo, 1);
  currentX_ = x;
  currentY_ = y;
}

void RTFWriter::CurveTo(int x1, int y1, int x2, int y2, int x3, int y3) {
  if (!recording_) {
    const std::int32_t fromX = currentX_, fromY = currentY_;
    BeginPath();
    MoveTo(fromX, fromY);
    CurveTo(x1, y1, x2, y2, x3, y3);
    EndPath(true, nullptr);
    return;
  }
  // Two control points and the end point; the end point alone carries the segment count, so one
  // curve has three vertices and one segment.
  AddPoint(x1, y1, kControl, 0);
  AddPoint(x2, y2, kControl, 0);
  AddPoint(x3, y3, kCurveTo, 1);
  currentX_ = x3;
  currentY_ = y3;
}

// Carries no position: EndPath skips it for the bounds and vertices and prints it as a segment.
void RTFWriter::ClosePath() { AddPoint(0, 0, kClose, 1); }

void RTFWriter::EndPath(bool behindText, const char* hyperlink) {
  recording_ = false;
  std::vector<PathPoint> pts;
  pts.swap(path_);
  path_.reserve(kInitialPathPoints);
  // A path of fewer than two entries or one that starts with a close writes nothing.
  if (pts.size() < 2 || pts.front().Kind() == kClose) return;

  std::int32_t left = std::numeric_limits<std::int32_t>::max(), top = left;
  std::int32_t right = std::numeric_limits<std::int32_t>::min(), bottom = right;
  for (const PathPoint& p : pts) {
    if (p.Kind() == kClose) continue;
    left = std::min(left, p.x);
    right = std::max(right, p.x);
    top = std::min(top, p.y);
    bottom = std::max(bottom, p.y);
  }

  Appendf("{\\shp{\\*\\shpinst\\shpleft%d\\shptop%d\\shpright%d\\shpbottom%d", left, top, right, bottom);
  Append("\\shpbxpage\\shpbypage\\shpwr3\\shpfblwtxt1");
  Property("shapeType", 0);
  Property("geoRight", std::int64_t{right} - left);
  Property("geoBottom", std::int64_t{bottom} - top);
  Property("shapePath", 4);
  HyperlinkProperty(hyperlink);

  // Merge runs of line-tos and of curve-tos into one segment each.
  int prevKind = -1;
  std::size_t prev = 0;
  for (std::size_t i = 0; i < pts.size(); ++i) {
    const std::uint16_t kind = pts[i].Kind();
    if (kind == kControl) continue;
    // The last point of a run takes the summed count and the one before becomes a control point:
    // it stays a vertex but is no segment. Move, line, line, line gives 4 vertices and 2 segments,
    // the second with count 3. The sum is limited because the count shares 16 bits with the kind.
    if ((kind == kLineTo || kind == kCurveTo) && prevKind == kind &&
        pts[prev].Count() + pts[i].Count() <= kMaxSegmentCount) {
      pts[i].info = static_cast<std::uint16_t>(kind << 13 | (pts[prev].Count() + pts[i].Count()));
      pts[prev].info = static_cast<std::uint16_t>(kControl << 13);
    }
    prevKind = kind;
    prev = i;
  }
  std::size_t vertices = 0, segments = 0;
  for (const PathPoint& p : pts) {
    if (p.Kind() != kClose) ++vertices;
    if (p.Kind() != kControl) ++segments;
  }
  // An array value starts with the bytes per element and the element count: 8 for a point, 2 for a
  // segment. Points are relative to the top left corner, matching geoRight and geoBottom.
  Appendf("{\\sp{\\sn pVerticies}{\\sv 8;%zu", vertices);
  for (const PathPoint& p : pts) {
    if (p.Kind() == kClose) continue;
    Appendf(";(%lld,%lld)", static_cast<long long>(std::int64_t{p.x} - left),
            static_cast<long long>(std::int64_t{p.y} - top));
  }
  Append("}}");
  // One more than counted, for the end mark 32768 written last.
  Appendf("{\\sp{\\sn pSegmentInfo}{\\sv 2;%zu", segments + 1);
  for (const PathPoint& p : pts) {
    if (p.Kind() != kControl) Appendf(";%u", static_cast<unsigned>(p.info));
  }
  Append(";32768}}\n");

  FillProperties();
  LineProperties();
  Property("fBehindDocument", behindText ? 1 : 0);
  Append("}}\n");
}

// --- Styles ---------------------------------------------------------------------

void RTFWriter::SetLineStyle(int widthEmu, int dashing, int join, int cap, int miterLimit, bool on, COLORREF color,
                             int opacity) {
  line_ = LineStyle{widthEmu, dashing, join, cap, miterLimit, on, color, opacity};
}

void RTFWriter::SetFillStyle(bool on, COLORREF color, int opacity, int pictureWidth, int pictureHeight,
                             int pictureKind, const unsigned char* pictureData, int pictureSize) {
  fill_.on = on;
  fill_.color = color;
  fill_.opacity = opacity;
  fill_.pictureWidth = pictureWidth;
  fill_.pictureHeight = pictureHeight;
  fill_.pictureKind = pictureKind;
  // The bytes are copied, so the caller's buffer is not needed afterwards; no data or no size
  // removes an earlier picture.
  if (pictureData && pictureSize > 0)
    fill_.picture.assign(pictureData, pictureData + pictureSize);
  else
    fill_.picture.clear();
}

// --- Character format --------------------------------------------------------------

int RTFWriter::FontIndex(const MSWordCharFormat& format) {
  const std::size_t nameLength = strnlen(format.faceName, sizeof format.faceName);
  // An empty name, or one that fills the array without a closing zero, falls back to font 0; this
  // also lets strcmp below rely on the zero.
  if (nameLength == 0 || nameLength >= sizeof format.faceName) return 0;
  for (std::size_t i = 0; i < fonts_.size(); ++i) {
    const RTFFont& f = fonts_[i];
    if (std::strcmp(f.faceName, format.faceName) == 0 && std::memcmp(f.panose, format.panose, sizeof f.panose) == 0 &&
        f.family == format.familyClass && f.fixedPitch == format.fixedPitch)
      return static_cast<int>(i);
  }
  RTFFont f;
  std::memcpy(f.faceName, format.faceName, nameLength);
  std::memcpy(f.panose, format.panose, sizeof f.panose);
  f.family = format.familyClass;
  f.fixedPitch = format.fixedPitch;
  fonts_.push_back(f);
  return static_cast<int>(fonts_.size() - 1);
}

// Indexes are permanent once given, since the body already contains them; new colours go to the
// end.
int RTFWriter::ColorIndex(COLORREF color) {
  auto it = std::find(colors_.begin(), colors_.end(), color);
  if (it != colors_.end()) return static_cast<int>(it - colors_.begin());
  colors_.push_back(color);
  return static_cast<int>(colors_.size() - 1);
}

void RTFWriter::SetCharFormat(MSWordCharFormat* format) {
  if (!format) return;
  const std::size_t before = body_.size();
  // A scale or size that is not given keeps the reader's current value.
  const std::int32_t scale = format->scale > 0 ? format->scale : 100;
  // A scale of 0 or less counts as 100, so it also undoes an earlier scale.
  if (scale != chars_.scale) {
    Appendf("\\charscalex%d", scale);
    chars_.scale = scale;
  }
  const int font = FontIndex(*format);
  if (font != chars_.font) {
    Appendf("\\f%d", font);
    chars_.font = font;
  }
  if (format->size > 0 && format->size != chars_.size) {
    Appendf("\\fs%d", format->size);
    chars_.size = format->size;
  }
  const int color = ColorIndex(format->color);
  if (color != chars_.color) {
    Appendf("\\cf%d", color);
    chars_.color = color;
  }
  // Each word is written on a change alone, with a 0 after it to switch off: bold going from 1 to
  // 0 gives \b0.
  const std::pair<const char*, std::pair<std::int32_t*, std::int32_t>> toggles[] = {
      {"\\b", {&chars_.bold, format->bold}},          {"\\i", {&chars_.italic, format->italic}},
      {"\\ul", {&chars_.underline, format->underline}}, {"\\strike", {&chars_.strike, format->strike}},
      {"\\scaps", {&chars_.smallCaps, format->smallCaps}}, {"\\caps", {&chars_.caps, format->caps}},
      {"\\shad", {&chars_.shadow, format->shadow}}};
  for (const auto& [word, slot] : toggles) {
    if (*slot.first == slot.second) continue;
    Append(word);
    if (slot.second == 0) Append("0");
    *slot.first = slot.second;
  }
  // Super and sub exclude each other in RTF, so the word is chosen from the whole new format.
  // Going from super to sub, this check and the next both write \sub, and neither cancels the
  // other.
  if (format->superscript != chars_.superscript) {
    Append(format->superscript ? "\\super" : format->subscript ? "\\sub" : "\\nosupersub");
    chars_.superscript = format->superscript;
  }
  if (format->subscript != chars_.subscript) {
    Append(format->subscript ? "\\sub" : format->superscript ? "\\super" : "\\nosupersub");
    chars_.subscript = format->subscript;
  }
  // Raise and lower are tracked apart; going back to 0 is written too, so
  // that the baseline returns.
  const std::int64_t raise = format->raise;
  const auto up = static_cast<std::int32_t>(raise > 0 ? raise : 0);
  const auto down = static_cast<std::int32_t>(raise < 0 ? std::min<std::int64_t>(-raise, INT32_MAX) : 0);
  if (up != chars_.raise) {
    Appendf("\\up%d", up);
    chars_.raise = up;
  }
  if (down != chars_.lower) {
    Appendf("\\dn%d", down);
    chars_.lower = down;
  }
  // The space ends the last control word. Without any word it would show up as text, hence the
  // length check.
  if (body_.size() != before) Append(" ");
  letterSpacing_ = format->spacing;
  shadowColor_ = format->shadowColor;
  shadowDx_ = format->shadowDx;
  shadowDy_ = format->shadowDy;
}

// --- Text ---------------------------------------------------------------------------

void RTFWriter::WriteBodyText(std::u16string_view text, bool expand) {
  // The letter spacing goes on the last character alone, the ones before get 0: "abc" with spacing
  // 20 has \expndtw20 before the c. Without expand, as in WordArt values, no control words for
  // spacing are mixed in.
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (expand) {
      const std::int32_t expansion = i + 1 == text.size() ? letterSpacing_ : 0;
      if (expansion != chars_.expansion) {
        Appendf("\\expndtw%d ", expansion);
        chars_.expansion = expansion;
      }
    }
    Append(EscapeUnicode(text.substr(i, 1)));
  }
}

int RTFWriter::WriteText(const char16_t* text) {
  if (!text || text[0] == 0) return 0;
  if (!fill_.on && !line_.on) return 0;  // invisible text is dropped
  const std::size_t n = Length16(text);
  WriteBodyText(std::u16string_view(text, n), true);
  return static_cast<int>(n);
}

// --- Paragraphs --------------------------------------------------------------------

bool RTFWriter::OnPage(std::int64_t left, std::int64_t top, std::int64_t right, std::int64_t bottom) const {
  // A box is off the page when both edges lie beyond the same side, so one that overlaps partly
  // counts as on it: left -100 and right 50 passes.
  if (left < 0 && right < 0) return false;
  if (top < 0 && bottom < 0) return false;
  if (left > pageWidth_ && right > pageWidth_) return false;
  if (top > pageHeight_ && bottom > pageHeight_) return false;
  return true;
}

bool RTFWriter::BeginParagraph(const MSWordParaFormat* format) {
  if (!format) return false;
  textBoxNoParagraph_ = false;
  if (inTable_) {
    Append("\\plain\\pard\\intbl ");
    ResetCharState();
  } else {
    Append("\\pard ");
  }
  // In a flow area the text runs on, so it gets alignment, indents and spacing but no position;
  // elsewhere each paragraph becomes a frame placed on the page.
  if (inFlowArea_) {
    const std::size_t before = body_.size();
    static constexpr const char* kAlign[] = {"\\ql", "\\qc", "\\qr", "\\qj"};
    if (format->alignment >= 0 && format->alignment <= 3) Append(kAlign[format->alignment]);
    if (format->firstIndent != 0) Appendf("\\fi%d", format->firstIndent);
    if (format->leftIndent > 0) Appendf("\\li%d", format->leftIndent);
    if (format->rightIndent > 0) Appendf("\\ri%d", format->rightIndent);
    // Negative means exactly this line height, whatever the font needs: 240 gives \sl-240.
    if (format->lineSpacing != 0) Appendf("\\sl%lld\\slmult0", -static_cast<long long>(format->lineSpacing));
    if (format->spaceBefore > 0) Appendf("\\sb%d", format->spaceBefore);
    if (format->spaceAfter > 0) Appendf("\\sa%d", format->spaceAfter);
    if (body_.size() != before) Append(" ");
    return true;
  }
  static constexpr const char* kFlow[] = {"lrtb", "tbrl", "btlr"};
  if (format->direction < 0 || format->direction > 2) return false;
  if (!OnPage(format->left, format->top, format->right, format->bottom)) return false;
  Appendf("\\pvpg\\phpg\\posx%d\\posy%d\\dxfrtext144\\dfrmtxtx144\\dfrmtxty0\\frmtx%s", format->left, format->top,
          kFlow[format->direction]);
  // Turned text runs along the height, so that is the length to fit.
  if (format->direction != 0)
    Appendf("\\fittext%lld", static_cast<long long>(std::int64_t{format->bottom} - format->top));
  Append(" ");
  return true;
}

void RTFWriter::EndParagraph(bool continued) {
  // The mark is left out between continued pieces in a flow area, so they join into one paragraph.
  // A text box outside a table still gets it.
  const bool omit = continued && inFlowArea_ && !(inTextBox_ && !inTable_);
  if (!omit) Append("\\par\n");
}

// --- Text boxes --------------------------------------------------------------------

int RTFWriter::BeginTextBox(const MSWordTextBox* box) {
  const MSWordTextBox b = box ? *box : MSWordTextBox{};
  // Remembered so that EndTextBox can restore it; there is room for one level, so boxes must not
  // nest.
  flowAreaBeforeTextBox_ = inFlowArea_;
  inFlowArea_ = true;
  Appendf("{\\shp{\\*\\shpinst\\shpleft%d\\shpright%d\\shptop%d\\shpbottom%d", b.shapeLeft, b.shapeRight, b.shapeTop,
          b.shapeBottom);
  Append("\\shpbxpage\\shpbypage\\shpwr3\\shpfblwtxt1");
  Property("shapeType", 202);
  Property("txflTextFlow", 0);
  // Twips to EMU: 914400 / 1440 = 635 per twip, so 100 twips give 63500.
  Property("dxTextLeft", std::int64_t{b.marginLeft} * 635);
  Property("dxTextRight", std::int64_t{b.marginRight} * 635);
  Property("dyTextTop", std::int64_t{b.marginTop} * 635);
  Property("dyTextBottom", std::int64_t{b.marginBottom} * 635);
  if (b.fitShapeToText) Property("fFitShapeToText", 1);
  // Replaces line_, and the fill call below replaces fill_, so later shapes need their styles set
  // again. The clamp is needed because the product can exceed int.
  SetLineStyle(static_cast<int>(std::clamp<std::int64_t>(std::int64_t{b.lineWidth} * 635, INT32_MIN, INT32_MAX)), 0,
               0, 0, kTextBoxMiterLimit, b.lineOn != 0, b.lineColor, 0x10000);
  LineProperties();
  SetFillStyle(b.fillOn != 0, b.fillColor, 0x10000, 0, 0, 0, nullptr, 0);
  FillProperties();
  if (b.shadowOn) {
    Property("fShadow", 1);
    if (b.shadowColor != kDefaultShadowColor) Property("shadowColor", b.shadowColor);
    if (b.shadowDx != 0) Property("shadowOffsetX", std::int64_t{b.shadowDx} * 635);
    if (b.shadowDy != 0) Property("shadowOffsetY", std::int64_t{b.shadowDy} * 635);
  }
  Append("{\\shptxt");
  inTextBox_ = true;
  textBoxNoParagraph_ = true;
  Append("\\plain\n");
  ResetCharState();
  static constexpr const char* kAlign[] = {"\\f0\\fs20\\fcs0\\ql", "\\f0\\fs20\\fcs0\\qc", "\\f0\\fs20\\fcs0\\qr"};
  if (b.alignment >= 0 && b.alignment <= 2) Append(kAlign[b.alignment]);
  return -1;
}

void RTFWriter::EndTextBox() {
  if (!inTextBox_) return;
  // A box left without a paragraph gets an empty one.
  if (textBoxNoParagraph_) Append("\\par");
  Append("}}}");
  inTextBox_ = false;
  textBoxNoParagraph_ = false;
  inFlowArea_ = flowAreaBeforeTextBox_;
  Append("\\plain\n");
  ResetCharState();
}

// --- Pictures and WordArt ------------------------------------------------------------

void RTFWriter::DrawPicture(MSWordPicture* picture, const char* hyperlink) {
  if (!picture || !picture->data || picture->size <= 0) return;
  // Checked before the first output, so a refused picture leaves no open group behind.
  const char* kindWord = PictureKindWord(picture->kind);
  if (!kindWord) return;
  const MSWordPicture& p = *picture;
  // Right and bottom go one beyond the given edges, added in 64 bits so the largest int does not
  // wrap.
  Appendf("{\\shp{\\*\\shpinst\\shpbxpage\\shpbypage\\shpwr3\\shpfblwtxt%d\\shpleft%d\\shptop%d\\shpright%lld"
          "\\shpbottom%lld",
          p.inFront ? 0 : 1, p.left, p.top, std::int64_t{p.right} + 1LL, std::int64_t{p.bottom} + 1LL);
  if (p.zOrder >= 0) Appendf("\\shpz%d", p.zOrder);
  Property("shapeType", 75);
  HyperlinkProperty(hyperlink);
  Property("fBehindDocument", p.inFront ? 0 : 1);
  if (p.flipH) Property("fFlipH", p.flipH);
  if (p.flipV) Property("fFlipV", p.flipV);
  // The sign is reversed: the caller's angle counts in the opposite direction to the property.
  if (p.rotation != 0) Property("rotation", -std::int64_t{p.rotation});
  if (p.transparentColor != kNoColor) Property("pictureTransparent", p.transparentColor);
  LineProperties();
  Appendf("{\\sp{\\sn pib}{\\sv{\\pict\\picw%d\\pich%d", p.pixelWidth, p.pixelHeight);
  Append(kindWord);
  WriteHex(p.data, static_cast<std::size_t>(p.size));
  Append("}}}}}\n");
}

void RTFWriter::DrawWordArt(int left, int top, int right, int bottom, const MSWordCharFormat* format, int rotation,
                            int zOrder, const char16_t* text, const char* hyperlink) {
  if (!text) return;
  const MSWordCharFormat f = format ? *format : MSWordCharFormat{};
  // Only these angles are tested against the page; at others the text is written wherever the box
  // lies.
  if ((rotation == 0 || rotation == 90 || rotation == 270) && !OnPage(left, top, right, bottom)) return;
  Appendf("{\\shp{\\*\\shpinst\\shpleft%d\\shptop%d\\shpright%d\\shpbottom%d", left, top, right, bottom);
  Append("\\shpbxpage\\shpbypage\\shpwr3\\shpfblwtxt1");
  if (zOrder >= 0) Appendf("\\shpz%d", zOrder);
  Property("shapeType", 136);
  Property("fGtext", 1);
  // The size is in half points as for \fs, the property in 16.16 points: 24 * 32768 = 786432,
  // which is 12.0.
  Property("gtextSize", std::int64_t{f.size > 0 ? f.size : 0} * 32768);
  if (f.bold) Property("gtextFBold", f.bold);
  if (f.italic) Property("gtextFItalic", f.italic);
  if (f.underline) Property("gtextFUnderline", f.underline);
  if (f.strike) Property("gtextFStrikethrough", f.strike);
  if (f.smallCaps) Property("gtextSmallcaps", f.smallCaps);
  if (f.shadow) {
    Property("gtextFShadow", f.shadow);
    Property("fShadow", f.shadow);
    if (f.shadowColor != kDefaultShadowColor) Property("shadowColor", f.shadowColor);
    if (f.shadowDx != 0) Property("shadowOffsetX", f.shadowDx);
    if (f.shadowDy != 0) Property("shadowOffsetY", f.shadowDy);
  }
  if (rotation != 0) Property("rotation", rotation);
  FillProperties();
  LineProperties();
  HyperlinkProperty(hyperlink);
  TextProperty("gtextFont", EscapeAnsi(std::string_view(f.faceName, strnlen(f.faceName, sizeof f.faceName))));
  Append("{\\sp{\\sn gtextUNICODE}{\\sv ");
  WriteBodyText(std::u16string_view(text, Length16(text)), false);
  Append("}}}}");
}

// --- Tables -------------------------------------------------------------------------

void RTFWriter::BeginTable(int x, int y) {
  inTable_ = true;
  tableX_ = x;
  tableY_ = y;
  rowIndex_ = 0;
  rowCells_.clear();
}

void RTFWriter::EndTable() {
  inTable_ = false;
  rowBegun_ = false;
  inCell_ = false;
  rowCells_.clear();
}

void RTFWriter::BeginTableRow() {
  rowBegun_ = true;
  rowCells_.clear();
}

void RTFWriter::BeginTableCell() { inCell_ = true; }

void RTFWriter::EndTableCell(const MSWordTableCell* cell) {
  // Collected because the row's definition is written after the cell texts. A missing cell still
  // takes a default entry, so the definitions match the \cell marks in number.
  rowCells_.push_back(cell ? *cell : MSWordTableCell{});
  inCell_ = false;
  Append("\\cell\n");
}

void RTFWriter::EndTableRow(int height, bool lastRow) {
  // A row without cells writes nothing and uses up no row number.
  if (rowCells_.empty()) return;
  Append("\\pard\\plain\\intbl\\trowd\\trgaph0\\tphpg\\tpvpg");
  // The height is negated because RTF reads a negative one as exact, not as a minimum.
  Appendf("\\irow%d\\irowband%d\\trrh%lld\\tposx%d\\tposy%d\\trleft%d\n", rowIndex_, rowIndex_,
          -static_cast<long long>(height), tableX_, tableY_, rowCells_.front().left);
  for (const MSWordTableCell& c : rowCells_) {
    const std::tuple<const char*, std::int32_t, COLORREF> sides[] = {{"l", c.leftWidth, c.leftColor},
                                                                     {"t", c.topWidth, c.topColor},
                                                                     {"r", c.rightWidth, c.rightColor},
                                                                     {"b", c.bottomWidth, c.bottomColor}};
    for (const auto& [side, width, color] : sides) {
      if (width > 0) {
        // A colour with its top bit set uses the automatic colour 0.
        const int index = static_cast<std::int32_t>(color) < 0 ? 0 : ColorIndex(color);
        Appendf("\\clbrdr%s\\brdrs\\brdrcf%d\\brdrw%d\n", side, index, width);
      } else {
        Appendf("\\clbrdr%s\\brdrnone\n", side);
      }
    }
    if (c.background == kNoColor) {
      Append("\\clshdrawnil");
    } else {
      const int index = ColorIndex(c.background);
      Appendf("\\clcbpat%d\\clcbpatraw%d", index, index);
    }
    // A cell that spans rows opens the vertical merge, and the covered cells below it join in.
    if (c.rowSpan > 1) Append("\\clvmgf");
    else if (c.covered) Append("\\clvmrg");
    // The right edge, so the cells must arrive from left to right.
    Appendf("\\cellx%d\n", c.right);
  }
  // Leaving the table resets the format, and chars_ with it.
  if (lastRow) {
    Append("\\lastrow\\row\\pard\n\\plain\n");
    ResetCharState();
  } else {
    Append("\\row\n");
  }
  ++rowIndex_;
  rowBegun_ = false;
  rowCells_.clear();
}

void RTFWriter::SetCellPadding(int left, int top, int right, int bottom) {
  Appendf("\\clftsWidth0\\clpadl%d\\clpadt%d\\clpadr%d\\clpadb%d\n", left, top, right, bottom);
}

// --- Flow areas ----------------------------------------------------------------------

void RTFWriter::BeginFlowArea(int, int, int, int) { inFlowArea_ = true; }

// Outside tables, paragraphs are placed on the page as frames again, and EndParagraph writes every
// mark.
void RTFWriter::EndFlowArea() { inFlowArea_ = false; }
