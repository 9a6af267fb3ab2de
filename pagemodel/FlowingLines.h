// Flowing lines: helpers of the flow layout that are not members of the
// domain (the layout itself is PDFObjectDomain::LayoutFlows).
#pragma once

#include <cstdint>
#include <memory>

class PDFTextRun;

// An empty line of the given box and baseline, made from a copy of the
// template run, with its line record built and set to that box. Null when
// the copy or its record cannot be made. The caller appends it.
std::unique_ptr<PDFTextRun> MakeEmptyLineRun(const PDFTextRun& templateRun, int32_t right, int32_t top, int32_t left,
                                             int32_t bottom, int32_t baseline, int32_t size);
