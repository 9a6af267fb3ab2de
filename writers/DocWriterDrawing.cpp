// DocWriter: shapes, pictures, text boxes, WordArt, tables and flow areas.
// The drawing layer and the tables are collected by their own stories; until
// then these calls write nothing.
#include "writers/DocWriter.h"

void DocWriter::BeginPath() {}
void DocWriter::EndPath(bool, const char*) {}
void DocWriter::MoveTo(int, int) {}
void DocWriter::LineTo(int, int) {}
void DocWriter::CurveTo(int, int, int, int, int, int) {}
void DocWriter::ClosePath() {}
int DocWriter::BeginTextBox(const MSWordTextBox*) { return -1; }
void DocWriter::EndTextBox() {}
void DocWriter::DrawPicture(MSWordPicture*, const char*) {}
void DocWriter::DrawWordArt(int, int, int, int, const MSWordCharFormat*, int, int, const char16_t*, const char*) {}
void DocWriter::SetLineStyle(int, int, int, int, int, bool, COLORREF, int) {}
void DocWriter::SetFillStyle(bool, COLORREF, int, int, int, int, const unsigned char*, int) {}
void DocWriter::BeginTable(int, int) {}
void DocWriter::EndTable() {}
void DocWriter::BeginTableRow() {}
void DocWriter::EndTableRow(int, bool) {}
void DocWriter::BeginTableCell() {}
void DocWriter::EndTableCell(const MSWordTableCell*) {}
void DocWriter::SetCellPadding(int, int, int, int) {}
void DocWriter::BeginFlowArea(int, int, int, int) { inFlowArea_ = true; }
void DocWriter::EndFlowArea() { inFlowArea_ = false; }
