// Reads a PDF page by page the way the converter does and writes the line
// chains the layout analysis leaves in the page domain, one line a row:
//   page <TAB> left <TAB> top <TAB> right <TAB> bottom <TAB> text
// with the box in points from the page's top left corner and the text in
// UTF-8; before each page's lines a row "#page <TAB> page <TAB> 1" when the
// page ended as one flow block, 0 otherwise, or a row "#unreadable <TAB> page"
// for a page that could not be read. With QUARNEL_DUMP_RUNS set,
// each line is preceded by rows "#" describing its runs. Only the e2e
// tests that link pdfreader use it.
#pragma once

#include <filesystem>
#include <string>

namespace e2e {

// False when the file cannot be opened or the dump cannot be written.
bool DumpLayoutLines(const std::filesystem::path& pdf, const std::filesystem::path& out, std::string* error);

}  // namespace e2e
