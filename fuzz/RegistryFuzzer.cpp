// The registry stand-in. The first byte chooses what the rest is:
// 0: values to store, each a type (4 bytes), a length (1 byte) and that many
//    bytes, written under the application's profile and read back through
//    every typed reader (strings, DWORDs, binaries, the profile's numbers);
// 1: the database file itself, damaged as it may be, opened and used.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "platform/win/Registry.h"

namespace {

const char* const kSection = "Software\\Velmora\\Quarnel\\DocCache";

void ReadEverything(const win::RegistryKey& key) {
  for (const win::RegistryValue& value : key.Values()) {
    (void)key.Query(value.name);
    (void)key.GetString(value.name);
    (void)key.GetDword(value.name);
    (void)key.GetBinary(value.name);
    (void)win::DecodeRegistryString(value.data);
  }
  for (const std::string& name : key.SubKeyNames())
    if (auto sub = key.OpenSubKey(name)) (void)sub->Values();
}

void UseProfile() {
  const win::Profile profile("Velmora", "Quarnel");
  for (int i = 0; i < 4; ++i) {
    (void)profile.GetString("DocCache", std::to_string(i) + "_pdf", "");
    (void)profile.GetInt("DocCache", std::to_string(i) + "_doc", -1);
  }
  (void)profile.GetInt("Settings", "ApplicationLook", 0);
}

void StoreValues(const uint8_t* data, size_t size) {
  auto key = win::RegistryKey::Create(win::RegistryRoot::kCurrentUser, kSection);
  if (!key) return;
  key->DeleteTree();
  size_t at = 0;
  for (int n = 0; at + 5 <= size && n < 64; ++n) {
    const std::uint32_t type = data[at] | data[at + 1] << 8 | data[at + 2] << 16 | std::uint32_t{data[at + 3]} << 24;
    const size_t length = std::min<size_t>(data[at + 4], size - at - 5);
    at += 5;
    const std::vector<std::uint8_t> bytes(data + at, data + at + length);
    at += length;
    key->Set(std::to_string(n / 2) + (n % 2 ? "_doc" : "_pdf"), static_cast<win::RegistryType>(type), bytes);
  }
  ReadEverything(*key);
  UseProfile();
}

void UseDatabase(const uint8_t* data, size_t size) {
  const auto& scratch = fuzzsupport::Scratch();
  // A fresh folder each time: a damaged file is moved aside beside it.
  const std::string dir = scratch.PathOf("registry");
  std::error_code error;
  std::filesystem::remove_all(dir, error);
  std::filesystem::create_directories(dir, error);
  const std::string path = dir + "/registry.db";
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  win::SetRegistryPath(path);
  for (auto root : {win::RegistryRoot::kCurrentUser, win::RegistryRoot::kLocalMachine})
    if (auto key = win::RegistryKey::Open(root, "")) ReadEverything(*key);
  if (auto key = win::RegistryKey::Open(win::RegistryRoot::kCurrentUser, kSection)) ReadEverything(*key);
  UseProfile();
  if (auto key = win::RegistryKey::Create(win::RegistryRoot::kCurrentUser, kSection)) {
    key->SetString("0_pdf", "/tmp/a.pdf");
    key->SetDword("count", 1);
    key->DeleteValue("0_pdf");
    key->DeleteTree();
  }
  win::SetRegistryPath(fuzzsupport::Scratch().PathOf("values.db"));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = [] {
    win::SetRegistryLog([](const std::string&) {});
    win::SetRegistryPath(fuzzsupport::Scratch().PathOf("values.db"));
    return true;
  }();
  (void)quiet;
  if (size < 1) return 0;
  if (data[0] % 2 == 0)
    StoreValues(data + 1, size - 1);
  else
    UseDatabase(data + 1, size - 1);
  return 0;
}
