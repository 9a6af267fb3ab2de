// Conversion between UTF-8 (our strings and file paths) and UTF-16 (the
// text of documents and the wide strings of the Windows-style interfaces),
// as the system's multi-byte conversions do it: malformed sequences and
// lone surrogates become U+FFFD.
#pragma once

#include <string>
#include <string_view>

namespace win {

std::string Utf16ToUtf8(std::u16string_view text);
std::u16string Utf8ToUtf16(std::string_view text);

}  // namespace win
