// A word-processor document with web links and links to a bookmark, in
// Word's own colours (blue links, a red target, green text), as RTF for a
// word processor to open or write as .doc.
#pragma once

namespace apptest {

inline constexpr const char* kLinkedDocRtf =
    "{\\rtf1\\ansi{\\fonttbl{\\f0 Liberation Serif;}}"
    "{\\colortbl;\\red0\\green0\\blue255;\\red204\\green0\\blue0;\\red0\\green128\\blue0;}\\f0\\fs24 "
    "See {\\field{\\*\\fldinst HYPERLINK \"http://example.com/guide#install\"}{\\fldrslt {\\cf1\\ul the guide}}} "
    "and {\\field{\\*\\fldinst HYPERLINK \\\\l \"results\"}{\\fldrslt {\\cf1\\ul our results}}}. "
    "{\\cf3 Green words} here.\\par "
    "Again {\\field{\\*\\fldinst HYPERLINK \\\\l \"results\"}{\\fldrslt {\\cf1\\ul the results}}}.\\par "
    "\\page {\\*\\bkmkstart results}{\\cf2 Results}{\\*\\bkmkend results} of the study.\\par}";

}  // namespace apptest
