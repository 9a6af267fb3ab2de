// An in-memory word processor for the hyperlink marking: a document of
// characters with colours, hyperlinks, bookmarks and inline shapes, behind
// the automation interfaces. Sentences end after ". ", words after a blank.
// It records its calls and fails or runs a hook on request.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/wordproc/Word.h"

namespace apptest {

struct MemoryDoc {
  std::string text;
  std::vector<int> colors;           // per character: a COLORREF or wdColorAutomatic
  std::vector<int> underlineColors;  // per character; -1: never set
  struct Link {
    int start, end;  // [start, end) of text
    std::string address, subAddress, name;
  };
  std::vector<Link> links;
  struct Mark {
    std::string name;
    int start, end;
  };
  std::vector<Mark> bookmarks;
  std::vector<int> shapeColors;

  // Member ("Create", "Open", "Hyperlinks", "Bookmarks", "InlineShapes",
  // "Sentences", "Font.Color", "Font.SetColor", "SaveAs") -> error raised.
  std::map<std::string, std::string> failures;
  // Called with every member name before it runs.
  std::function<void(const std::string&)> onCall;
  std::vector<std::string> calls;
  std::string openedPath, savedAs;
  std::vector<int> savedColors;  // the colours when SaveAs ran
  bool closed = false, quit = false;

  // Appends text of a colour; returns its start.
  int Append(const std::string& piece, int color = wordproc::wdColorAutomatic);
  // Appends linked text; returns the link's index.
  int AppendLink(const std::string& piece, int color, std::string address, std::string subAddress,
                 std::string name);
  void AddBookmark(const std::string& name, int start, int end) { bookmarks.push_back({name, start, end}); }
  void Call(const std::string& member);
};

// The factory of CDocHyperlinksManager over doc.
std::function<std::shared_ptr<wordproc::Application>()> MemoryWordFactory(std::shared_ptr<MemoryDoc> doc);

}  // namespace apptest
