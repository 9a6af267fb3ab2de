// A font for page-model tests: every answer is a plain field.
#pragma once

#include <cstdint>
#include <string>

#include "pagemodel/TextRunFont.h"
#include "writers/MSWordWriter.h"

// Tests set the public fields directly and hand the object to code that expects a TextRunFont. The
// getters do no consistency checks, so a test can combine answers freely. Untouched, it is an
// upright face of weight 400 with no vertical metrics.
class FakeFont : public TextRunFont {
 public:
  bool GetAscentDescent(int32_t* a, int32_t* d) const override {
    // Only both at zero means no metrics, and then the outputs are left as they were. One zero
    // beside a non-zero value is a valid answer.
    if (ascent == 0 && descent == 0) return false;
    *a = ascent;
    *d = descent;
    return true;
  }
  // The pointer leads into the string field, so it must not be kept across a change of the face.
  const char* GetFaceName() const override { return face.c_str(); }
  const char* GetEastAsianFaceName() const override { return eastAsianFace.c_str(); }
  void GetPanose(uint8_t out[10]) const override {
    for (int i = 0; i < 10; ++i) out[i] = panose[i];
  }
  int32_t GetFamilyClass() const override { return familyClass; }
  void GetFontSignature(FONTSIGNATURE* s) const override { *s = signature; }
  bool IsItalic() const override { return italic; }
  bool IsFixedPitch() const override { return fixedPitch; }
  bool IsRegularVariantFound() const override { return regularFound; }
  bool IsRegularVariantBold() const override { return regularBold; }
  bool IsBoldByName() const override { return boldByName; }
  bool HasForceBoldFlag() const override { return forceBold; }
  int32_t GetWeight() const override { return weight; }
  bool IsBoldVariantFound() const override { return boldFound; }
  bool BoldVariantHasProgram() const override { return boldHasProgram; }
  bool IsBoldVariantBold() const override { return boldVariantBold; }
  int32_t GetRegularVariantSpaceWidth() const override { return spaceWidth; }
  bool IsSmallCapsByName() const override { return smallCapsByName; }
  bool HasSmallCapFlag() const override { return smallCapFlag; }
  bool IsAllCapsDetected() const override { return allCapsDetected; }
  bool HasAllCapFlag() const override { return allCapFlag; }
  // Every character is charWidth em wide; negative: cannot measure.
  double MeasureText(bool, const char16_t* text, bool) const override {
    // A negative width gives -1.0 even for an empty text, so it can't be mistaken for a measured
    // length.
    if (charWidth < 0) return -1.0;
    double n = 0;
    // Counts UTF-16 units up to the terminating zero, so a surrogate pair counts twice. At the
    // default 0.5 em, four letters measure 2.0 em.
    for (; *text; ++text) n += 1;
    return n * charWidth;
  }
  int32_t GetSubscriptSize() const override { return subscriptSize; }
  int32_t GetSuperscriptSize() const override { return superscriptSize; }

  std::string face = "Arial";
  std::string eastAsianFace;
  int32_t ascent = 0;   // 16.16 em fraction; 0 and 0: no metrics
  int32_t descent = 0;
  uint8_t panose[10] = {2, 11, 6, 4, 2, 2, 2, 2, 2, 4};
  int32_t familyClass = 2;
  FONTSIGNATURE signature;
  bool italic = false;
  bool fixedPitch = false;
  bool regularFound = true;
  bool regularBold = false;
  bool boldByName = false;
  bool forceBold = false;
  int32_t weight = 400;
  bool boldFound = false;
  bool boldHasProgram = false;
  // True from the start, so a test that only sets boldFound gets a variant that is really bold.
  // The found flag and this one are answered independently.
  bool boldVariantBold = true;
  // A space of a quarter em would be 250 here, while charWidth below takes whole ems.
  int32_t spaceWidth = 0;  // 1/1000 em
  bool smallCapsByName = false;
  bool smallCapFlag = false;
  bool allCapsDetected = false;
  bool allCapFlag = false;
  double charWidth = 0.5;     // em per character for MeasureText
  int32_t subscriptSize = 0;    // per mille; 0: no program
  int32_t superscriptSize = 0;
};
