// A grpprl buffer of the .doc writer: a run of Word property modifiers
// (sprms) over a range of character positions. One type serves the three
// kinds of run: character properties (CHPX), paragraph properties (PAPX) and
// section properties (SEPX).
#pragma once

#include <cstdint>
#include <vector>

struct DocGrpprl {
  enum class Kind { kChpx, kPapx, kSepx };

  // A CHPX begins with one placeholder byte that becomes its size byte on a
  // formatting page; PAPX and SEPX hold only sprms. Start and end CP are -1
  // while open (a SEPX starts with 0, 0).
  explicit DocGrpprl(Kind kind);

  // Appends the 16-bit sprm code and an operand of 1, 2 or 4 bytes,
  // little-endian.
  void AddSprm8(std::uint16_t sprm, std::uint8_t operand);
  void AddSprm16(std::uint16_t sprm, std::uint16_t operand);
  void AddSprm32(std::uint16_t sprm, std::uint32_t operand);
  // Appends already encoded sprms.
  void AddBytes(const std::vector<std::uint8_t>& bytes);
  // Appends the 16-bit sprm code and an operand already encoded (a 3-byte
  // operand, or a variable one with its size in front).
  void AddSprmOperand(std::uint16_t sprm, const std::vector<std::uint8_t>& operand);

  // The sprm bytes, without a CHPX's placeholder byte.
  std::vector<std::uint8_t> Sprms() const;
  // Byte count of the sprms.
  std::size_t SprmSize() const;

  Kind kind;
  std::vector<std::uint8_t> bytes;
  std::int32_t startCp = -1;
  std::int32_t endCp = -1;
  // CHPX: the run ends at a paragraph, cell or section mark, so no later run
  // is merged into it. PAPX: the in-table sprm is already there.
  bool closed = false;
  // PAPX: the table-row sprm is already there.
  bool tableRow = false;
};

using CHPX = DocGrpprl;
using PAPX = DocGrpprl;
using SEPX = DocGrpprl;
