// One story (Word subdocument) of the .doc writer: its UTF-16 text, kept in
// fixed 256-unit blocks so that appending never moves earlier text, and its
// character, paragraph and section runs in text order (the character and
// paragraph runs in run stores, which keep a long document's runs on disk).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "writers/DocGrpprl.h"
#include "writers/DocRunStore.h"

// 256 UTF-16 code units: one 512-byte block of story text.
struct DocWriterTextPage {
  static constexpr std::size_t kUnits = 256;
  std::array<char16_t, kUnits> units{};
};

class DocWriterText {
 public:
  // Largest character count a story may reach: every CP and FC of the file
  // must fit in 32 signed bits, two bytes per character after a 1024-byte
  // header, so the stories together stay well below 2^30 characters.
  static constexpr std::int32_t kMaxCharacters = 0x10000000;

  DocWriterText();

  // Appends the units as they are (control characters included). False, and
  // nothing appended, when the story would exceed kMaxCharacters.
  bool Append(std::u16string_view text);
  // Appends text written by the caller: every unit below 32 becomes a space.
  bool AppendUserText(std::u16string_view text);

  std::int32_t CharacterCount() const { return count_; }
  char16_t At(std::int32_t cp) const;
  // Overwrites one character; nothing outside the text.
  void Replace(std::int32_t cp, char16_t c);
  std::u16string Text() const;

  // Adds a character run. It is merged into the last run when that one is
  // not closed, ends where this one starts and has the same bytes.
  void AddCharRun(std::unique_ptr<CHPX> run);
  const DocRunStore& CharRuns() const { return chpx_; }

  // The open paragraph properties, null when there is none.
  PAPX* OpenParagraph() { return openPapx_.get(); }
  const PAPX* OpenParagraph() const { return openPapx_.get(); }
  // Starts a new open PAPX at the character count, dropping an open one.
  PAPX& BeginParagraphProperties();
  // Closes the open PAPX (adding the default sprms when it holds fewer than
  // two bytes) at the character count and starts a new one.
  void CloseParagraphProperties();
  const DocRunStore& ParagraphRuns() const { return papx_; }

  SEPX* OpenSection() { return openSepx_.get(); }
  // Starts a new open SEPX at the character count, dropping an open one.
  SEPX& BeginSectionProperties();
  // Ends the open SEPX at the character count and keeps it; nothing when
  // none is open.
  void CloseSectionProperties();
  const std::vector<std::unique_ptr<SEPX>>& SectionRuns() const { return sepx_; }

  // CP of the story's first character in the document: 0 until the text is
  // finished. Moving it shifts every run by the change.
  std::int32_t CpBase() const { return cpBase_; }
  void SetCpBase(std::int32_t base);

  // The story's text as little-endian UTF-16 bytes.
  void WriteText(std::vector<std::uint8_t>& out) const;

  // Whether a run store lost a write: the document must not be written.
  bool Failed() const { return chpx_.Failed() || papx_.Failed(); }

 private:
  std::vector<std::unique_ptr<DocWriterTextPage>> pages_;
  std::int32_t count_ = 0;
  std::int32_t cpBase_ = 0;
  DocRunStore chpx_;
  DocRunStore papx_;
  std::vector<std::unique_ptr<SEPX>> sepx_;
  std::unique_ptr<PAPX> openPapx_;
  std::unique_ptr<SEPX> openSepx_;
};
