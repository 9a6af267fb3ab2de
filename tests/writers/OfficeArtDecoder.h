// A small, independent reader of OfficeArt records for the tests: the
// record tree (8-byte headers, containers of recVer 0xF), property tables
// with their complex data, and the MSOPATHINFO / IMsoArray layouts, after
// the published OfficeArt format.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace artdecode {

using Bytes = std::vector<std::uint8_t>;

inline std::uint32_t Get16(const Bytes& b, std::size_t at) {
  if (at + 2 > b.size()) throw std::out_of_range("read past end");
  return b[at] | (b[at + 1] << 8);
}
inline std::uint32_t Get32(const Bytes& b, std::size_t at) { return Get16(b, at) | (Get16(b, at + 2) << 16); }

struct Record {
  std::uint16_t ver = 0, instance = 0, type = 0;
  std::uint32_t length = 0;
  std::size_t offset = 0;  // of the header, in the parsed buffer
  Bytes data;
  std::vector<Record> children;

  // First child (depth first) of this type, or null.
  const Record* Find(std::uint16_t t) const {
    for (const Record& c : children) {
      if (c.type == t) return &c;
      if (const Record* r = c.Find(t)) return r;
    }
    return nullptr;
  }
  std::vector<const Record*> All(std::uint16_t t) const {
    std::vector<const Record*> out;
    for (const Record& c : children) {
      if (c.type == t) out.push_back(&c);
      for (const Record* r : c.All(t)) out.push_back(r);
    }
    return out;
  }
};

// Parses records from [at, end); containers recursively.
inline std::vector<Record> ParseRecords(const Bytes& b, std::size_t at, std::size_t end) {
  std::vector<Record> out;
  while (at < end) {
    if (at + 8 > end) throw std::runtime_error("truncated header at " + std::to_string(at));
    Record r;
    const std::uint32_t verInst = Get16(b, at);
    r.ver = verInst & 0xF;
    r.instance = static_cast<std::uint16_t>(verInst >> 4);
    r.type = static_cast<std::uint16_t>(Get16(b, at + 2));
    r.length = Get32(b, at + 4);
    r.offset = at;
    if (at + 8 + r.length > end) throw std::runtime_error("record past its parent at " + std::to_string(at));
    r.data.assign(b.begin() + static_cast<std::ptrdiff_t>(at + 8),
                  b.begin() + static_cast<std::ptrdiff_t>(at + 8 + r.length));
    if (r.ver == 0xF) r.children = ParseRecords(b, at + 8, at + 8 + r.length);
    out.push_back(std::move(r));
    at += 8 + r.length;
  }
  return out;
}

struct Property {
  bool bid = false, complex = false;
  std::uint32_t value = 0;
  Bytes complexData;
};
struct PropertyTable {
  std::vector<std::uint16_t> order;  // ids in file order
  std::map<std::uint16_t, Property> props;
  bool Has(std::uint16_t id) const { return props.count(id) != 0; }
  std::uint32_t Value(std::uint16_t id) const { return props.at(id).value; }
};

// Array properties begin with a 6-byte header (nElems, nElemsAlloc,
// cbElem, 0xFFF0 meaning 4); some writers count only the elements in the
// property value, so the size is taken from the header.
inline bool IsArrayProperty(std::uint16_t id) { return id == 0x0145 || id == 0x0146 || id == 0x0151 || id == 0x0152; }

inline PropertyTable ParseProperties(const Record& fopt) {
  PropertyTable t;
  const Bytes& b = fopt.data;
  std::size_t complexAt = 6u * fopt.instance;
  if (complexAt > b.size()) throw std::runtime_error("FOPT entries past the record");
  for (std::size_t i = 0; i < fopt.instance; ++i) {
    const std::uint32_t raw = Get16(b, 6 * i);
    const std::uint16_t id = raw & 0x3FFF;
    Property p;
    p.bid = (raw & 0x4000) != 0;
    p.complex = (raw & 0x8000) != 0;
    p.value = Get32(b, 6 * i + 2);
    t.order.push_back(id);
    t.props[id] = p;
  }
  for (std::uint16_t id : t.order) {
    Property& p = t.props[id];
    if (!p.complex) continue;
    std::size_t size = p.value;
    if (IsArrayProperty(id)) {
      std::size_t elem = Get16(b, complexAt + 4);
      if (elem == 0xFFF0) elem = 4;
      size = 6 + elem * Get16(b, complexAt);
    }
    if (complexAt + size > b.size()) throw std::runtime_error("complex data past the record");
    p.complexData.assign(b.begin() + static_cast<std::ptrdiff_t>(complexAt),
                         b.begin() + static_cast<std::ptrdiff_t>(complexAt + size));
    complexAt += size;
  }
  if (complexAt != b.size()) throw std::runtime_error("FOPT length does not match its content");
  return t;
}

// One shape container, decoded.
struct Shape {
  std::uint16_t shapeType = 0;
  std::uint32_t spid = 0, flags = 0;
  PropertyTable primary, tertiary;
  std::optional<Bytes> clientAnchor;
  std::optional<Bytes> clientData;
  std::optional<Bytes> clientTextbox;
};

inline Shape DecodeShape(const Record& sp) {
  if (sp.type != 0xF004) throw std::runtime_error("not a shape container");
  Shape s;
  for (const Record& c : sp.children) {
    switch (c.type) {
      case 0xF00A:
        s.shapeType = c.instance;
        s.spid = Get32(c.data, 0);
        s.flags = Get32(c.data, 4);
        break;
      case 0xF00B: s.primary = ParseProperties(c); break;
      case 0xF122: s.tertiary = ParseProperties(c); break;
      case 0xF010: s.clientAnchor = c.data; break;
      case 0xF011: s.clientData = c.data; break;
      case 0xF00D: s.clientTextbox = c.data; break;
      default: break;
    }
  }
  return s;
}

// The vertices of a pVertices array (two 16-bit coordinates each).
inline std::vector<std::pair<int, int>> Vertices(const Bytes& array) {
  std::vector<std::pair<int, int>> out;
  const std::size_t n = Get16(array, 0);
  for (std::size_t i = 0; i < n; ++i) out.emplace_back(Get16(array, 6 + 4 * i), Get16(array, 8 + 4 * i));
  return out;
}
// The 16-bit words of an array with 2-byte elements.
inline std::vector<std::uint32_t> Words(const Bytes& array) {
  std::vector<std::uint32_t> out;
  const std::size_t n = Get16(array, 0);
  for (std::size_t i = 0; i < n; ++i) out.push_back(Get16(array, 6 + 2 * i));
  return out;
}

}  // namespace artdecode
