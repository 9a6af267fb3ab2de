// The hidden instance's text objects over a Writer document: ranges are text
// cursors of their own, so that they can be measured, walked (words,
// characters) and formatted; hyperlinks are runs of text portions that carry
// one link; sentences come from the office's sentence cursor, paragraph by
// paragraph.
#include "platform/wordproc/UnoInternal.h"

#include <com/sun/star/awt/FontSlant.hpp>
#include <com/sun/star/beans/PropertyState.hpp>
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/beans/XPropertyState.hpp>
#include <com/sun/star/container/XEnumeration.hpp>
#include <com/sun/star/container/XEnumerationAccess.hpp>
#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/drawing/XDrawPageSupplier.hpp>
#include <com/sun/star/lang/XServiceInfo.hpp>
#include <com/sun/star/text/TextContentAnchorType.hpp>
#include <com/sun/star/text/XSentenceCursor.hpp>
#include <com/sun/star/text/XText.hpp>
#include <com/sun/star/text/XTextCursor.hpp>
#include <com/sun/star/text/XTextDocument.hpp>
#include <com/sun/star/text/XTextRangeCompare.hpp>
#include <com/sun/star/text/XTextTable.hpp>
#include <com/sun/star/text/XWordCursor.hpp>

#include <algorithm>
#include <functional>
#include <vector>

namespace wordproc::uno {
namespace {

using css::uno::Any;
using css::uno::UNO_QUERY;
using css::uno::UNO_QUERY_THROW;
using rtl::OUString;

// Collections walked by cursors stop here: a document of more sentences (or
// a range of more words) than this is not one a cursor walk should finish.
constexpr int kMaxWalk = 1000000;

// COLORREF (0x00BBGGRR) and the office's RGB (0x00RRGGBB) are mirror images.
int SwapRedBlue(int c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }

// A cursor seen as the range it selects.
Reference<css::text::XTextRange> AsRange(const Reference<css::text::XTextCursor>& cursor) {
  // XTextCursor derives from XTextRange, so this is a plain upcast to the same object, not a copy:
  // when the cursor moves, the returned range moves too.
  return Reference<css::text::XTextRange>(cursor.get());
}

// Makes a new cursor over the same text. Pieces relies on this to store its results, since the
// walking cursor moves on after each piece.
Reference<css::text::XTextRange> CursorOver(const Reference<css::text::XTextRange>& range) {
  return AsRange(range->getText()->createTextCursorByRange(range));
}

// True when the cursor ends at or behind the end of range.
bool EndsAtOrBehind(const Reference<css::text::XTextRange>& cursor, const Reference<css::text::XTextRange>& range) {
  // Both arguments must lie in the same text: a table cell is a text of its own, and comparing a
  // position in it with one in the body raises an exception.
  Reference<css::text::XTextRangeCompare> compare(range->getText(), UNO_QUERY_THROW);
  // compareRegionEnds gives 1 when the first range ends before the second, 0 when both end
  // together and -1 when the first ends behind, hence <= 0.
  return compare->compareRegionEnds(cursor, range) <= 0;
}

// Walks range in steps of one unit (a word or a sentence, moved over by step
// with expansion): each piece runs from where the last ended to where the
// next one begins, the last cut at the range's end.
std::vector<Reference<css::text::XTextRange>> Pieces(
    const Reference<css::text::XTextRange>& range, const std::function<bool(const Reference<css::text::XTextCursor>&)>& step) {
  std::vector<Reference<css::text::XTextRange>> pieces;
  Reference<css::text::XText> text = range->getText();
  // The cursor starts empty at the range's start, so the first step selects from there even when
  // the range begins inside a word.
  Reference<css::text::XTextCursor> cursor = text->createTextCursorByRange(range->getStart());
  for (int i = 0; i < kMaxWalk; ++i) {
    bool last = !step(cursor);
    // Two things end the walk: the step cannot move any further, or it has reached or passed the
    // range's end. Both leave the rest of the range as the last piece.
    if (last || EndsAtOrBehind(AsRange(cursor), range)) {
      // Expanding keeps the piece's start and moves just its end. With the range "one two" in "one
      // two three", the steps select "one " and then "two "; the second runs past the range and is
      // cut back to "two".
      cursor->gotoRange(range->getEnd(), true);
      last = true;
    }
    // An empty range, such as an empty paragraph, yields no piece at all.
    if (!cursor->getString().isEmpty()) pieces.push_back(CursorOver(AsRange(cursor)));
    if (last) break;
    // The next piece starts exactly where this one ended, so the pieces neither overlap nor leave
    // gaps.
    cursor->collapseToEnd();
  }
  return pieces;
}

// Calls f for every paragraph of text, going into the cells of tables.
void ForEachParagraph(const Reference<css::text::XText>& text,
                      const std::function<void(const Reference<css::text::XTextRange>&)>& f) {
  // A text enumerates its paragraphs and tables side by side in document order, so a table's cells
  // are visited at the place where the table stands.
  Reference<css::container::XEnumerationAccess> access(text, UNO_QUERY_THROW);
  Reference<css::container::XEnumeration> items = access->createEnumeration();
  while (items->hasMoreElements()) {
    Reference<css::lang::XServiceInfo> info(items->nextElement(), UNO_QUERY);
    if (!info.is()) continue;
    if (info->supportsService("com.sun.star.text.TextTable")) {
      Reference<css::text::XTextTable> table(info, UNO_QUERY_THROW);
      for (const OUString& name : table->getCellNames()) {
        Reference<css::text::XText> cell(table->getCellByName(name), UNO_QUERY);
        // A cell is a full text and may hold further tables; the recursion reaches those as well.
        if (cell.is()) ForEachParagraph(cell, f);
      }
    } else if (info->supportsService("com.sun.star.text.Paragraph")) {
      f(Reference<css::text::XTextRange>(info, UNO_QUERY_THROW));
    }
  }
}

// Gives the document's main text. Headers, footers and text frames are separate texts, so walks
// that start here do not enter them. Raises when the document is not a text document.
Reference<css::text::XText> BodyText(const Reference<css::lang::XComponent>& document) {
  Reference<css::text::XTextDocument> text(document, UNO_QUERY_THROW);
  return text->getText();
}

// Reads and writes the character properties of a range directly, with no cached values: a change
// made through one font object shows in the next read through another over the same text. The
// yes/no, underline and colour getters go through Read, which answers wdUndefined for mixed
// formatting.
class UnoFont : public Font {
 public:
  explicit UnoFont(Reference<css::beans::XPropertySet> properties)
      : properties_(std::move(properties)), state_(properties_, UNO_QUERY) {}

  int Bold() override {
    // -1 is the automation value for true. 150 is the office's bold weight, so semi-bold (110)
    // reads as not bold and black (200) as bold.
    return Read<float>("CharWeight", "Font.Bold", [](float weight) { return weight >= 150.0f ? -1 : 0; });
  }
  int Italic() override {
    return Read<css::awt::FontSlant>("CharPosture", "Font.Italic",
                                     [](css::awt::FontSlant slant) { return slant == css::awt::FontSlant_NONE ? 0 : -1; });
  }
  int Underline() override {
    // Any kind of underline, double or wavy included, is reported as 1.
    return Read<sal_Int16>("CharUnderline", "Font.Underline", [](sal_Int16 kind) { return kind == 0 ? 0 : 1; });
  }
  float Size() override {
    return Guard("Font.Size", [&] {
      // The extraction operator leaves its target alone when the value is empty or of another
      // type, so the size is then 0.
      float height = 0;
      properties_->getPropertyValue("CharHeight") >>= height;
      return height;
    });
  }
  void SetSize(float points) override { Set("CharHeight", Any(points), "Font.Size"); }
  std::string Name() override {
    return Guard("Font.Name", [&] {
      OUString name;
      properties_->getPropertyValue("CharFontName") >>= name;
      return S(name);
    });
  }
  void SetName(const std::string& name) override { Set("CharFontName", Any(U(name)), "Font.Name"); }
  int Color() override {
    // -1 is the office's automatic colour. It has to be tested before the mask, which would turn
    // it into 0xFFFFFF, plain white.
    return Read<sal_Int32>("CharColor", "Font.Color",
                           [](sal_Int32 rgb) { return rgb == -1 ? wdColorAutomatic : SwapRedBlue(rgb & 0xFFFFFF); });
  }
  void SetColor(int colorref) override {
    // The reverse of Color: pure red arrives as 0x0000FF and is stored as 0xFF0000, while
    // automatic becomes -1 without being swapped.
    const sal_Int32 rgb = colorref == wdColorAutomatic ? -1 : SwapRedBlue(colorref & 0xFFFFFF);
    Set("CharColor", Any(rgb), "Font.Color");
  }
  void SetUnderlineColor(int colorref) override {
    const sal_Int32 rgb = colorref == wdColorAutomatic ? -1 : SwapRedBlue(colorref & 0xFFFFFF);
    Guard("Font.UnderlineColor", [&] {
      // The office keeps a separate flag for whether the underline has a colour of its own; with
      // the flag off, the line follows the text's colour.
      properties_->setPropertyValue("CharUnderlineHasColor", Any(colorref != wdColorAutomatic));
      properties_->setPropertyValue("CharUnderlineColor", Any(rgb));
    });
  }

 private:
  // A property's value through convert, or wdUndefined when the parts of the
  // range differ.
  template <typename T, typename Convert>
  int Read(const char* property, const char* what, Convert convert) {
    return Guard(what, [&] {
      // The state is asked first because a mixed range has no single value to read. When the
      // object offers no property states, this test is skipped and the value is read as it is.
      if (state_.is() && state_->getPropertyState(OUString::createFromAscii(property)) ==
                             css::beans::PropertyState_AMBIGUOUS_VALUE)
        return wdUndefined;
      // Value-initialised so that convert gets a defined zero when the property holds nothing:
      // Bold then gives 0.
      T value{};
      properties_->getPropertyValue(OUString::createFromAscii(property)) >>= value;
      return convert(value);
    });
  }
  void Set(const char* property, const Any& value, const char* what) {
    Guard(what, [&] { properties_->setPropertyValue(OUString::createFromAscii(property), value); });
  }

  // Must stay declared before state_, whose initialiser queries this member; the constructor's
  // parameter has already been moved from by then.
  Reference<css::beans::XPropertySet> properties_;
  Reference<css::beans::XPropertyState> state_;
};

// A fixed list of ranges, found before the list was built. Item wraps the stored range in a new
// object at each call, so two calls with one index give different objects over the same text.
class RangeList : public Ranges {
 public:
  explicit RangeList(std::vector<Reference<css::text::XTextRange>> ranges) : ranges_(std::move(ranges)) {}
  int Count() override { return static_cast<int>(ranges_.size()); }
  std::shared_ptr<Range> Item(int index) override {
    // Indexes run from 1 to Count, as in Word's collections; 0 is refused and so is any index of
    // an empty list.
    if (index < 1 || index > Count()) throw AutomationError("The requested member of the collection does not exist.");
    return MakeRange(ranges_[static_cast<size_t>(index - 1)]);
  }

 private:
  std::vector<Reference<css::text::XTextRange>> ranges_;
};

// The characters of a range, made when asked for: a link's characters are
// read one by one, a sentence's seldom.
class CharacterList : public Ranges {
 public:
  explicit CharacterList(Reference<css::text::XTextRange> range) : range_(std::move(range)) {}
  int Count() override {
    // Counts UTF-16 units of the current text, so the count follows later edits inside the range.
    return Guard("Characters.Count", [&] { return static_cast<int>(range_->getString().getLength()); });
  }
  std::shared_ptr<Range> Item(int index) override {
    if (index < 1 || index > Count()) throw AutomationError("The requested member of the collection does not exist.");
    return Guard("Characters.Item", [&] {
      Reference<css::text::XTextCursor> cursor = range_->getText()->createTextCursorByRange(range_->getStart());
      // goRight takes a 16-bit count (at most 32767), so long distances are split: index 70001
      // moves by 30000, 30000 and 10000.
      for (int remaining = index - 1; remaining > 0;) {
        const int step = std::min(remaining, 30000);
        cursor->goRight(static_cast<sal_Int16>(step), false);
        remaining -= step;
      }
      // The moves above selected nothing; this one expands over the single character wanted.
      cursor->goRight(1, true);
      return MakeRange(AsRange(cursor));
    });
  }

 private:
  Reference<css::text::XTextRange> range_;
};

class UnoRange : public Range {
 public:
  explicit UnoRange(Reference<css::text::XTextRange> range) : range_(std::move(range)) {}
  std::string Text() override { return Guard("Range.Text", [&] { return S(range_->getString()); }); }
  // Inside the class, Font names this method, so the type needs its namespace.
  std::shared_ptr<wordproc::Font> Font() override {
    return Guard("Range.Font", [&] {
      // The font works on this range's own cursor, so setting a property formats exactly the text
      // of the range.
      return std::make_shared<UnoFont>(Reference<css::beans::XPropertySet>(range_, UNO_QUERY_THROW));
    });
  }
  std::shared_ptr<Ranges> Words() override {
    return Guard("Range.Words", [&] {
      // gotoNextWord stops at the start of the following word, so a word keeps the blanks behind
      // it. The whole list is worked out at this call, unlike Characters, which looks up its items
      // on demand.
      return std::make_shared<RangeList>(Pieces(range_, [](const Reference<css::text::XTextCursor>& cursor) {
        return Reference<css::text::XWordCursor>(cursor, UNO_QUERY_THROW)->gotoNextWord(true);
      }));
    });
  }
  std::shared_ptr<Ranges> Characters() override { return std::make_shared<CharacterList>(range_); }

 private:
  Reference<css::text::XTextRange> range_;
};

struct LinkRun {
  OUString url;
  Reference<css::text::XTextRange> range;
};

// The link's target is split once, at construction, while its text is read from the document at
// each call.
class UnoHyperlink : public Hyperlink {
 public:
  UnoHyperlink(std::string url, Reference<css::text::XTextRange> range) : range_(std::move(range)) {
    const auto hash = url.find('#');
    // Without a '#', hash is npos and the whole url is the address. "page.html#top" gives
    // "page.html" and "top"; "#mark" gives an empty address and "mark", which Name then returns
    // alone.
    address_ = url.substr(0, hash);
    if (hash != std::string::npos) subAddress_ = url.substr(hash + 1);
  }
  std::string TextToDisplay() override { return Guard("Hyperlink.TextToDisplay", [&] { return S(range_->getString()); }); }
  std::string Address() override { return address_; }
  std::string SubAddress() override { return subAddress_; }
  // The place the link leads to: the bookmark for a link into the document,
  // else the address (with its fragment).
  std::string Name() override {
    if (address_.empty()) return subAddress_;
    return subAddress_.empty() ? address_ : address_ + "#" + subAddress_;
  }
  std::shared_ptr<wordproc::Range> Range() override { return MakeRange(range_); }

 private:
  std::string address_, subAddress_;
  Reference<css::text::XTextRange> range_;
};

// Holds finished link objects, so repeated calls of Item with one index return the same object.
class LinkList : public Hyperlinks {
 public:
  explicit LinkList(std::vector<std::shared_ptr<Hyperlink>> links) : links_(std::move(links)) {}
  int Count() override { return static_cast<int>(links_.size()); }
  std::shared_ptr<Hyperlink> Item(int index) override {
    if (index < 1 || index > Count()) throw AutomationError("The requested member of the collection does not exist.");
    return links_[static_cast<size_t>(index - 1)];
  }

 private:
  std::vector<std::shared_ptr<Hyperlink>> links_;
};

class UnoInlineShape : public InlineShape {
 public:
  explicit UnoInlineShape(Reference<css::beans::XPropertySet> shape) : shape_(std::move(shape)) {}
  int FillColor() override {
    return Guard("InlineShape.Fill.ForeColor", [&] {
      sal_Int32 rgb = 0;
      shape_->getPropertyValue("FillColor") >>= rgb;
      // The mask drops the top byte, leaving the three colour bytes to be swapped. An empty
      // property value leaves rgb at 0, which is black.
      return SwapRedBlue(rgb & 0xFFFFFF);
    });
  }

 private:
  Reference<css::beans::XPropertySet> shape_;
};

class ShapeList : public InlineShapes {
 public:
  explicit ShapeList(std::vector<Reference<css::beans::XPropertySet>> shapes) : shapes_(std::move(shapes)) {}
  int Count() override { return static_cast<int>(shapes_.size()); }
  std::shared_ptr<InlineShape> Item(int index) override {
    if (index < 1 || index > Count()) throw AutomationError("The requested member of the collection does not exist.");
    return std::make_shared<UnoInlineShape>(shapes_[static_cast<size_t>(index - 1)]);
  }

 private:
  std::vector<Reference<css::beans::XPropertySet>> shapes_;
};

}  // namespace

std::shared_ptr<Range> MakeRange(const Reference<css::text::XTextRange>& range) {
  // The object gets a cursor of its own, so it does not depend on the range passed in being left
  // in place. Guard covers the case that no cursor can be made over that range.
  return std::make_shared<UnoRange>(Guard("Range", [&] { return CursorOver(range); }));
}

std::shared_ptr<Hyperlinks> MakeHyperlinks(const Reference<css::lang::XComponent>& document) {
  return Guard("Document.Hyperlinks", [&] {
    std::vector<std::shared_ptr<Hyperlink>> links;
    // The run's state lives inside this call, so a link never spans two paragraphs: one that goes
    // on in the next paragraph is listed twice.
    ForEachParagraph(BodyText(document), [&](const Reference<css::text::XTextRange>& paragraph) {
      // Consecutive text portions with the same link make one hyperlink;
      // portions without text (bookmarks, marks) neither start nor end one.
      OUString url;
      Reference<css::text::XTextRange> first, last;
      // Turns the open run, if there is one, into a hyperlink and closes it. Calling it with no
      // run open does nothing.
      auto flush = [&] {
        if (first.is()) {
          Reference<css::text::XTextCursor> cursor = first->getText()->createTextCursorByRange(first->getStart());
          // The link's range stretches from its first portion to its last and so includes whatever
          // skipped portions lie between them.
          cursor->gotoRange(last->getEnd(), true);
          links.push_back(std::make_shared<UnoHyperlink>(S(url), AsRange(cursor)));
        }
        first.clear();
        last.clear();
      };
      // A paragraph enumerates its portions, which are split wherever the formatting changes; a
      // link with one bold word therefore arrives in several portions.
      Reference<css::container::XEnumerationAccess> access(paragraph, UNO_QUERY_THROW);
      Reference<css::container::XEnumeration> portions = access->createEnumeration();
      while (portions->hasMoreElements()) {
        Reference<css::text::XTextRange> portion(portions->nextElement(), UNO_QUERY);
        Reference<css::beans::XPropertySet> properties(portion, UNO_QUERY);
        if (!properties.is()) continue;
        OUString type;
        properties->getPropertyValue("TextPortionType") >>= type;
        if (type != "Text") continue;
        OUString portionUrl;
        properties->getPropertyValue("HyperLinkURL") >>= portionUrl;
        if (portionUrl.isEmpty()) {
          flush();
          continue;
        }
        if (!first.is() || portionUrl != url) {
          // Must come before url is overwritten, because flush reads it for the run being closed.
          // For portions linked a, a, b, the third closes the run of a with both its portions and
          // opens one for b.
          flush();
          url = portionUrl;
          first = portion;
        }
        last = portion;
      }
      // Closes a link that reaches the end of the paragraph, where no further portion would do so.
      flush();
    });
    return std::make_shared<LinkList>(std::move(links));
  });
}

std::shared_ptr<Ranges> MakeSentences(const Reference<css::lang::XComponent>& document) {
  return Guard("Document.Sentences", [&] {
    std::vector<Reference<css::text::XTextRange>> sentences;
    // Each paragraph is walked on its own, so a sentence is cut at its paragraph's end and empty
    // paragraphs add nothing. As with words, the blanks before the next sentence stay with the one
    // they follow.
    ForEachParagraph(BodyText(document), [&](const Reference<css::text::XTextRange>& paragraph) {
      for (auto& sentence : Pieces(paragraph, [](const Reference<css::text::XTextCursor>& cursor) {
             return Reference<css::text::XSentenceCursor>(cursor, UNO_QUERY_THROW)->gotoNextSentence(true);
           }))
        sentences.push_back(std::move(sentence));
    });
    return std::make_shared<RangeList>(std::move(sentences));
  });
}

std::shared_ptr<InlineShapes> MakeInlineShapes(const Reference<css::lang::XComponent>& document) {
  return Guard("Document.InlineShapes", [&] {
    Reference<css::drawing::XDrawPageSupplier> supplier(document, UNO_QUERY_THROW);
    // Writer hands out its one draw page through this interface, which the
    // SDK marks deprecated.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    Reference<css::container::XIndexAccess> page(supplier->getDrawPage(), UNO_QUERY_THROW);
#pragma GCC diagnostic pop
    std::vector<Reference<css::beans::XPropertySet>> shapes;
    // The list keeps the order of the draw page's indexes, which need not be the order in the
    // text.
    for (sal_Int32 i = 0; i < page->getCount(); ++i) {
      Reference<css::beans::XPropertySet> shape(page->getByIndex(i), UNO_QUERY);
      if (!shape.is()) continue;
      // The starting value is one that the test below rejects, so a shape whose anchor type cannot
      // be extracted is left out.
      css::text::TextContentAnchorType anchor = css::text::TextContentAnchorType_AT_PARAGRAPH;
      shape->getPropertyValue("AnchorType") >>= anchor;
      if (anchor == css::text::TextContentAnchorType_AS_CHARACTER) shapes.push_back(shape);
    }
    return std::make_shared<ShapeList>(std::move(shapes));
  });
}

}  // namespace wordproc::uno
