/*
 * Turns a colour-space object or family name into a ColorSpaceInfo, or null when it is malformed.
 * FromCosObj starts ColorSpaceMaker::Make at depth 0; Make finds the family, follows resource
 * names through the resolver and calls itself for the spaces beneath Indexed and Pattern. Those
 * nested results serve only as a check and a component count and are then dropped, since the
 * result keeps just the Cos object. FromName skips parsing and hands out shared instances, and
 * FromContent picks between the two routes.
 */
#include "platform/pdfl/ColorSpaceInfo.h"

#include <algorithm>
#include <array>

#include "platform/pdfl/Error.h"
#include "platform/pdfl/Stream.h"

namespace pdfl {

namespace {

// Spaces nest only a few levels in real files (Indexed over ICCBased, a
// Pattern over a Separation); a deeper chain is a loop of references.
constexpr int kMaxNesting = 8;

// Largest hival accepted at all; real files stay at or below 255.
constexpr int32_t kMaxHiVal = 65535;

// Largest component count of an ICCBased profile (the ICC format's limit).
constexpr int32_t kMaxICCComponents = 15;

struct FamilyName {
  const char* name;
  ColorFamily family;
};

// ColorFamilyName indexes this table by enum value, so the first eleven rows must keep the order
// of ColorFamily: kDeviceN is 10 and has to be row 10. Abbreviations go after them, where only the
// name search of FamilyOf reaches them.
constexpr FamilyName kFamilies[] = {
    {"DeviceGray", ColorFamily::kDeviceGray}, {"DeviceRGB", ColorFamily::kDeviceRGB},
    {"DeviceCMYK", ColorFamily::kDeviceCMYK}, {"CalGray", ColorFamily::kCalGray},
    {"CalRGB", ColorFamily::kCalRGB},         {"Lab", ColorFamily::kLab},
    {"ICCBased", ColorFamily::kICCBased},     {"Pattern", ColorFamily::kPattern},
    {"Indexed", ColorFamily::kIndexed},       {"Separation", ColorFamily::kSeparation},
    {"DeviceN", ColorFamily::kDeviceN},
    // Inline-image abbreviations.
    {"G", ColorFamily::kDeviceGray},          {"RGB", ColorFamily::kDeviceRGB},
    {"CMYK", ColorFamily::kDeviceCMYK},       {"I", ColorFamily::kIndexed},
};

std::optional<ColorFamily> FamilyOf(std::string_view name) {
  for (const FamilyName& f : kFamilies) {
    if (name == f.name) return f.family;
  }
  return std::nullopt;
}

// Reads up to size bytes of a string or stream; fewer when it is shorter.
std::vector<uint8_t> ReadLookup(const CosObj& obj, size_t size) {
  std::vector<uint8_t> out;
  if (obj.IsString()) {
    const std::string s = obj.GetString();
    // The cut at size drops surplus bytes; a shorter string is taken whole and the caller pads it.
    out.assign(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(std::min(s.size(), size)));
  } else if (auto stream = obj.OpenStream()) {
    out.resize(size);
    size_t got = 0;
    // One Read may deliver less than was asked for, so reading goes on until size bytes have
    // arrived or a read yields nothing. The buffer is then cut back to the bytes received.
    while (got < size) {
      const size_t n = stream->Read(out.data() + got, size - got);
      if (n == 0) break;
      got += n;
    }
    out.resize(got);
  }
  return out;
}

}  // namespace

const char* ColorFamilyName(ColorFamily family) {
  return kFamilies[static_cast<int>(family)].name;
}

// Has to stay in namespace pdfl, outside the unnamed one, because ColorSpaceInfo's friend
// declaration names pdfl::ColorSpaceMaker and its private constructor and fields are filled from
// here.
class ColorSpaceMaker {
 public:
  static std::shared_ptr<const ColorSpaceInfo> Make(const CosObj& obj, const ColorSpaceInfo::NameResolver& resolve,
                                                int depth);
};

std::shared_ptr<const ColorSpaceInfo> ColorSpaceMaker::Make(const CosObj& objIn,
                                                        const ColorSpaceInfo::NameResolver& resolve, int depth) {
  // Depth counts resolved names as well as nested spaces, so a cycle through either ends here with
  // null. Depths 0 to 8 are accepted.
  if (depth > kMaxNesting) return nullptr;
  CosObj obj = objIn;
  // A one-element array [/DeviceRGB] stands for the name.
  if (obj.IsArray() && obj.Size() == 1) obj = obj.At(0);

  std::string familyName;
  if (obj.IsName()) {
    familyName = obj.GetName();
  } else if (obj.IsArray() && obj.At(0).IsName()) {
    familyName = obj.At(0).GetName();
  } else {
    return nullptr;
  }
  const std::optional<ColorFamily> family = FamilyOf(familyName);
  if (!family) {
    // A resource name standing for a space.
    if (obj.IsName() && resolve) {
      const CosObj target = resolve(familyName);
      // A name that resolves to itself is refused at once; longer cycles run into the depth limit.
      // The recursive call receives the target, so cosObj_ of the result is the resolved object
      // and not the resource name.
      if (!target.IsNull() && !target.IsName(familyName)) return Make(target, resolve, depth + 1);
    }
    return nullptr;
  }

  // The constructor is private, which rules out std::make_shared.
  std::shared_ptr<ColorSpaceInfo> cs(new ColorSpaceInfo());
  cs->family_ = *family;
  // The object as given is kept, so [/DeviceRGB] stays an array here although obj is by now the
  // bare name.
  cs->cosObj_ = objIn;
  auto sub = [&](const CosObj& o) { return Make(o, resolve, depth + 1); };

  switch (*family) {
    case ColorFamily::kDeviceGray:
      cs->numComps_ = 1;
      break;
    case ColorFamily::kDeviceRGB:
      cs->numComps_ = 3;
      break;
    case ColorFamily::kDeviceCMYK:
      cs->numComps_ = 4;
      break;
    case ColorFamily::kCalGray:
    case ColorFamily::kCalRGB:
    case ColorFamily::kLab: {
      cs->numComps_ = *family == ColorFamily::kCalGray ? 1 : 3;
      // The dictionary is required; the converter decides what to make of
      // its entries.
      if (!obj.IsArray() || !obj.At(1).IsDictionary()) return nullptr;
      cs->params_ = obj.At(1);
      break;
    }
    case ColorFamily::kICCBased: {
      if (!obj.IsArray() || !obj.At(1).IsStream()) return nullptr;
      const CosObj stream = obj.At(1);
      const std::optional<int32_t> n = stream.GetIntegerOf("N");
      // N is mandatory: without it the size of a colour value is unknown, and no count is inferred
      // from the alternate space.
      if (!n || *n < 1 || *n > kMaxICCComponents) return nullptr;
      cs->numComps_ = *n;
      cs->params_ = stream;
      cs->alternate_ = stream.Get("Alternate");
      break;
    }
    case ColorFamily::kPattern: {
      // A bare Pattern has no components of its own. [/Pattern /DeviceCMYK] takes 4 from the space
      // beneath, and an underlying space that cannot be made fails the whole Pattern.
      cs->numComps_ = 0;
      if (obj.IsArray() && obj.Size() >= 2) {
        auto under = sub(obj.At(1));
        if (!under) return nullptr;
        cs->base_ = obj.At(1);
        cs->numComps_ = under->NumComps();
      }
      break;
    }
    case ColorFamily::kIndexed: {
      if (!obj.IsArray() || obj.Size() < 4) return nullptr;
      auto base = sub(obj.At(1));
      const std::optional<int32_t> hival = obj.At(2).AsInteger();
      if (!base || !hival || *hival < 0 || *hival > kMaxHiVal) return nullptr;
      cs->numComps_ = 1;
      cs->hiVal_ = *hival;
      // Stored as written, so this may still be a resource name that the caller has to resolve
      // when making the base space.
      cs->base_ = obj.At(1);
      cs->baseNumComps_ = base->NumComps();
      // The range check on hival keeps the + 1 from overflowing. [/Indexed /DeviceRGB 1 ...] gives
      // 2 entries of 3 bytes, a table of 6; a hival of 1000 gives 256 entries, while hiVal_ still
      // says 1000.
      const size_t entries = static_cast<size_t>(std::min(*hival + 1, kMaxIndexedEntries));
      const size_t size = entries * static_cast<size_t>(std::max(cs->baseNumComps_, 0));
      const CosObj lookup = obj.At(3);
      if (!lookup.IsString() && !lookup.IsStream()) return nullptr;
      cs->table_ = ReadLookup(lookup, size);
      // A short table is padded with zeros, as readers commonly do.
      cs->table_.resize(size, 0);
      break;
    }
    case ColorFamily::kSeparation:
    case ColorFamily::kDeviceN: {
      const bool separation = *family == ColorFamily::kSeparation;
      // Both families share this layout, so the tint transform is at index 3. Entries after it are
      // ignored.
      constexpr int32_t alt = 2;  // [family names alternate tintTransform]
      if (!obj.IsArray() || obj.Size() < 4) return nullptr;
      const CosObj names = obj.At(1);
      if (separation) {
        if (!names.IsName()) return nullptr;
        cs->colorants_.push_back(names.GetName());
        cs->numComps_ = 1;
      } else {
        if (!names.IsArray() || names.Size() < 1 || names.Size() > kMaxDeviceNComponents) return nullptr;
        for (int32_t i = 0; i < names.Size(); ++i) {
          if (!names.At(i).IsName()) return nullptr;
          cs->colorants_.push_back(names.At(i).GetName());
        }
        cs->numComps_ = names.Size();
      }
      // Only the type of the alternate is checked. Unlike an Indexed base it is not made here, so
      // a malformed one shows up when the caller makes it.
      if (!obj.At(alt).IsName() && !obj.At(alt).IsArray()) return nullptr;
      const CosObj tint = obj.At(alt + 1);
      if (!tint.IsDictionary() && !tint.IsStream() && !tint.IsArray()) return nullptr;
      cs->alternate_ = obj.At(alt);
      cs->tint_ = tint;
      break;
    }
  }
  return cs;
}

std::shared_ptr<const ColorSpaceInfo> ColorSpaceInfo::FromCosObj(const CosObj& obj, const NameResolver& resolve) {
  return Try([&] { return ColorSpaceMaker::Make(obj, resolve, 0); }, std::shared_ptr<const ColorSpaceInfo>());
}

std::shared_ptr<const ColorSpaceInfo> ColorSpaceInfo::FromName(std::string_view name) {
  const std::optional<ColorFamily> family = FamilyOf(name);
  if (!family) return nullptr;
  switch (*family) {
    case ColorFamily::kDeviceGray:
    case ColorFamily::kDeviceRGB:
    case ColorFamily::kDeviceCMYK:
    case ColorFamily::kPattern:
      break;
    default:
      return nullptr;
  }
  // These four carry nothing but their family, and every element painted
  // in a device colour asks for one: made once for the process and shared.
  static const std::array<std::shared_ptr<const ColorSpaceInfo>, 4> kPlain = [] {
    std::array<std::shared_ptr<const ColorSpaceInfo>, 4> plain;
    const ColorFamily families[4] = {ColorFamily::kDeviceGray, ColorFamily::kDeviceRGB, ColorFamily::kDeviceCMYK,
                                     ColorFamily::kPattern};
    // Runs parallel to families, and the switch below picks by the same positions; all three must
    // change together.
    const int32_t comps[4] = {1, 3, 4, 0};
    for (size_t i = 0; i < plain.size(); ++i) {
      std::shared_ptr<ColorSpaceInfo> cs(new ColorSpaceInfo());
      cs->family_ = families[i];
      cs->numComps_ = comps[i];
      plain[i] = std::move(cs);
    }
    return plain;
  }();
  switch (*family) {
    case ColorFamily::kDeviceGray: return kPlain[0];
    case ColorFamily::kDeviceRGB: return kPlain[1];
    case ColorFamily::kDeviceCMYK: return kPlain[2];
    default: return kPlain[3];
  }
}

}  // namespace pdfl

namespace pdfl {

// A null object means the space was set by family name alone. No resolver is passed on, so a
// resource name nested as an Indexed base or under a Pattern yields null.
std::shared_ptr<const ColorSpaceInfo> ColorSpaceInfo::FromContent(const ColorSpace& space) {
  if (!space.object().IsNull()) return FromCosObj(space.object());
  return FromName(space.family());
}

}  // namespace pdfl
