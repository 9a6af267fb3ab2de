// The few pieces of COM that in-process shell extensions speak: result codes,
// GUIDs, IUnknown with its reference count, the class factory, a smart
// pointer, and the entry points a server library exports. Our own
// definitions: the numbers keep their Windows values where they are stored
// or compared (HRESULTs, GUIDs in the registry), the rest is plain C++.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace shell {

using HRESULT = std::int32_t;

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
inline constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
inline constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
inline constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
inline constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
inline constexpr HRESULT CLASS_E_NOAGGREGATION = static_cast<HRESULT>(0x80040110u);
inline constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = static_cast<HRESULT>(0x80040111u);
inline constexpr HRESULT SELFREG_E_CLASS = static_cast<HRESULT>(0x80040201u);

constexpr bool Succeeded(HRESULT hr) { return hr >= 0; }
constexpr bool Failed(HRESULT hr) { return hr < 0; }
// A success code carrying a number (MAKE_HRESULT(SEVERITY_SUCCESS, 0, n)).
constexpr HRESULT SuccessCode(std::uint16_t code) { return static_cast<HRESULT>(code); }
constexpr std::uint16_t ResultCode(HRESULT hr) { return static_cast<std::uint16_t>(hr & 0xFFFF); }

struct GUID {
  std::uint32_t data1 = 0;
  std::uint16_t data2 = 0;
  std::uint16_t data3 = 0;
  std::uint8_t data4[8] = {};

  auto operator<=>(const GUID&) const = default;

  // "{CCDCAE76-83EE-48B1-9774-5DC6043C59D0}", upper-case hex, as the
  // registry holds it.
  std::string ToString() const;
  // Reads that form (braces required, hex in either case); nullopt otherwise.
  static std::optional<GUID> Parse(std::string_view text);
};

// A GUID from its registry form, checked at compile time.
consteval GUID MakeGuid(const char (&text)[39]) {
  auto hex = [](char c) -> unsigned {
    if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return static_cast<unsigned>(c - 'A' + 10);
    throw "not a hexadecimal digit";
  };
  auto field = [&](int from, int digits) {
    std::uint64_t v = 0;
    for (int i = 0; i < digits; ++i) v = v * 16 + hex(text[from + i]);
    return v;
  };
  if (text[0] != '{' || text[9] != '-' || text[14] != '-' || text[19] != '-' || text[24] != '-' || text[37] != '}')
    throw "not a GUID";
  GUID g;
  g.data1 = static_cast<std::uint32_t>(field(1, 8));
  g.data2 = static_cast<std::uint16_t>(field(10, 4));
  g.data3 = static_cast<std::uint16_t>(field(15, 4));
  g.data4[0] = static_cast<std::uint8_t>(field(20, 2));
  g.data4[1] = static_cast<std::uint8_t>(field(22, 2));
  for (int i = 0; i < 6; ++i) g.data4[2 + i] = static_cast<std::uint8_t>(field(25 + 2 * i, 2));
  return g;
}

// The interfaces. Each names its identifier as a static member iid, so that
// QueryInterface and ComPtr can be written once.
class IUnknown {
 public:
  static constexpr GUID iid = MakeGuid("{00000000-0000-0000-C000-000000000046}");
  // On success *out holds an added reference; on failure it is null.
  virtual HRESULT QueryInterface(const GUID& iid, void** out) = 0;
  virtual std::uint32_t AddRef() = 0;
  // Deletes the object when the last reference goes.
  virtual std::uint32_t Release() = 0;

 protected:
  ~IUnknown() = default;
};

class IClassFactory : public IUnknown {
 public:
  static constexpr GUID iid = MakeGuid("{00000001-0000-0000-C000-000000000046}");
  // outer must be null (no aggregation).
  virtual HRESULT CreateInstance(IUnknown* outer, const GUID& iid, void** out) = 0;
  // Keeps the server loaded while locked.
  virtual HRESULT LockServer(bool lock) = 0;

 protected:
  ~IClassFactory() = default;
};

// Holds one reference.
template <class T>
class ComPtr {
 public:
  ComPtr() = default;
  ComPtr(const ComPtr& other) : p_(other.p_) {
    if (p_) p_->AddRef();
  }
  ComPtr(ComPtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  ComPtr& operator=(ComPtr other) noexcept {
    std::swap(p_, other.p_);
    return *this;
  }
  ~ComPtr() { Reset(); }

  // Takes over a reference the caller already holds.
  static ComPtr Attach(T* p) {
    ComPtr c;
    c.p_ = p;
    return c;
  }

  void Reset() {
    if (p_) std::exchange(p_, nullptr)->Release();
  }
  // For an out parameter: releases what is held and gives the slot.
  void** Put() {
    Reset();
    return reinterpret_cast<void**>(&p_);
  }

  // Asks the object for another interface; empty when it has none.
  template <class U>
  ComPtr<U> As() const {
    ComPtr<U> other;
    if (p_) p_->QueryInterface(U::iid, other.Put());
    return other;
  }

  T* get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  T* p_ = nullptr;
};

// The entry points of an in-process server library, exported as C names.
extern "C" {
using DllGetClassObjectFn = HRESULT (*)(const GUID* clsid, const GUID* iid, void** out);
using DllCanUnloadNowFn = HRESULT (*)();
using DllRegisterServerFn = HRESULT (*)();
using DllUnregisterServerFn = HRESULT (*)();
}

}  // namespace shell
