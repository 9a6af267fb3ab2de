// Little-endian byte helpers for the .doc structures.
#pragma once

#include <cstdint>
#include <vector>

namespace docformat {

// Writes exactly two bytes at p, low byte first, so the caller must own that room: 0x1234 becomes
// 34 12.
inline void Put16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}
inline void Put32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
// Each byte is widened to 32 unsigned bits before the shift; as a plain int, a top byte of 0x80 or
// more would be shifted into the sign bit.
inline std::uint32_t Get32(const std::uint8_t* p) {
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= std::uint32_t{p[i]} << (8 * i);
  return v;
}
inline void Append16(std::vector<std::uint8_t>& b, std::uint16_t v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}
inline void Append32(std::vector<std::uint8_t>& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
// A sprm with a 16-bit operand.
inline void AppendSprm16(std::vector<std::uint8_t>& b, std::uint16_t sprm, std::uint16_t operand) {
  // The opcode must precede its operand; together they add four bytes.
  Append16(b, sprm);
  Append16(b, operand);
}
// A sprm with an 8-bit operand.
inline void AppendSprm8(std::vector<std::uint8_t>& b, std::uint16_t sprm, std::uint8_t operand) {
  // Adds three bytes, so whatever follows may start at an odd offset.
  Append16(b, sprm);
  b.push_back(operand);
}

}  // namespace docformat
