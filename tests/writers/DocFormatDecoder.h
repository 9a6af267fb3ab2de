// A small, independent reader of the .doc formatting structures the tests
// check: sprm lists, character and paragraph formatting pages (FKPs), bin
// tables and PLCs, following the published layout.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <vector>

namespace docdecode {

inline std::uint32_t Get16(const std::vector<std::uint8_t>& b, std::size_t at) {
  if (at + 2 > b.size()) throw std::out_of_range("read past end");
  return b[at] | (b[at + 1] << 8);
}
inline std::uint32_t Get32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return Get16(b, at) | (Get16(b, at + 2) << 16);
}

struct Sprm {
  std::uint16_t code;
  std::uint32_t operand;  // little-endian value of the operand's first (up to) four bytes
  // The operand's bytes; for the variable-length kind without its size field.
  std::vector<std::uint8_t> bytes;
  std::uint32_t Value() const { return operand; }
};

// Operand size from the spra bits.
inline std::size_t OperandBytes(std::uint16_t code) {
  switch (code >> 13) {
    case 0: case 1: return 1;
    case 2: case 4: case 5: return 2;
    case 3: return 4;
    case 7: return 3;
    default: return 0;
  }
}

inline std::vector<Sprm> ParseSprms(const std::vector<std::uint8_t>& b) {
  std::vector<Sprm> out;
  std::size_t at = 0;
  while (at < b.size()) {
    const auto code = static_cast<std::uint16_t>(Get16(b, at));
    at += 2;
    std::size_t n = OperandBytes(code);
    if (n == 0) {
      // Variable length: sprmTDefTable (0xD608) has a 16-bit size that
      // counts one byte more than the operand, the others a one-byte size.
      if (code == 0xD608) {
        const std::size_t cb = Get16(b, at);
        if (cb == 0) throw std::runtime_error("sprmTDefTable size 0");
        at += 2;
        n = cb - 1;
      } else {
        if (at >= b.size()) throw std::out_of_range("sprm size past end");
        n = b[at];
        at += 1;
      }
    }
    if (at + n > b.size()) throw std::out_of_range("sprm operand past end");
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < n && i < 4; ++i) v |= std::uint32_t{b[at + i]} << (8 * i);
    out.push_back({code, v, std::vector<std::uint8_t>(b.begin() + static_cast<std::ptrdiff_t>(at),
                                                      b.begin() + static_cast<std::ptrdiff_t>(at + n))});
    at += n;
  }
  return out;
}

inline std::map<std::uint16_t, std::uint32_t> SprmMap(const std::vector<std::uint8_t>& b) {
  std::map<std::uint16_t, std::uint32_t> m;
  for (const Sprm& s : ParseSprms(b)) m[s.code] = s.operand;
  return m;
}

struct Run {
  std::uint32_t fcFirst;
  std::uint32_t fcLim;
  std::vector<std::uint8_t> sprms;
  std::uint32_t istd = 0;  // paragraph runs only
};

// A character FKP: crun at 511, crun + 1 FCs, one word offset per run.
inline std::vector<Run> DecodeChpxFkp(const std::vector<std::uint8_t>& page) {
  if (page.size() != 512) throw std::runtime_error("page size");
  const std::size_t crun = page[511];
  if (4 * (crun + 1) + crun > 511) throw std::runtime_error("crun too large");
  std::vector<Run> runs;
  for (std::size_t i = 0; i < crun; ++i) {
    Run r{Get32(page, 4 * i), Get32(page, 4 * (i + 1)), {}};
    const std::size_t off = std::size_t{page[4 * (crun + 1) + i]} * 2;
    if (off != 0) {
      const std::size_t cb = page[off];
      if (off + 1 + cb > 511) throw std::runtime_error("grpprl past crun");
      r.sprms.assign(page.begin() + off + 1, page.begin() + off + 1 + cb);
    }
    runs.push_back(std::move(r));
  }
  return runs;
}

// A paragraph FKP: 13-byte BX entries; a PapxInFkp holding only
// sprmPHugePapx is resolved through `data`.
inline std::vector<Run> DecodePapxFkp(const std::vector<std::uint8_t>& page, const std::vector<std::uint8_t>& data) {
  if (page.size() != 512) throw std::runtime_error("page size");
  const std::size_t crun = page[511];
  if (4 * (crun + 1) + 13 * crun > 511) throw std::runtime_error("crun too large");
  std::vector<Run> runs;
  for (std::size_t i = 0; i < crun; ++i) {
    Run r{Get32(page, 4 * i), Get32(page, 4 * (i + 1)), {}};
    const std::size_t off = std::size_t{page[4 * (crun + 1) + 13 * i]} * 2;
    std::size_t cb = page[off];
    std::size_t at = off + 1;
    std::size_t size;
    if (cb == 0) {
      size = 2 * std::size_t{page[at]};
      ++at;
    } else {
      size = 2 * cb - 1;
    }
    if (at + size > 511 || size < 2) throw std::runtime_error("PapxInFkp past crun");
    r.istd = Get16(page, at);
    r.sprms.assign(page.begin() + at + 2, page.begin() + at + size);
    auto parsed = ParseSprms(r.sprms);
    if (parsed.size() == 1 && parsed[0].code == 0x6646) {
      const std::size_t dataAt = parsed[0].operand;
      const std::size_t n = Get16(data, dataAt);
      if (dataAt + 2 + n > data.size()) throw std::out_of_range("huge papx past Data");
      r.sprms.assign(data.begin() + dataAt + 2, data.begin() + dataAt + 2 + n);
    }
    runs.push_back(std::move(r));
  }
  return runs;
}

struct BinEntry {
  std::uint32_t fcFirst, fcLim, pn;
};

// A PLC with 4-byte data: n + 1 positions then n values.
inline std::vector<BinEntry> DecodeBinTable(const std::vector<std::uint8_t>& b) {
  if (b.empty()) return {};
  if ((b.size() - 4) % 8 != 0) throw std::runtime_error("bin table size");
  const std::size_t n = (b.size() - 4) / 8;
  std::vector<BinEntry> out;
  for (std::size_t i = 0; i < n; ++i) out.push_back({Get32(b, 4 * i), Get32(b, 4 * (i + 1)), Get32(b, 4 * (n + 1) + 4 * i)});
  return out;
}

// The CPs and data items of a PLC whose items are `itemSize` bytes.
struct Plc {
  std::vector<std::uint32_t> cps;
  std::vector<std::vector<std::uint8_t>> items;
};
inline Plc DecodePlc(const std::vector<std::uint8_t>& b, std::size_t itemSize) {
  Plc p;
  if (b.empty()) return p;
  if ((b.size() - 4) % (4 + itemSize) != 0) throw std::runtime_error("PLC size");
  const std::size_t n = (b.size() - 4) / (4 + itemSize);
  for (std::size_t i = 0; i <= n; ++i) p.cps.push_back(Get32(b, 4 * i));
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t at = 4 * (n + 1) + itemSize * i;
    p.items.emplace_back(b.begin() + at, b.begin() + at + itemSize);
  }
  return p;
}

}  // namespace docdecode
