// Small hand-made pages for the layout-pass tests, described in twips (y
// down) and turned into page fixtures (points, y up) for the loader.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "pagemodel/PDFObjectDomain.h"
#include "pagemodel/PDFTable.h"
#include "pagemodel/PDFTextRun.h"
#include "tests/pagemodel/PageFixtureSupport.h"

namespace layouttest {

inline constexpr double kPageHeightPt = 792;  // 15840 twips

inline double Xpt(double twips) { return twips / 20.0; }
inline double Ypt(double twips) { return kPageHeightPt - twips / 20.0; }

// A horizontal run: origin (x, baseline), width and size in twips; the glyph
// quad reaches 3/4 of the size above the baseline and 1/4 below.
inline nlohmann::json TextRun(const std::string& id, const std::string& text, double x, double baseline, double width,
                          double size = 240, double spaceWidth = 50, int color = 0) {
  const double top = baseline - size * 0.75;
  const double bottom = baseline + size * 0.25;
  return {{"type", "text"},
          {"id", id},
          {"text", text},
          {"font", "F1"},
          {"fontSize", size / 20.0},
          {"spaceWidth", spaceWidth / 20.0},
          {"color", color},
          {"origin", {Xpt(x), Ypt(baseline)}},
          {"quad", {Xpt(x), Ypt(top), Xpt(x + width), Ypt(top), Xpt(x + width), Ypt(bottom), Xpt(x), Ypt(bottom)}}};
}

// A stroked line from (x1, y) to (x2, y) in twips.
inline nlohmann::json HLine(const std::string& id, double x1, double x2, double y, int color = 0) {
  return {{"type", "shape"}, {"id", id}, {"paintOp", 1}, {"stroke", color},
          {"path", {{"m", Xpt(x1), Ypt(y)}, {"l", Xpt(x2), Ypt(y)}}}};
}

// A filled rectangle (left, top, width, height in twips).
inline nlohmann::json FilledRect(const std::string& id, double l, double t, double w, double h, int color = 0) {
  return {{"type", "shape"}, {"id", id}, {"paintOp", 2}, {"fill", color},
          {"path", {{"re", Xpt(l), Ypt(t), Xpt(l + w), Ypt(t), Xpt(l + w), Ypt(t + h), Xpt(l), Ypt(t + h)}}}};
}

// Loads the objects into a page (font F1, no metrics) and maps them into
// twips as the sequence's first step does.
inline PageFixture MakePage(const nlohmann::json& objects, const nlohmann::json& chains = nlohmann::json::array(),
                            const nlohmann::json& links = nlohmann::json::array()) {
  // A braced single object arrives as that object rather than a list.
  auto list = [](const nlohmann::json& j) { return j.is_array() ? j : nlohmann::json::array({j}); };
  nlohmann::json d = {{"fonts", {{"F1", {{"face", "Arial"}}}}},
                      {"page", {{"objects", list(objects)}, {"chains", chains}, {"links", links}}}};
  PageFixture fx = LoadPageFixture(d);
  const pdfl::ASFixedMatrix flip = FlipMatrix(kPageHeightPt);
  fx.page->TransformObjects(&flip);
  return fx;
}

inline PDFTextRun* RunOf(PageFixture& fx, const std::string& id) {
  return static_cast<PDFTextRun*>(fx.byId.at(id));
}

// The text of every chain headed by a live text-run child of the domain,
// runs separated by '|', in child order.
inline std::vector<std::string> Chains(const PDFObjectDomain& domain) {
  std::vector<std::string> out;
  for (int32_t i = 0; i < domain.GetCount(); ++i) {
    const PDFObject* o = domain.GetObjectAt(i);
    if (!o || o->removed || o->GetType() != PDFOBJ_TEXTRUN || o->prev) continue;
    std::string s;
    for (const PDFObject* m = o; m; m = m->next) {
      const auto& r = static_cast<const PDFTextRun&>(*m);
      if (!s.empty()) s += '|';
      s += std::string(r.text.begin(), r.text.end());
    }
    out.push_back(s);
  }
  return out;
}

// The first live table among the page's children, or null.
inline PDFTable* FindTable(PDFObjectDomain& page) {
  for (int32_t i = 0; i < page.GetCount(); ++i) {
    PDFObject* o = page.GetObjectAt(i);
    if (o && !o->removed && o->GetType() == PDFOBJ_TABLE) return static_cast<PDFTable*>(o);
  }
  return nullptr;
}

// The live shapes among the page's children.
inline int CountShapes(const PDFObjectDomain& page) {
  int n = 0;
  for (int32_t i = 0; i < page.GetCount(); ++i) {
    const PDFObject* o = page.GetObjectAt(i);
    if (o && !o->removed && o->GetType() == PDFOBJ_SHAPE) ++n;
  }
  return n;
}

// The chains of a table cell's content, separated by blanks; "<none>" for
// a cell that does not exist.
inline std::string CellText(PDFTable& table, int32_t row, int32_t column) {
  const int32_t index = table.FindCell(row, column);
  if (index < 0) return "<none>";
  std::string out;
  for (const std::string& chain : Chains(*table.cells[static_cast<size_t>(index)]->content))
    out += (out.empty() ? "" : " ") + chain;
  return out;
}

}  // namespace layouttest
