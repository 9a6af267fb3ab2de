// Hand-made pages for page-model tests, described in JSON.
//
// A fixture holds a page domain tree in page space (points, y up), the fake
// fonts its runs use and the image records its images show:
//
//   { "fonts":  { "F1": { "face": "Arial", "ascent": 0.9, "descent": -0.2,
//                         "spaceWidth": 278, "bold": false, ... } },
//     "images": { "I1": { "width": 10, "height": 10, "transparent": false } },
//     "page":   { "pageWidth": 12240, "pageHeight": 15840, "scale": 1.0,
//                 "pageLevel": 1, "textBox": 0,
//                 "links": [ { "box": [l, t, r, b], "target": "http://..." } ],
//                 "objects": [ <object>, ... ],
//                 "chains": [ ["a", "b", "c"], ... ] } }
//
// Objects (all lengths in points; "id" names an object for chains):
//   { "type": "shape", "id": "s", "paintOp": 2, "fill": 255, "stroke": 0,
//     "synthetic": 0, "path": [ ["m", x, y], ["l", x, y],
//     ["c", x1, y1, x2, y2, x3, y3, x4, y4], ["re", x1, y1, ... x4, y4], ["h"] ] }
//   { "type": "text", "id": "t", "text": "A", "font": "F1", "fontSize": 12,
//     "origin": [x, y], "quad": [x1, y1, ... x4, y4], "spaceWidth": 3,
//     "orientation": 0, "renderMode": 0, "color": 0 }
//   { "type": "image", "id": "i", "matrix": [a, b, c, d, h, v], "data": "I1" }
//   { "type": "domain", "id": "d", "textBox": 0, "objects": [...], "chains": [...] }
// Any object may carry "removed": 1.
//
// The dump gives each domain's children in array order after transform, in
// twips: type, text or path kind, bounds, sequence id and, for chained
// objects, the index of the next one in the same domain.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "pagemodel/PDFImageData.h"
#include "pagemodel/PDFObjectDomain.h"
#include "tests/pagemodel/FakeFont.h"

struct PageFixture {
  std::map<std::string, std::unique_ptr<FakeFont>> fonts;
  std::map<std::string, std::unique_ptr<PDF_IMAGE_DATA>> images;
  std::unique_ptr<PDFObjectDomain> page;
  // Objects by their "id", for the tests to reach into the page.
  std::map<std::string, PDFObject*> byId;
};

// Builds a fixture; throws std::runtime_error with a message on a bad
// description.
PageFixture LoadPageFixture(const nlohmann::json& description);
PageFixture LoadPageFixtureFile(const std::string& path);

// The dump described above.
nlohmann::json DumpDomain(const PDFObjectDomain& domain);

// The page matrix that maps page space (points, y up, page height h in
// points) to the twips page space with y down.
pdfl::ASFixedMatrix FlipMatrix(double pageHeightPoints);
