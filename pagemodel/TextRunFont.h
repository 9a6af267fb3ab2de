// TextRunFont: what a text run asks of its font.
//
// The PDF reader's font class implements it; the page model sees only this
// interface (and tests use a fake). Every query is cheap and answers from
// what the font worked out when it was loaded; none fails or throws.
//
// Terms: the "regular Windows variant" is the installed Windows font matched
// for the PDF font's regular face; the "bold Windows variant" the one
// matched for its bold face. "Style says bold" means the matched font's own
// style (its weight or style name) is bold.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

struct FONTSIGNATURE;

class TextRunFont {
 public:
  virtual ~TextRunFont() = default;

  // Ascent and descent of the regular Windows variant as 16.16 fractions of
  // the em (winAscent * 65536 / unitsPerEm and -winDescent * 65536 /
  // unitsPerEm, so the descent is negative). False, and nothing written,
  // when there is no such variant or its metrics are unusable.
  virtual bool GetAscentDescent(int32_t* ascent, int32_t* descent) const = 0;

  // The Windows face name given to the writer, NUL-terminated 8-bit
  // (Windows-1252), at most 127 characters; never null.
  virtual const char* GetFaceName() const = 0;

  // The ten PANOSE bytes (family type, serif style, weight, proportion,
  // contrast, stroke variation, arm style, letterform, midline, x-height).
  virtual void GetPanose(uint8_t panose[10]) const = 0;

  // Family class: 1 serif, 2 sans serif, 3 fixed pitch, 4 script, 6 symbol,
  // 0 not classified.
  virtual int32_t GetFamilyClass() const = 0;

  // Unicode-range and code-page words of the regular Windows variant; all
  // zero when there is none.
  virtual void GetFontSignature(FONTSIGNATURE* signature) const = 0;

  // Italic: by the regular variant's style, the program's italic angle, the
  // name or the descriptor's italic flag.
  virtual bool IsItalic() const = 0;
  // Fixed pitch: by name, the descriptor's flag or the program.
  virtual bool IsFixedPitch() const = 0;

  // Inputs of the bold rule.
  virtual bool IsRegularVariantFound() const = 0;
  virtual bool IsRegularVariantBold() const = 0;  // its style says bold
  virtual bool IsBoldByName() const = 0;          // the PDF name says bold
  virtual bool HasForceBoldFlag() const = 0;      // descriptor flag 0x40000
  virtual int32_t GetWeight() const = 0;          // 100..1000, 0 unknown
  virtual bool IsBoldVariantFound() const = 0;
  virtual bool BoldVariantHasProgram() const = 0;  // its font file could be read
  virtual bool IsBoldVariantBold() const = 0;      // its own style says bold

  // Space width of the regular Windows variant's program, in 1/1000 em;
  // 0 or negative when unknown.
  virtual int32_t GetRegularVariantSpaceWidth() const = 0;

  // Capitals: small caps by name or by the descriptor's flag (0x20000);
  // all caps by the metric detection or the descriptor's flag (0x10000).
  virtual bool IsSmallCapsByName() const = 0;
  virtual bool HasSmallCapFlag() const = 0;
  virtual bool IsAllCapsDetected() const = 0;
  virtual bool HasAllCapFlag() const = 0;

  // Width of a zero-terminated text in em, with the italic and bold
  // requests; negative when the font cannot measure it. Fonts that cannot
  // measure at all keep this default.
  virtual double MeasureText(bool /*italic*/, const char16_t* /*text*/, bool /*bold*/) const { return -1.0; }
  // The Chinese, Japanese or Korean Windows family that the font stands
  // for ("SimSun"), written as the East Asian font of its runs; empty for a
  // Western font. NUL-terminated, never null.
  virtual const char* GetEastAsianFaceName() const { return ""; }
  // Subscript and superscript size of the regular Windows variant's
  // program, per mille of the font size; 0 when there is no program.
  virtual int32_t GetSubscriptSize() const { return 0; }
  virtual int32_t GetSuperscriptSize() const { return 0; }

  // The text of a content character code through the font's code map, for
  // runs decoded again after the page was read: nullopt when the code has
  // no value; unreliable is set when the text is only a stand-in. Fonts
  // without a code map keep this default.
  virtual std::optional<std::u16string> CodeToUnicode(int32_t /*code*/, bool& unreliable) const {
    unreliable = true;
    return std::nullopt;
  }
  // Cleans decoded text as the text reader does (spaces for whitespace,
  // ligatures spelt out, private-use figures and small capitals mapped
  // back); smallCaps is set when small capitals were seen.
  virtual std::u16string NormalizeUnicode(std::u16string text, bool& smallCaps) const {
    smallCaps = false;
    return text;
  }
};
