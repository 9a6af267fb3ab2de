/*
 * Serves a word processor's automation interfaces from one shared MemoryDoc, so hyperlink marking
 * can run without an office program. The factory hands out an application, which leads through
 * Documents and Open to a document, and from there to its links, bookmarks, shapes and sentences.
 * Apart from shapes, which carry only a colour, these objects hold the shared document, so a
 * colour set through one range is seen through another. Many members first go through
 * MemoryDoc::Call, where a test can watch them or make them fail. Collections count from 1, the
 * vectors behind them from 0.
 */
#include "tests/app/MemoryWordSupport.h"

#include <fstream>

namespace apptest {

using wordproc::AutomationError;

// Keeps text, colors and underlineColors the same length, which the fonts rely on when they index
// the colours by text position. Text added directly to the string would break that.
int MemoryDoc::Append(const std::string& piece, int color) {
  const int start = static_cast<int>(text.size());
  text += piece;
  colors.insert(colors.end(), piece.size(), color);
  underlineColors.insert(underlineColors.end(), piece.size(), -1);
  return start;
}

// The link covers exactly the appended piece: "guide" added to a text of 4 characters gives [4,
// 9). The returned index counts from 0, so the same link is Item(index + 1) in the Hyperlinks
// collection.
int MemoryDoc::AppendLink(const std::string& piece, int color, std::string address, std::string subAddress,
                          std::string name) {
  const int start = Append(piece, color);
  links.push_back({start, static_cast<int>(text.size()), std::move(address), std::move(subAddress), std::move(name)});
  return static_cast<int>(links.size()) - 1;
}

// The order matters: the call is recorded before anything can throw, so failed calls appear in
// calls too. The hook runs before failures is searched, so it can still add or remove a failure
// for this very call.
void MemoryDoc::Call(const std::string& member) {
  calls.push_back(member);
  if (onCall) onCall(member);
  auto it = failures.find(member);
  if (it != failures.end()) throw AutomationError(it->second);
}

namespace {

using Doc = std::shared_ptr<MemoryDoc>;

// A view of the characters in [start, end). Only the colours are backed by the document; the other
// properties return fixed values and ignore what is set.
class MemFont : public wordproc::Font {
 public:
  MemFont(Doc d, int start, int end) : d_(std::move(d)), start_(start), end_(end) {}
  int Bold() override { return 0; }
  int Italic() override { return 0; }
  int Underline() override { return 0; }
  float Size() override { return 12; }
  void SetSize(float) override {}
  std::string Name() override { return "Liberation Serif"; }
  void SetName(const std::string&) override {}
  int Color() override {
    d_->Call("Font.Color");
    // An empty range has no colour of its own, and at the end of the text colors[start_] would lie
    // past the vector.
    if (start_ >= end_) return wordproc::wdUndefined;
    // One differing character makes the whole range undefined, so a caller has to go down to
    // smaller ranges to learn the single colours.
    for (int i = start_; i < end_; ++i)
      if (d_->colors[i] != d_->colors[start_]) return wordproc::wdUndefined;
    return d_->colors[start_];
  }
  void SetColor(int colorref) override {
    d_->Call("Font.SetColor");
    for (int i = start_; i < end_; ++i) d_->colors[i] = colorref;
  }
  void SetUnderlineColor(int colorref) override {
    d_->Call("Font.SetUnderlineColor");
    for (int i = start_; i < end_; ++i) d_->underlineColors[i] = colorref;
  }

 private:
  Doc d_;
  int start_, end_;
};

class MemRanges;

class MemRange : public wordproc::Range {
 public:
  MemRange(Doc d, int start, int end) : d_(std::move(d)), start_(start), end_(end) {}
  std::string Text() override { return d_->text.substr(start_, end_ - start_); }
  std::shared_ptr<wordproc::Font> Font() override { return std::make_shared<MemFont>(d_, start_, end_); }
  std::shared_ptr<wordproc::Ranges> Words() override;
  std::shared_ptr<wordproc::Ranges> Characters() override;

 private:
  Doc d_;
  int start_, end_;
};

// The spans are worked out when the collection is made and stay as they are; the text and colours
// behind them are read from the document on use. member_ gives the recorded name, such as
// "Words.Item".
class MemRanges : public wordproc::Ranges {
 public:
  MemRanges(Doc d, std::string member, std::vector<std::pair<int, int>> spans)
      : d_(std::move(d)), member_(std::move(member)), spans_(std::move(spans)) {}
  int Count() override { return static_cast<int>(spans_.size()); }
  std::shared_ptr<wordproc::Range> Item(int index) override {
    d_->Call(member_ + ".Item");
    // Index 0 and Count() + 1 are both refused, but only after the call has been recorded.
    if (index < 1 || index > Count()) throw AutomationError("no such item");
    const auto& [start, end] = spans_[static_cast<size_t>(index - 1)];
    return std::make_shared<MemRange>(d_, start, end);
  }

 private:
  Doc d_;
  std::string member_;
  std::vector<std::pair<int, int>> spans_;
};

// Pieces of [start, end) that end after each occurrence of separator.
std::vector<std::pair<int, int>> Split(const std::string& text, int start, int end, const std::string& separator) {
  std::vector<std::pair<int, int>> spans;
  int from = start;
  // Each piece keeps its separator, and the pieces cover the range without gaps. "One. Two" split
  // at ". " finds it at 3 and gives [0, 5), then [5, 8) because no separator is left. An empty
  // range gives no pieces. The separator must not be empty, or from would stop advancing.
  while (from < end) {
    size_t at = text.find(separator, static_cast<size_t>(from));
    // The search looks through the whole text, so a hit may lie beyond the range or straddle its
    // end; min cuts the piece off at end.
    int to = at == std::string::npos ? end : std::min(end, static_cast<int>(at + separator.size()));
    spans.emplace_back(from, to);
    from = to;
  }
  return spans;
}

std::shared_ptr<wordproc::Ranges> MemRange::Words() {
  return std::make_shared<MemRanges>(d_, "Words", Split(d_->text, start_, end_, " "));
}

std::shared_ptr<wordproc::Ranges> MemRange::Characters() {
  std::vector<std::pair<int, int>> spans;
  for (int i = start_; i < end_; ++i) spans.emplace_back(i, i + 1);
  return std::make_shared<MemRanges>(d_, "Characters", spans);
}

// Keeps the index instead of a copy, so changes to the document's link show here at once. The link
// must stay in the vector while this object is in use.
class MemLink : public wordproc::Hyperlink {
 public:
  MemLink(Doc d, int index) : d_(std::move(d)), index_(index) {}
  // A link with an empty span, such as one on a picture, shows no text.
  std::string TextToDisplay() override { return Link().end > Link().start ? Text() : ""; }
  std::string Address() override { return Link().address; }
  std::string SubAddress() override { return Link().subAddress; }
  std::string Name() override { return Link().name; }
  std::shared_ptr<wordproc::Range> Range() override {
    return std::make_shared<MemRange>(d_, Link().start, Link().end);
  }

 private:
  const MemoryDoc::Link& Link() const { return d_->links[static_cast<size_t>(index_)]; }
  std::string Text() const { return d_->text.substr(Link().start, Link().end - Link().start); }
  Doc d_;
  int index_;
};

class MemLinks : public wordproc::Hyperlinks {
 public:
  explicit MemLinks(Doc d) : d_(std::move(d)) {}
  int Count() override { return static_cast<int>(d_->links.size()); }
  std::shared_ptr<wordproc::Hyperlink> Item(int index) override {
    d_->Call("Hyperlinks.Item");
    if (index < 1 || index > Count()) throw AutomationError("no such link");
    return std::make_shared<MemLink>(d_, index - 1);
  }

 private:
  Doc d_;
};

class MemMark : public wordproc::Bookmark {
 public:
  MemMark(Doc d, int index) : d_(std::move(d)), index_(index) {}
  std::string Name() override { return d_->bookmarks[static_cast<size_t>(index_)].name; }
  std::shared_ptr<wordproc::Range> Range() override {
    const auto& m = d_->bookmarks[static_cast<size_t>(index_)];
    return std::make_shared<MemRange>(d_, m.start, m.end);
  }

 private:
  Doc d_;
  int index_;
};

// The flag belongs to this object: each call of Bookmarks() on the document makes a new collection
// that starts with hidden bookmarks off. Setting it is recorded with its value, but Count and Item
// cover the same bookmarks either way.
class MemMarks : public wordproc::Bookmarks {
 public:
  explicit MemMarks(Doc d) : d_(std::move(d)) {}
  bool ShowHidden() override { return show_; }
  void SetShowHidden(bool show) override {
    d_->Call(show ? "Bookmarks.ShowHidden true" : "Bookmarks.ShowHidden false");
    show_ = show;
  }
  int Count() override { return static_cast<int>(d_->bookmarks.size()); }
  std::shared_ptr<wordproc::Bookmark> Item(int index) override { return std::make_shared<MemMark>(d_, index - 1); }

 private:
  Doc d_;
  bool show_ = false;
};

class MemShape : public wordproc::InlineShape {
 public:
  explicit MemShape(int color) : color_(color) {}
  int FillColor() override { return color_; }

 private:
  int color_;
};

class MemShapes : public wordproc::InlineShapes {
 public:
  explicit MemShapes(Doc d) : d_(std::move(d)) {}
  int Count() override { return static_cast<int>(d_->shapeColors.size()); }
  // The colour is copied into the shape here, so a later change to shapeColors does not reach a
  // shape already handed out.
  std::shared_ptr<wordproc::InlineShape> Item(int index) override {
    d_->Call("InlineShapes.Item");
    return std::make_shared<MemShape>(d_->shapeColors[static_cast<size_t>(index - 1)]);
  }

 private:
  Doc d_;
};

class MemDocument : public wordproc::Document {
 public:
  explicit MemDocument(Doc d) : d_(std::move(d)) {}
  std::shared_ptr<wordproc::Application> Application() override { return nullptr; }
  std::string FullName() override { return d_->openedPath; }
  bool Saved() override { return true; }
  void SetSaved(bool) override {}
  // Members without a counterpart in memory throw the same error type as a failing automation
  // call.
  std::shared_ptr<wordproc::Window> ActiveWindow() override { throw AutomationError("no window"); }
  void SaveAs(const std::string& path, int fileFormat, const std::string&) override {
    d_->Call("SaveAs");
    // Checked after Call, so a failure set for "SaveAs" is raised first; in both cases no file is
    // written and savedAs keeps its value.
    if (fileFormat != wordproc::wdFormatDocument) throw AutomationError("not a .doc");
    // The file receives the plain text only. The colours at this moment go to savedColors, so a
    // test can tell what was saved from what was recoloured or restored afterwards.
    std::ofstream(path) << d_->text;
    d_->savedAs = path;
    d_->savedColors = d_->colors;
  }
  void PrintOut() override {}
  void Close(bool) override {
    d_->Call("Close");
    d_->closed = true;
  }
  std::shared_ptr<wordproc::Hyperlinks> Hyperlinks() override {
    d_->Call("Hyperlinks");
    return std::make_shared<MemLinks>(d_);
  }
  std::shared_ptr<wordproc::Bookmarks> Bookmarks() override {
    d_->Call("Bookmarks");
    return std::make_shared<MemMarks>(d_);
  }
  std::shared_ptr<wordproc::Ranges> Sentences() override {
    d_->Call("Sentences");
    return std::make_shared<MemRanges>(d_, "Sentences", Split(d_->text, 0, static_cast<int>(d_->text.size()), ". "));
  }
  std::shared_ptr<wordproc::InlineShapes> InlineShapes() override {
    d_->Call("InlineShapes");
    return std::make_shared<MemShapes>(d_);
  }

 private:
  Doc d_;
};

class MemDocuments : public wordproc::Documents {
 public:
  explicit MemDocuments(Doc d) : d_(std::move(d)) {}
  int Count() override { return 1; }
  std::shared_ptr<wordproc::Document> Open(const std::string& path, const wordproc::OpenOptions& options) override {
    // The first entry tells the mode, the second is the same for both, so a failure set for "Open"
    // hits read-only opening as well. Opening for writing therefore records "Open" twice.
    d_->Call(options.readOnly ? "Open read-only" : "Open");
    d_->Call("Open");
    d_->openedPath = path;
    return std::make_shared<MemDocument>(d_);
  }

 private:
  Doc d_;
};

class MemApp : public wordproc::Application {
 public:
  explicit MemApp(Doc d) : d_(std::move(d)) {}
  std::shared_ptr<wordproc::Selection> Selection() override { throw AutomationError("no selection"); }
  std::shared_ptr<wordproc::Documents> Documents() override { return std::make_shared<MemDocuments>(d_); }
  std::shared_ptr<wordproc::AddIns> AddIns() override { throw AutomationError("no add-ins"); }
  std::string Version() override { return "memory"; }
  bool Visible() override { return false; }
  void SetVisible(bool) override { d_->Call("Visible"); }
  std::string ActivePrinter() override { return {}; }
  void SetActivePrinter(const std::string&) override {}
  void PrintOut() override {}
  void Run(const std::string&) override {}
  void Quit(bool) override {
    d_->Call("Quit");
    d_->quit = true;
  }

 private:
  Doc d_;
};

}  // namespace

std::function<std::shared_ptr<wordproc::Application>()> MemoryWordFactory(std::shared_ptr<MemoryDoc> doc) {
  // The lambda shares ownership of doc, and each call makes a new application over the same
  // document. A failure set for "Create" is thrown from here, before any application exists.
  return [doc] {
    doc->Call("Create");
    return std::make_shared<MemApp>(doc);
  };
}

}  // namespace apptest
