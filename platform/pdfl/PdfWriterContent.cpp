/*
 * Turns drawing calls into PDF operator text collected in one growing string. Operands come first,
 * each followed by a space, and Op then adds the operator and a line break, so the next call
 * starts on a fresh token. The text is written strictly in call order and no nesting is checked:
 * the caller pairs SaveState with RestoreState and BeginText with EndText, and builds a path
 * before painting or clipping it.
 */
#include "platform/pdfl/PdfWriterContent.h"

#include <cmath>
#include <cstdio>

namespace pdfl {

// Content streams have no exponent form, hence the fixed format. 12.5 prints as 12.5000 and is
// trimmed to 12.5; 100 prints as 100.0000, loses its zeros up to the point and then the point
// itself. Values that are not finite or do not fit the buffer become 0.
std::string PdfContentBuilder::Number(double v) {
  if (!std::isfinite(v)) return "0";
  char buf[64];
  int n = std::snprintf(buf, sizeof buf, "%.4f", v);
  if (n <= 0 || n >= static_cast<int>(sizeof buf)) return "0";
  // Trim trailing zeros and a bare decimal point; "-0" becomes "0".
  while (n > 1 && buf[n - 1] == '0') --n;
  if (n > 0 && buf[n - 1] == '.') --n;
  // A small negative such as -0.00001 prints as -0.0000 and is trimmed to -0.
  if (n == 2 && buf[0] == '-' && buf[1] == '0') return "0";
  return std::string(buf, static_cast<size_t>(n));
}

void PdfContentBuilder::Num(double v) {
  out_ += Number(v);
  out_ += ' ';
}

void PdfContentBuilder::NumOp(double v, const char* op) {
  Num(v);
  Op(op);
}

void PdfContentBuilder::Op(const char* op) {
  out_ += op;
  out_ += '\n';
}

void PdfContentBuilder::SaveState() { Op("q"); }
void PdfContentBuilder::RestoreState() { Op("Q"); }

void PdfContentBuilder::SetFillRgb(double r, double g, double b) {
  Num(r);
  Num(g);
  Num(b);
  Op("rg");
}

void PdfContentBuilder::SetStrokeRgb(double r, double g, double b) {
  Num(r);
  Num(g);
  Num(b);
  Op("RG");
}

void PdfContentBuilder::SetLineWidth(double w) {
  Num(w);
  Op("w");
}

void PdfContentBuilder::SetMiterLimit(double m) {
  Num(m);
  Op("M");
}

void PdfContentBuilder::SetLineCap(int cap) {
  Num(cap);
  Op("J");
}

void PdfContentBuilder::SetLineJoin(int join) {
  Num(join);
  Op("j");
}

// An empty list writes [] and the phase, which is a solid line.
void PdfContentBuilder::SetDash(const std::vector<double>& dashes, double phase) {
  out_ += '[';
  for (size_t i = 0; i < dashes.size(); ++i) {
    if (i) out_ += ' ';
    out_ += Number(dashes[i]);
  }
  out_ += "] ";
  Num(phase);
  Op("d");
}

void PdfContentBuilder::ConcatMatrix(double a, double b, double c, double d, double e, double f) {
  for (double v : {a, b, c, d, e, f}) Num(v);
  Op("cm");
}

void PdfContentBuilder::DrawXObject(const std::string& name) {
  out_ += '/';
  out_ += name;
  out_ += ' ';
  Op("Do");
}

void PdfContentBuilder::MoveTo(double x, double y) {
  Num(x);
  Num(y);
  Op("m");
}

void PdfContentBuilder::LineTo(double x, double y) {
  Num(x);
  Num(y);
  Op("l");
}

void PdfContentBuilder::CurveTo(double x1, double y1, double x2, double y2, double x3, double y3) {
  Num(x1);
  Num(y1);
  Num(x2);
  Num(y2);
  Num(x3);
  Num(y3);
  Op("c");
}

void PdfContentBuilder::ClosePath() { Op("h"); }

// The nonzero rule wins when both fill flags are set, so stroke with both fills gives B. With no
// flag set, n still ends the path.
void PdfContentBuilder::Paint(int flags) {
  const bool stroke = flags & kPaintStroke;
  const bool nonzero = flags & kPaintFillNonZero;
  const bool evenodd = !nonzero && (flags & kPaintFillEvenOdd);
  if (stroke && nonzero)
    Op("B");
  else if (stroke && evenodd)
    Op("B*");
  else if (stroke)
    Op("S");
  else if (nonzero)
    Op("f");
  else if (evenodd)
    Op("f*");
  else
    Op("n");
}

void PdfContentBuilder::BeginText() { Op("BT"); }
void PdfContentBuilder::EndText() { Op("ET"); }

void PdfContentBuilder::SetFont(const std::string& resourceName, double size) {
  out_ += '/';
  out_ += resourceName;
  out_ += ' ';
  Num(size);
  Op("Tf");
}

void PdfContentBuilder::SetTextMatrix(double a, double b, double c, double d, double e, double f) {
  for (double v : {a, b, c, d, e, f}) Num(v);
  Op("Tm");
}

void PdfContentBuilder::SetCharSpacing(double s) { NumOp(s, "Tc"); }
void PdfContentBuilder::SetWordSpacing(double s) { NumOp(s, "Tw"); }
void PdfContentBuilder::SetHorizontalScale(double percent) { NumOp(percent, "Tz"); }
void PdfContentBuilder::SetTextRender(int mode) { NumOp(mode, "Tr"); }

// Each glyph becomes four hex digits, high digit first: glyph 65 is written as 0041.
void PdfContentBuilder::ShowGlyphs(const std::vector<std::uint16_t>& glyphs) {
  static const char kHex[] = "0123456789ABCDEF";
  out_ += '<';
  for (std::uint16_t g : glyphs) {
    for (int shift = 12; shift >= 0; shift -= 4) out_ += kHex[(g >> shift) & 0xF];
  }
  out_ += "> ";
  Op("Tj");
}

void PdfContentBuilder::Clip(bool evenOdd) { Op(evenOdd ? "W* n" : "W n"); }

// Adds no separator, so the text must end in white space if another operator follows.
void PdfContentBuilder::Raw(const std::string& ops) { out_ += ops; }

}  // namespace pdfl
