// Conversions between 8-bit Windows-1252 strings (the "ANSI" strings of
// document properties) and UTF-16.
#pragma once

#include <string>
#include <string_view>

// Each byte becomes one UTF-16 code unit; the five bytes that code page 1252
// leaves undefined map to the C1 control of the same value.
std::u16string Windows1252ToUtf16(std::string_view text);
