/*
 * Encodes sprms into a byte buffer, low byte first. The wider AddSprm methods build on the
 * narrower ones: each passes on the low part of its operand, then appends the rest, so
 * AddSprm32(0x6646, 0x01020304) gives 46 66 04 03 02 01.
 */
#include "writers/DocGrpprl.h"

DocGrpprl::DocGrpprl(Kind k) : kind(k) {
  if (kind == Kind::kChpx) bytes.push_back(0);
  if (kind == Kind::kSepx) startCp = endCp = 0;
}

void DocGrpprl::AddSprm8(std::uint16_t sprm, std::uint8_t operand) {
  bytes.push_back(static_cast<std::uint8_t>(sprm));
  bytes.push_back(static_cast<std::uint8_t>(sprm >> 8));
  bytes.push_back(operand);
}

void DocGrpprl::AddSprm16(std::uint16_t sprm, std::uint16_t operand) {
  AddSprm8(sprm, static_cast<std::uint8_t>(operand));
  bytes.push_back(static_cast<std::uint8_t>(operand >> 8));
}

void DocGrpprl::AddSprm32(std::uint16_t sprm, std::uint32_t operand) {
  AddSprm16(sprm, static_cast<std::uint16_t>(operand));
  bytes.push_back(static_cast<std::uint8_t>(operand >> 16));
  bytes.push_back(static_cast<std::uint8_t>(operand >> 24));
}

void DocGrpprl::AddBytes(const std::vector<std::uint8_t>& more) {
  bytes.insert(bytes.end(), more.begin(), more.end());
}

void DocGrpprl::AddSprmOperand(std::uint16_t sprm, const std::vector<std::uint8_t>& operand) {
  bytes.push_back(static_cast<std::uint8_t>(sprm));
  bytes.push_back(static_cast<std::uint8_t>(sprm >> 8));
  AddBytes(operand);
}

std::vector<std::uint8_t> DocGrpprl::Sprms() const {
  // Only a CHPX drops its first byte, the placeholder from the constructor. SprmSize must leave
  // out the same byte, or a size written from it would not match these sprms.
  const std::size_t skip = kind == Kind::kChpx ? 1 : 0;
  return std::vector<std::uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(skip), bytes.end());
}

std::size_t DocGrpprl::SprmSize() const { return bytes.size() - (kind == Kind::kChpx ? 1 : 0); }
