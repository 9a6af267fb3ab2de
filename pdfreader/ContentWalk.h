// The content walk: visits the element tree of a page's content in order,
// works out each element's graphic state, matrix and clip, and hands the
// element to the reader of its kind. Form XObjects, marked content and
// groups are walked recursively; shading patterns that fill paths are
// turned into shadings clipped to the path.
//
// The element readers (text, paths, images, shadings) and the clip-container
// builders are supplied by the caller through ContentWalkReaders; the walk
// itself only decides what goes where and keeps counters.
#pragma once

#include <cstdint>
#include <memory>

#include "pagemodel/PDFGraphicState.h"
#include "platform/pdfl/Content.h"
#include "platform/pdfl/Element.h"
#include "platform/pdfl/Fixed.h"
#include "platform/pdfl/Page.h"

class PDFClipContainer;
class ColorConverter;

// What one walk saw. Counts every element visited, also those whose reader
// is not there (yet) or that produced nothing.
struct ContentWalkCounters {
  int32_t textElements = 0;
  int32_t textRuns = 0;        // showing operations (Tj, TJ, ', ")
  int32_t paths = 0;           // path-painting operations (S s f F f* B B* b b* n)
  int32_t images = 0;          // image XObjects and inline images drawn
  int32_t forms = 0;           // form XObjects drawn
  int32_t formsSkipped = 0;    // forms whose content could not be had (recursion, limits, damage)
  int32_t formsEnded = 0;      // forms whose walk ended on a library error
  int32_t containers = 0;      // marked content
  int32_t groups = 0;
  int32_t shadings = 0;        // sh operators
  int32_t shadingPatterns = 0; // paths filled with a shading pattern (PatternType 2)
  int32_t patternMatrixDefaults = 0;  // shading patterns without a usable Matrix
  int32_t clipsNew = 0;        // clip objects that asked for a new clip container
  int32_t clipsReused = 0;     // elements that reused the previous element's container
  int32_t skipped = 0;         // element kinds the walk does not read
  int32_t hidden = 0;          // forms, images and marked content that optional content hides
  int32_t maxFormDepth = 0;
};

// The readers the walk hands elements to. Every hook has a default that
// reads nothing: the walk still visits and counts the element.
class ContentWalkReaders {
 public:
  virtual ~ContentWalkReaders() = default;

  // Text, paths, images, shadings: the element, its matrix (element space
  // to page space), its graphic state, the opacity factors, the clip
  // container (or null) and mayCover. Paths also get the form blend mode.
  virtual void ReadTextElement(const pdfl::TextElement&, const pdfl::ASFixedMatrix&, pdfl::ASFixed /*fillFactor*/,
                               pdfl::ASFixed /*strokeFactor*/, PDFClipContainer*, bool /*mayCover*/) {}
  virtual void ReadPathElement(const pdfl::PathElement&, const pdfl::ASFixedMatrix&, const PDFGraphicState&,
                               pdfl::ASFixed, pdfl::ASFixed, PDFClipContainer*, bool, int32_t /*blendMode*/) {}
  virtual void ReadImageElement(const pdfl::ImageElement&, const pdfl::ASFixedMatrix&, const PDFGraphicState&,
                                pdfl::ASFixed, pdfl::ASFixed, PDFClipContainer*, bool) {}
  virtual void ReadShading(const pdfl::ShadingElement&, const pdfl::ASFixedMatrix&, const PDFGraphicState&,
                           pdfl::ASFixed, pdfl::ASFixed, PDFClipContainer*, bool) {}

  // Clip containers: each returns the container to use, or null (unclipped).
  // The defaults make none.
  virtual PDFClipContainer* ClipFromElement(const pdfl::Clip&, const pdfl::ASFixedMatrix& /*parentMatrix*/,
                                            PDFClipContainer* /*inherited*/, bool* /*containsText*/) {
    return nullptr;
  }
  virtual PDFClipContainer* ClipFromFormBBox(const pdfl::ASFixedMatrix&, PDFClipContainer*,
                                             const pdfl::ASFixedRect& /*bbox, normalised*/) {
    return nullptr;
  }
  virtual PDFClipContainer* ClipFromPath(const pdfl::PathElement&, const pdfl::ASFixedMatrix&, PDFClipContainer*) {
    return nullptr;
  }
};

struct ContentWalkOptions {
  int32_t outputType = 7;     // with 2, the elements' own clips are ignored
  bool readShadings = true;
  ColorConverter* colors = nullptr;  // for the graphic states; null: colours -1
};

class ContentWalk {
 public:
  ContentWalk(ContentWalkReaders& readers, const ContentWalkOptions& options) : readers_(readers), options_(options) {}

  // Walks one content with the parent matrix, the opacity factors, the
  // inherited clip container, mayCover and the form blend mode.
  void WalkContent(const pdfl::Content& content, const pdfl::ASFixedMatrix& parent, pdfl::ASFixed fillFactor,
                   pdfl::ASFixed strokeFactor, PDFClipContainer* clip, bool mayCover, int32_t blendMode);

  const ContentWalkCounters& counters() const { return counters_; }

  // The element's matrix (identity when it is all zero) applied first, then
  // the parent matrix.
  static pdfl::ASFixedMatrix GetElementMatrix(const pdfl::Element& element, const pdfl::ASFixedMatrix& parent);

  // Walks a form's content under the form's own matrix and then matrix,
  // clipped to its bounding box (annotation appearances come here too).
  void ReadFormXObject(const pdfl::FormElement& form, const pdfl::ASFixedMatrix& matrix, const PDFGraphicState& gs,
                       pdfl::ASFixed fillFactor, pdfl::ASFixed strokeFactor, PDFClipContainer* clip);

 private:
  // A fill with a shading pattern: true when it was handled as a shading.
  bool ReadShadingPattern(const pdfl::PathElement& path, const pdfl::ASFixedMatrix& parent,
                          const pdfl::ASFixedMatrix& matrix, const PDFGraphicState& gs, pdfl::ASFixed fillFactor,
                          pdfl::ASFixed strokeFactor, PDFClipContainer* clip, bool mayCover);

  ContentWalkReaders& readers_;
  ContentWalkOptions options_;
  ContentWalkCounters counters_;
  int32_t formDepth_ = 0;
};

// The auto-rotation decision of the page reader, from the page's text runs:
// total, and those of orientation 1 and 2. With q = 3 * total / 4, a page
// whose runs of orientation 1 or of orientation 2 number at least q (q at
// least 1) is turned: +90 degrees when orientation 1 has at least as many
// runs as orientation 2, else -90. 0: not turned.
int32_t AutoRotationAngle(int32_t total, int32_t vertical1, int32_t vertical2);

// The page size in twips from a page box (16.16 points, after the page
// matrix) and the scale that keeps both sides within kMaxPageTwips.
struct PageSizeTwips {
  int32_t width = 0;
  int32_t height = 0;
  double scale = 1.0;
};
// Word's largest page side, in twips (22 inches less a margin of safety).
inline constexpr int32_t kMaxPageTwips = 23820;
PageSizeTwips ComputePageSize(const pdfl::ASFixedRect& pageBox);

// The page matrix of the reader: user space to the page as displayed (the
// page's own rotation and crop box applied, y growing upwards), then the
// extra rotation.
pdfl::ASFixedMatrix ReaderPageMatrix(const pdfl::Page& page, const pdfl::ASFixedMatrix& rotation);
