// The content walk over the element tree of a page.
#include "pdfreader/ContentWalk.h"

#include <algorithm>

#include "pagemodel/PDFShape.h"
#include "platform/pdfl/ContentColorSpace.h"
#include "platform/pdfl/Error.h"
#include "platform/pdfl/OptionalContent.h"

namespace {

// The form blend mode at page level and in nested contents: Normal.
constexpr int32_t kWalkBlendNormal = 1;

// Only a matrix with all six numbers zero counts, so one that merely scales to nothing but still
// moves the origin is kept as it stands.
bool IsZero(const pdfl::ASFixedMatrix& m) {
  return m.a == 0 && m.b == 0 && m.c == 0 && m.d == 0 && m.h == 0 && m.v == 0;
}

// Six numbers of a dictionary's array entry; nullopt otherwise.
std::optional<pdfl::ASFixedMatrix> MatrixOf(const pdfl::CosObj& array) {
  // A missing entry, a wrong length and a non-number all end in the same nullopt. Both callers
  // then take the identity, so a partly readable matrix is never used in part.
  if (!array.IsArray() || array.Size() != 6) return std::nullopt;
  pdfl::ASFixed v[6];
  for (int i = 0; i < 6; ++i) {
    auto f = array.At(i).AsFixed();
    if (!f) return std::nullopt;
    v[i] = *f;
  }
  return pdfl::ASFixedMatrix{v[0], v[1], v[2], v[3], v[4], v[5]};
}

// Content that optional content hides under the document's default
// configuration is left out, as viewers and the page renderer leave it out.
bool HiddenByOptionalContent(const pdfl::CosObj& oc) { return !oc.IsNull() && !pdfl::IsOptionalContentVisible(oc); }

}  // namespace

pdfl::ASFixedMatrix ContentWalk::GetElementMatrix(const pdfl::Element& element, const pdfl::ASFixedMatrix& parent) {
  pdfl::ASFixedMatrix own = element.matrix();
  // Left as it is, an all-zero matrix would collapse the element to the single point where parent
  // puts the origin.
  if (IsZero(own)) own = pdfl::ASFixedMatrix::Identity();
  return pdfl::ASFixedMatrixConcat(own, parent);
}

// Calls itself for groups and marked content, and through ReadFormXObject for forms. In each case
// the matrix worked out here becomes the parent of the inner level, while the counters are shared
// by all levels. The clip cache is local because a container is built from this level's parent and
// inherited clip and would be wrong under another.
void ContentWalk::WalkContent(const pdfl::Content& content, const pdfl::ASFixedMatrix& parent, pdfl::ASFixed fillFactor,
                              pdfl::ASFixed strokeFactor, PDFClipContainer* clip, bool mayCover, int32_t blendMode) {
  // The clip-object cache of this content level: the last clip object seen
  // and the container made for it.
  const pdfl::Clip* lastClip = nullptr;
  // May be null after a hit as well: the cache is keyed on lastClip alone, so a clip for which the
  // reader made no container is not asked for again.
  PDFClipContainer* lastContainer = nullptr;
  // The records belong to this content, which lives through the loop.
  LastGraphicState lastState;

  for (int32_t i = 0; i < content.NumElems(); ++i) {
    const pdfl::Element& element = *content.GetElem(i);
    const pdfl::ElementKind kind = element.kind();

    PDFGraphicState gs;
    // An element without a graphic state record leaves gs at its defaults; it does not take over
    // the state of the element before it.
    if (const pdfl::GraphicState* record = element.gstate()) lastState.Set(*record, options_.colors, gs);
    const pdfl::ASFixedMatrix matrix = GetElementMatrix(element, parent);

    PDFClipContainer* elementClip = clip;
    // Marked content is left out here and hands the inherited clip down, so the elements inside it
    // bring their own clips. Otherwise elementClip stays the inherited clip when the element has
    // none or outputType is 2.
    if (options_.outputType != 2 && kind != pdfl::ElementKind::kContainer && element.clip()) {
      const pdfl::Clip* object = element.clip().get();
      // Compared by address, which catches only neighbours sharing one clip object. With clips A,
      // A, B, A the walk asks for three containers and reuses one.
      if (object == lastClip) {
        elementClip = lastContainer;
        ++counters_.clipsReused;
      } else {
        bool containsText = false;
        // The clip is placed with parent, not matrix, because it lies in the space of the content
        // and not in the element's own.
        elementClip = readers_.ClipFromElement(*object, parent, clip, &containsText);
        ++counters_.clipsNew;
        lastClip = object;
        lastContainer = elementClip;
      }
    }

    switch (kind) {
      case pdfl::ElementKind::kContent:
      case pdfl::ElementKind::kGroup:
        if (kind == pdfl::ElementKind::kGroup) {
          ++counters_.groups;
          WalkContent(static_cast<const pdfl::GroupElement&>(element).content(), matrix, fillFactor, strokeFactor,
                      elementClip, mayCover, kWalkBlendNormal);
        } else {
          ++counters_.skipped;  // the interpreter makes no nested contents of this kind
        }
        break;
      case pdfl::ElementKind::kText: {
        const auto& text = static_cast<const pdfl::TextElement&>(element);
        ++counters_.textElements;
        counters_.textRuns += text.RunCount();
        readers_.ReadTextElement(text, matrix, fillFactor, strokeFactor, elementClip, mayCover);
        break;
      }
      case pdfl::ElementKind::kPath: {
        const auto& path = static_cast<const pdfl::PathElement&>(element);
        ++counters_.paths;
        // The shading pattern gets the first try. ReadPathElement runs only when that returns
        // false, so a path is never read both ways.
        if (!ReadShadingPattern(path, parent, matrix, gs, fillFactor, strokeFactor, clip, mayCover))
          readers_.ReadPathElement(path, matrix, gs, fillFactor, strokeFactor, elementClip, mayCover, blendMode);
        break;
      }
      case pdfl::ElementKind::kImage: {
        const auto& image = static_cast<const pdfl::ImageElement&>(element);
        ++counters_.images;
        // Tested after the count, so a hidden image appears in both images and hidden.
        if (HiddenByOptionalContent(image.dict().Get("OC"))) {
          ++counters_.hidden;
          break;
        }
        readers_.ReadImageElement(image, matrix, gs, fillFactor, strokeFactor, elementClip, mayCover);
        break;
      }
      case pdfl::ElementKind::kForm:
        ++counters_.forms;
        ReadFormXObject(static_cast<const pdfl::FormElement&>(element), matrix, gs, fillFactor, strokeFactor,
                        elementClip);
        break;
      case pdfl::ElementKind::kContainer: {
        const auto& container = static_cast<const pdfl::ContainerElement&>(element);
        ++counters_.containers;
        // Skipping the container drops its whole subtree: nothing inside is visited or counted,
        // and hidden rises by one however much it holds.
        if (container.tag() == "OC" && HiddenByOptionalContent(container.properties())) {
          ++counters_.hidden;
          break;
        }
        WalkContent(container.content(), matrix, fillFactor, strokeFactor, elementClip, mayCover, kWalkBlendNormal);
        break;
      }
      case pdfl::ElementKind::kShading:
        ++counters_.shadings;
        if (options_.readShadings)
          readers_.ReadShading(static_cast<const pdfl::ShadingElement&>(element), matrix, gs, fillFactor,
                               strokeFactor, elementClip, mayCover);
        break;
      default:
        ++counters_.skipped;
        break;
    }
  }
}

bool ContentWalk::ReadShadingPattern(const pdfl::PathElement& path, const pdfl::ASFixedMatrix& parent,
                                     const pdfl::ASFixedMatrix& matrix, const PDFGraphicState& gs,
                                     pdfl::ASFixed fillFactor, pdfl::ASFixed strokeFactor, PDFClipContainer* clip,
                                     bool mayCover) {
  const pdfl::GraphicState* record = path.gstate();
  if (!record || !record->fill.space || !record->fill.space->IsFamily("Pattern")) return false;
  // The fill space may be a pattern even though the path is only stroked or not painted at all;
  // such a path belongs to the ordinary reader.
  if ((path.paintOp() & (pdfl::kPaintFill | pdfl::kPaintEoFill)) == 0) return false;
  const pdfl::CosObj& pattern = record->fill.pattern;
  if (!pattern.IsDictionary() || pattern.Get("PatternType").AsInteger() != 2) return false;
  std::optional<pdfl::ASFixedMatrix> patternMatrix = MatrixOf(pattern.Get("Matrix"));
  if (!patternMatrix) {
    patternMatrix = pdfl::ASFixedMatrix::Identity();
    // Also counts an absent Matrix, and stays counted if a later check gives the path back to the
    // ordinary reader.
    ++counters_.patternMatrixDefaults;
  }
  pdfl::CosObj shadingDict = pattern.Get("Shading");
  // Both forms are accepted because mesh shadings are streams while the simpler ones are plain
  // dictionaries.
  if (!shadingDict.IsDictionary() && !shadingDict.IsStream()) return false;
  std::unique_ptr<pdfl::ShadingElement> shading = pdfl::ShadingElement::CreateFromCosObj(shadingDict, *patternMatrix);
  if (!shading) return false;
  // The path's outline becomes the clip, placed with the path's own matrix. Without a container
  // the shading would spread beyond the path, so null hands the path back; the default hook always
  // returns null.
  PDFClipContainer* pathClip = readers_.ClipFromPath(path, matrix, clip);
  if (!pathClip) return false;
  // The pattern's space is the default space of the page (or form) that
  // holds the path: pattern matrix first, then the parent matrix.
  const pdfl::ASFixedMatrix shadingMatrix = pdfl::ASFixedMatrixConcat(*patternMatrix, parent);
  // With shadings switched off the path still counts as handled, so it is not passed on as an
  // ordinary fill.
  if (options_.readShadings)
    readers_.ReadShading(*shading, shadingMatrix, gs, fillFactor, strokeFactor, pathClip, mayCover);
  ++counters_.shadingPatterns;
  return true;
}

void ContentWalk::ReadFormXObject(const pdfl::FormElement& form, const pdfl::ASFixedMatrix& matrix,
                                  const PDFGraphicState& gs, pdfl::ASFixed fillFactor, pdfl::ASFixed strokeFactor,
                                  PDFClipContainer* clip) {
  if (HiddenByOptionalContent(form.stream().Get("OC"))) {
    ++counters_.hidden;
    return;
  }
  // The form's opacity, times the inherited factors, for everything inside.
  PDFShape placeholder;
  // For example, a form at opacity 0.5 under a factor of 0.5 gives its content 0.25, which a
  // nested form multiplies again.
  placeholder.ApplyGraphicState(&gs, fillFactor, strokeFactor);
  const pdfl::ASFixed innerFill = placeholder.fillOpacity;
  const pdfl::ASFixed innerStroke = placeholder.strokeOpacity;

  std::unique_ptr<pdfl::Content> content;
  try {
    // Fetched before formDepth_ is raised, so the early return leaves the depth balanced.
    content = form.AcquireContent();
  } catch (const pdfl::Error&) {
    // A form drawn inside itself, nested too deep or unreadable is skipped.
    ++counters_.formsSkipped;
    return;
  }
  // The order matters: with a form matrix that moves by 10 and a matrix that doubles, the form's
  // origin lands at 20, not at 10.
  const pdfl::ASFixedMatrix formMatrix = MatrixOf(form.stream().Get("Matrix")).value_or(pdfl::ASFixedMatrix::Identity());
  const pdfl::ASFixedMatrix contentMatrix = pdfl::ASFixedMatrixConcat(formMatrix, matrix);

  PDFClipContainer* contentClip = clip;
  pdfl::CosObj bbox = form.stream().Get("BBox");
  if (bbox.IsArray() && bbox.Size() == 4) {
    // The box is used only if all four entries are numbers. [0 0 100 50] becomes left 0, top 50,
    // right 100, bottom 0, and Normalized takes care of corners given the other way round.
    pdfl::ASFixed v[4];
    bool ok = true;
    for (int k = 0; k < 4 && ok; ++k) {
      auto f = bbox.At(k).AsFixed();
      ok = f.has_value();
      if (ok) v[k] = *f;
    }
    // Left, bottom, right, top as the file gives them; a box that cannot
    // be made into a clip leaves the content unclipped.
    if (ok)
      contentClip = readers_.ClipFromFormBBox(contentMatrix, clip, pdfl::ASFixedRect{v[0], v[3], v[2], v[1]}.Normalized());
  }

  ++formDepth_;
  counters_.maxFormDepth = std::max(counters_.maxFormDepth, formDepth_);
  try {
    // The form's blend mode reaches only paths directly in its content, as groups and marked
    // content inside start again at Normal.
    WalkContent(*content, contentMatrix, innerFill, innerStroke, contentClip, false, gs.blendMode);
  } catch (const pdfl::Error&) {
    // Catching here ends this form alone: what its readers already received stays, the depth is
    // lowered below, and the caller goes on with its next element.
    ++counters_.formsEnded;
  }
  --formDepth_;
}
