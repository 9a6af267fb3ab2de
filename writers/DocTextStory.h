// One story (Word subdocument) of the .doc writer: its UTF-16 text and its
// character, paragraph and section runs in text order. The text and the
// character and paragraph runs grow with the document: they are kept in
// buffers that move to unnamed temporary files past a threshold, so that a
// long document is not held in memory until Close.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "platform/storage/AppendBuffer.h"
#include "writers/DocGrpprl.h"
#include "writers/DocRunStore.h"

class DocWriterText {
 public:
  // Largest character count a story may reach: every CP and FC of the file
  // must fit in 32 signed bits, two bytes per character after a 1024-byte
  // header, so the stories together stay well below 2^30 characters.
  static constexpr std::int32_t kMaxCharacters = 0x10000000;
  // Bytes of text (two a character) held in memory before the text moves
  // to a temporary file.
  static constexpr std::size_t kTextThreshold = std::size_t{1} << 20;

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

  // The story's text as little-endian UTF-16 bytes, handed to sink in
  // pieces. False when the text cannot be read back (Failed).
  bool WriteText(const std::function<void(std::span<const std::uint8_t>)>& sink) const;

  // Whether text or runs were lost in their temporary files: the document
  // must not be written.
  bool Failed() const { return text_.failed() || chpx_.Failed() || papx_.Failed(); }

 private:
  storage::AppendBuffer text_{kTextThreshold};  // little-endian UTF-16
  std::int32_t count_ = 0;
  std::int32_t cpBase_ = 0;
  DocRunStore chpx_;
  DocRunStore papx_;
  std::vector<std::unique_ptr<SEPX>> sepx_;
  std::unique_ptr<PAPX> openPapx_;
  std::unique_ptr<SEPX> openSepx_;
};
