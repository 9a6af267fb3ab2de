// The text side of the .doc writer: the eight stories with their character,
// paragraph and section runs, the font table, the current character format,
// the page sections and bookmarks, and the hyperlink fields. DocWriter
// forwards its text operations here and, in Close, asks for the bytes of the
// text, the formatting pages and the tables of the table stream.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "writers/DocBookmarks.h"
#include "writers/DocFields.h"
#include "writers/DocFontTable.h"
#include "writers/DocFormatPages.h"
#include "writers/DocSections.h"
#include "writers/DocTextStory.h"
#include "writers/MSWordWriter.h"

class DocTextStories {
 public:
  static constexpr int kStoryCount = 8;
  static constexpr int kMainStory = 0;
  static constexpr int kTextBoxStory = 5;
  // Holds only the paragraph mark that ends a document with text boxes.
  static constexpr int kClosingStory = 7;

  // Largest page size Word accepts, in twips (22 inches); larger sizes are
  // written as this so that the 16-bit section operands stay valid.
  static constexpr int kMaxPageTwips = 31680;

  DocTextStories();

  // Empties everything and starts again with the three fixed fonts, story 0
  // current and no page.
  void Reset();

  // --- Writer operations -------------------------------------------------
  // Registers the format's font (which may rewrite its face name) and makes
  // a copy of the format current. Null forgets the format.
  void SetCharFormat(MSWordCharFormat* format);
  // The box lies at least partly on the current page.
  bool IsBoxOnPage(int left, int top, int right, int bottom) const;
  // Adds the paragraph's sprms to the open PAPX of the current story (the
  // caller has checked direction and box): flowing inside a flow area,
  // framed at its box outside one.
  void BeginParagraph(const MSWordParaFormat& format, bool inFlowArea, bool inTable);
  // Appends text in the current format, inside a hyperlink field when the
  // format has a link. Returns the number of characters written.
  int WriteText(const char16_t* text);
  // Ends the paragraph with a mark, unless a continued paragraph flows on.
  void EndParagraph(bool continued, bool inFlowArea, bool textBoxOpen, bool tableOpen);
  void BeginPage(int width, int height, int marginLeft, int marginTop, int marginRight, int marginBottom);
  void EndPage(bool last);

  // --- Services for the tables, text boxes and drawings ------------------
  int CurrentStoryIndex() const { return current_; }
  void SetCurrentStory(int story);
  DocWriterText& Story(int story) { return *stories_[static_cast<std::size_t>(story)]; }
  const DocWriterText& Story(int story) const { return *stories_[static_cast<std::size_t>(story)]; }
  DocWriterText& Current() { return Story(current_); }

  bool HasCharFormat() const { return format_.has_value(); }
  const MSWordCharFormat* CharFormat() const { return format_ ? &*format_ : nullptr; }
  void ForgetCharFormat() { format_.reset(); }
  std::uint16_t FontIndex() const { return fontIndex_; }
  // A CHPX with the current format's sprms (none when no format is set).
  std::unique_ptr<CHPX> CurrentFormatRun() const;
  // Appends a control character to the current story with a run over it.
  void AppendMark(char16_t mark, std::unique_ptr<CHPX> run, bool closed);
  // Field character 0x13, 0x14 or 0x15, recorded in the field table of
  // story 0 or 5.
  void WriteFieldChar(char16_t ch, std::uint8_t value);
  // Closes the open hyperlink field, if any.
  void CloseHyperlink();
  // Ends the current story's text: default paragraph properties, a mark and
  // the default character properties over it.
  void StoryParagraphMark();

  int PageCount() const { return pageCount_; }
  int PageWidth() const { return pageWidth_; }
  int PageHeight() const { return pageHeight_; }
  const DocBookmarks& Bookmarks() const { return bookmarks_; }
  const DocFieldTable& MainFields() const { return mainFields_; }
  const DocFieldTable& TextBoxFields() const { return textBoxFields_; }
  const DocFontTable& Fonts() const { return fonts_; }

  // --- Closing -----------------------------------------------------------
  // Finishes the stories: closes a page left open, ends the text-box story
  // (calling textBoxStoryEnd after its closing mark, with story 5 current),
  // adds the closing paragraph of story 7 when needed, gives a document
  // without text one paragraph mark, and places every story at its CP.
  void FinishText(const std::function<void()>& textBoxStoryEnd = {});
  std::int32_t StoryCharacters(int story) const { return Story(story).CharacterCount(); }
  // Whether text or runs were lost in their temporary files (a full disk):
  // the document must not be written.
  bool Failed() const;
  std::int32_t TotalCharacters() const;
  // The text of all stories, two bytes per character, to be written at the
  // text FC: handed to sink in pieces, or as one vector.
  void WriteText(const std::function<void(std::span<const std::uint8_t>)>& sink) const;
  std::vector<std::uint8_t> TextBytes() const;
  // The character pages, then the paragraph pages, for text at textFc and
  // pages written from firstPageOffset (handed to sink as they are made,
  // when there is one); oversize paragraph properties go to `data`.
  DocFormatPages BuildFormatPages(std::int32_t textFc, std::uint32_t firstPageOffset,
                                  std::vector<std::uint8_t>& data, DocFormatPages::PageSink sink = {}) const;
  // The section properties, to be written at `offset`; fills the section
  // table.
  std::vector<std::uint8_t> BuildSections(std::uint32_t offset);
  std::vector<std::uint8_t> SectionTableBytes() const { return sections_.Bytes(TotalCharacters()); }
  std::vector<std::uint8_t> MainFieldBytes() const { return mainFields_.Bytes(TotalCharacters()); }
  std::vector<std::uint8_t> TextBoxFieldBytes() const { return textBoxFields_.Bytes(TotalCharacters()); }
  std::vector<std::uint8_t> SttbfBkmkBytes() const { return bookmarks_.SttbfBkmk(); }
  std::vector<std::uint8_t> PlcfBkfBytes() const { return bookmarks_.PlcfBkf(TotalCharacters()); }
  std::vector<std::uint8_t> PlcfBklBytes() const { return bookmarks_.PlcfBkl(TotalCharacters()); }
  std::vector<std::uint8_t> PieceTableBytes(std::int32_t textFc) const {
    return DocFormatPages::PieceTableBytes(textFc, TotalCharacters());
  }
  std::vector<std::uint8_t> FontTableBytes() const { return fonts_.Bytes(); }

 private:
  void HandleHyperlink();
  void BeginHyperlink(const std::u16string& target);

  std::array<std::unique_ptr<DocWriterText>, kStoryCount> stories_;
  int current_ = kMainStory;
  DocFontTable fonts_;
  std::optional<MSWordCharFormat> format_;
  std::optional<std::string> formatLink_;  // owned copy of the format's hyperlink
  std::uint16_t fontIndex_ = 0;
  int eastAsianFontIndex_ = -1;

  int pageCount_ = 0;
  int pageWidth_ = 0;
  int pageHeight_ = 0;
  bool pageOpen_ = false;
  DocSectionTable sections_;
  DocBookmarks bookmarks_;
  DocFieldTable mainFields_;
  DocFieldTable textBoxFields_;

  // The open hyperlink field.
  std::optional<std::u16string> linkTarget_;
  bool fieldBegun_ = false;
  bool separatorWritten_ = false;
};

// The field instruction of a hyperlink: " HYPERLINK \l "name" " for a
// "bkm://name" target, " HYPERLINK "url" " otherwise. Quotes, backslashes and
// control characters of the target are escaped so that it stays one
// argument.
std::u16string HyperlinkInstruction(const std::u16string& target);
