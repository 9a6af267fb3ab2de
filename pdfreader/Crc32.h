// The CRC-32 that guards the glyph database file and signs paths.
#pragma once

#include <cstddef>
#include <cstdint>

// The reflected CRC-32 (polynomial 0xEDB88320, table driven) of length
// bytes, started from 0xFFFFFFFF and not complemented at the end: "abc"
// gives 0xCADBBE3D. Null bytes with a zero length give 0xFFFFFFFF.
uint32_t Crc32Update(size_t length, const uint8_t* bytes);
