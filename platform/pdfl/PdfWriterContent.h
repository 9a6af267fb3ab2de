// Builds a page content stream from drawing operators. Coordinates and
// lengths are points; 16.16 fixed-point callers divide by 65536 first or use
// the *Fixed helpers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pdfl {

// How a path is painted: any combination of stroke and one fill rule; none
// ends the path without painting it.
enum PaintFlags : int {
  kPaintNone = 0,
  kPaintStroke = 1,
  kPaintFillNonZero = 2,
  kPaintFillEvenOdd = 4,
};

class PdfContentBuilder {
 public:
  void SaveState();                                               // q
  void RestoreState();                                            // Q
  void SetFillRgb(double r, double g, double b);                  // rg, components 0..1
  void SetStrokeRgb(double r, double g, double b);                // RG
  void SetLineWidth(double w);                                    // w
  void SetMiterLimit(double m);                                   // M
  void SetLineCap(int cap);                                       // J: 0 butt, 1 round, 2 square
  void SetLineJoin(int join);                                     // j: 0 miter, 1 round, 2 bevel
  void SetDash(const std::vector<double>& dashes, double phase);  // d
  // Concatenates a matrix to the current transformation (cm).
  void ConcatMatrix(double a, double b, double c, double d, double e, double f);
  // Paints the page resource of that name (Do), e.g. an image from
  // PdfWriterDocument::AddImage.
  void DrawXObject(const std::string& name);
  void MoveTo(double x, double y);
  void LineTo(double x, double y);
  void CurveTo(double x1, double y1, double x2, double y2, double x3, double y3);
  void ClosePath();
  // Paints the current path by the flags (S, f, f*, B, B*, or n).
  void Paint(int flags);
  // Text objects. Glyph codes are shown as two-byte big-endian strings.
  void BeginText();                                                   // BT
  void EndText();                                                     // ET
  void SetFont(const std::string& resourceName, double size);        // Tf
  void SetTextMatrix(double a, double b, double c, double d, double e, double f);  // Tm
  void SetCharSpacing(double s);                                      // Tc
  void SetWordSpacing(double s);                                      // Tw
  void SetHorizontalScale(double percent);                            // Tz
  void SetTextRender(int mode);                                       // Tr
  void ShowGlyphs(const std::vector<std::uint16_t>& glyphs);         // <...> Tj
  // Intersects the clip with the current path and ends it (W n or W* n).
  void Clip(bool evenOdd);

  // Appends operators as they stand.
  void Raw(const std::string& ops);

  const std::string& str() const { return out_; }
  bool empty() const { return out_.empty(); }
  void clear() { out_.clear(); }

  // Shortest decimal text of a number that round-trips what a reader needs
  // (at most 4 decimals), never in exponent form.
  static std::string Number(double v);

 private:
  void Num(double v);
  void Op(const char* op);
  void NumOp(double v, const char* op);
  std::string out_;
};

}  // namespace pdfl
