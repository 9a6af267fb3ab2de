// The context-menu handler as a file manager uses it: registered into the
// registry by its own entry point, found there, loaded with dlopen and
// driven through its menu. The handler is a copy in a test folder of its
// own, with a stand-in quarnel beside it that writes down its arguments.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/image/Image.h"
#include "platform/shell/FileManager.h"
#include "platform/win/Registry.h"

namespace fs = std::filesystem;
using namespace shell;

namespace {

constexpr const char* kClsid = "{CCDCAE76-83EE-48B1-9774-5DC6043C59D0}";

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteScript(const fs::path& path, const std::string& body) {
  std::ofstream(path) << "#!/bin/sh\n" << body;
  fs::permissions(path, fs::perms::owner_all);
}

class ContextMenuTest : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::path(testing::TempDir()) / ("shelvane_" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "app");
    fs::create_directories(dir_ / "files");
    fs::create_directories(dir_ / "path");
    // The handler's registry and its library, in a folder of its own.
    setenv(win::kRegistryPathSetting, (dir_ / "registry.db").c_str(), 1);
    handler_ = dir_ / "app" / "libshelvane.so";
    fs::copy_file(SHELVANE_LIBRARY, handler_);
    // The program it should start: writes one argument a line, then moves
    // the file into place so that a reader never sees half of it.
    args_ = dir_ / "args.txt";
    WriteScript(dir_ / "app" / "quarnel",
                "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + args_.string() + ".tmp'\n"
                "mv '" + args_.string() + ".tmp' '" + args_.string() + "'\n");
    // A quarnel on the search path that must never be the one started.
    WriteScript(dir_ / "path" / "quarnel", "touch '" + (dir_ / "wrong-program").string() + "'\n");
    oldPath_ = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", ((dir_ / "path").string() + ":" + oldPath_).c_str(), 1);
    Register();
  }
  void TearDown() override {
    setenv("PATH", oldPath_.c_str(), 1);
    unsetenv(win::kRegistryPathSetting);
    fs::remove_all(dir_);
  }

  // regsvr32: load the library and let it write its entries.
  void Register() {
    std::string error;
    auto library = ServerLibrary::Load(handler_.string(), &error);
    ASSERT_TRUE(library) << error;
    ASSERT_EQ(library->RegisterServer(), S_OK);
  }

  fs::path File(const std::string& name) {
    fs::path path = dir_ / "files" / name;
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "%PDF-1.4\n";
    return path;
  }

  // The arguments the started program wrote, one a line; empty when it did
  // not run within the time.
  std::string WaitForArguments() {
    for (int i = 0; i < 500 && !fs::exists(args_); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return ReadFile(args_);
  }

  fs::path dir_, handler_, args_;
  std::string oldPath_;
};

struct SelectionCase {
  const char* name;
  std::vector<std::string> files;  // below the test's files folder; "/" ends a folder
  unsigned flags;
  bool offersItem;
};

TEST_F(ContextMenuTest, ItemOnlyForExactlyOnePdfFile) {
  const SelectionCase cases[] = {
      {"one pdf", {"report.pdf"}, CMF_NORMAL, true},
      {"two pdf files", {"a.pdf", "b.pdf"}, CMF_NORMAL, false},
      {"a pdf and another file", {"a.pdf", "b.txt"}, CMF_NORMAL, false},
      {"upper-case extension", {"report.PDF"}, CMF_NORMAL, false},
      {"another extension", {"report.pdf.txt"}, CMF_NORMAL, false},
      {"no extension", {"report"}, CMF_NORMAL, false},
      {"a dot in a folder name only", {"old.pdf dir/report"}, CMF_NORMAL, false},
      {"a folder", {"reports/"}, CMF_NORMAL, false},
      {"blanks and non-ASCII letters", {"Jahresberichte 2024/Übersicht März é.pdf"}, CMF_NORMAL, true},
      {"double-click asks only for the default", {"report.pdf"}, CMF_DEFAULTONLY, false},
  };
  for (const SelectionCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> selection;
    for (const std::string& name : c.files) {
      if (name.back() == '/') {
        fs::create_directories(dir_ / "files" / name);
        selection.push_back((dir_ / "files" / name.substr(0, name.size() - 1)).string());
      } else {
        selection.push_back(File(name).string());
      }
    }
    auto menu = ContextMenu::Build(selection, c.flags);
    if (!c.offersItem) {
      EXPECT_TRUE(menu->items().empty());
      continue;
    }
    ASSERT_EQ(menu->items().size(), 1u);
    EXPECT_EQ(menu->items()[0].text, "Edit with Quarnel");
  }
}

// Choosing the item starts the program beside the handler with the path as
// its only argument, blanks, quotes and shell characters included.
TEST_F(ContextMenuTest, ChoosingTheItemStartsQuarnelOnTheFile) {
  const char* names[] = {"plain.pdf", "Jahresberichte 2024/Übersicht März é.pdf", "it's \"quoted\" $(touch x) `y`.pdf"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    fs::remove(args_);
    const fs::path pdf = File(name);
    auto menu = ContextMenu::Build({pdf.string()});
    const ContextMenu::Item* item = menu->Find("Edit with Quarnel");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(menu->Invoke(item->id), S_OK);
    EXPECT_EQ(WaitForArguments(), pdf.string() + "\n");
  }
  EXPECT_FALSE(fs::exists(dir_ / "wrong-program"));
  EXPECT_FALSE(fs::exists(dir_ / "files" / "x"));
}

TEST_F(ContextMenuTest, MissingProgramIsSilent) {
  fs::remove(dir_ / "app" / "quarnel");
  auto menu = ContextMenu::Build({File("report.pdf").string()});
  const ContextMenu::Item* item = menu->Find("Edit with Quarnel");
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(menu->Invoke(item->id), S_OK);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  // Not looked for along the search path either.
  EXPECT_FALSE(fs::exists(dir_ / "wrong-program"));
  EXPECT_FALSE(fs::exists(args_));
}

TEST_F(ContextMenuTest, ItemHasItsPictureAndHelpText) {
  auto menu = ContextMenu::Build({File("report.pdf").string()});
  ASSERT_EQ(menu->items().size(), 1u);
  const ContextMenu::Item& item = menu->items()[0];
  ASSERT_NE(item.unchecked, nullptr);
  EXPECT_EQ(item.unchecked, item.checked);
  const imaging::Image& picture = *item.unchecked;
  EXPECT_EQ(picture.GetWidth(), kMenuCheckSize);
  EXPECT_EQ(picture.GetHeight(), kMenuCheckSize);
  // The corner takes the menu's background; the picture's own colours stay.
  EXPECT_EQ(picture.GetPixelColor(0, 0).ToColorRef(), kMenuBackgroundColor);
  int red = 0;
  for (int y = 0; y < picture.GetHeight(); ++y)
    for (int x = 0; x < picture.GetWidth(); ++x) {
      const imaging::Rgb c = picture.GetPixelColor(x, y);
      if (c.red > 150 && c.green < 80 && c.blue < 80) ++red;
    }
  EXPECT_GT(red, 8);

  EXPECT_EQ(menu->HelpText(item.id, false), "Edit PDF file in Microsoft Word");
  EXPECT_EQ(menu->HelpText(item.id, true), "Edit PDF file in Microsoft Word");
  // Cut to the buffer, always terminated.
  EXPECT_EQ(menu->HelpText(item.id, false, 5), "Edit");
  EXPECT_EQ(menu->HelpText(item.id, true, 1), "");
}

// The handler's commands driven directly, as a caller other than the menu
// may: a verb name is refused, offsets past its own do nothing.
TEST_F(ContextMenuTest, InvokeRefusesVerbsAndIgnoresForeignOffsets) {
  auto library = ServerLibrary::Load(handler_.string());
  ASSERT_TRUE(library);
  const GUID clsid = *GUID::Parse(kClsid);
  ComPtr<IClassFactory> factory;
  ASSERT_EQ(library->GetClassObject(clsid, IClassFactory::iid, factory.Put()), S_OK);
  ComPtr<IShellExtInit> init;
  ASSERT_EQ(factory->CreateInstance(nullptr, IShellExtInit::iid, init.Put()), S_OK);
  ComPtr<IContextMenu> menu = init.As<IContextMenu>();
  ASSERT_TRUE(menu);

  InvokeCommandInfo info;
  info.verb = std::string("open");
  EXPECT_EQ(menu->InvokeCommand(info), E_INVALIDARG);
  info.verb = 3u;
  EXPECT_EQ(menu->InvokeCommand(info), S_OK);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(fs::exists(args_));

  // Not initialised with a data object: no selection, no success.
  EXPECT_EQ(init->Initialize(nullptr, nullptr, nullptr), E_FAIL);
  GUID other = clsid;
  other.data1 ^= 1;
  ComPtr<IClassFactory> none;
  EXPECT_EQ(library->GetClassObject(other, IClassFactory::iid, none.Put()), CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_FALSE(none);
}

TEST_F(ContextMenuTest, LibraryMayUnloadOnlyWithoutObjectsAndLocks) {
  auto library = ServerLibrary::Load(handler_.string());
  ASSERT_TRUE(library);
  EXPECT_EQ(library->CanUnloadNow(), S_OK);
  {
    auto menu = ContextMenu::Build({File("report.pdf").string()});
    ASSERT_EQ(menu->items().size(), 1u);
    EXPECT_EQ(library->CanUnloadNow(), S_FALSE);
  }
  EXPECT_EQ(library->CanUnloadNow(), S_OK);
  ComPtr<IClassFactory> factory;
  ASSERT_EQ(library->GetClassObject(*GUID::Parse(kClsid), IClassFactory::iid, factory.Put()), S_OK);
  factory->LockServer(true);
  EXPECT_EQ(library->CanUnloadNow(), S_FALSE);
  factory->LockServer(false);
  EXPECT_EQ(library->CanUnloadNow(), S_OK);
}

TEST_F(ContextMenuTest, RegistrationWritesTheServerEntries) {
  const std::string clsidKey = std::string("CLSID\\") + kClsid;
  const std::string libid = "{D0EBC5C7-97F4-4BE1-9FDA-271FBADEEE34}";
  struct Entry {
    std::string key, value, expected;
  } entries[] = {
      {"Shelvane.Contexa.1", "", "Contexa Class"},
      {"Shelvane.Contexa.1\\CLSID", "", kClsid},
      {"Shelvane.Contexa", "", "Contexa Class"},
      {"Shelvane.Contexa\\CLSID", "", kClsid},
      {"Shelvane.Contexa\\CurVer", "", "Shelvane.Contexa.1"},
      {clsidKey, "", "Contexa Class"},
      {clsidKey + "\\ProgID", "", "Shelvane.Contexa.1"},
      {clsidKey + "\\VersionIndependentProgID", "", "Shelvane.Contexa"},
      {clsidKey + "\\InprocServer32", "", handler_.string()},
      {clsidKey + "\\InprocServer32", "ThreadingModel", "Apartment"},
      {clsidKey + "\\TypeLib", "", libid},
      {"*\\ShellEx\\ContextMenuHandlers\\Quarnel", "", kClsid},
      {"TypeLib\\" + libid + "\\1.0", "", "Shelvane 1.0 Type Library"},
      {"TypeLib\\" + libid + "\\1.0\\0\\win32", "", handler_.string()},
  };
  for (const Entry& e : entries) {
    SCOPED_TRACE(e.key + " " + e.value);
    auto key = win::RegistryKey::Open(win::RegistryRoot::kClassesRoot, e.key);
    ASSERT_TRUE(key);
    EXPECT_EQ(key->GetString(e.value).value_or("<missing>"), e.expected);
  }
}

// Unregistering takes back what registering wrote and nothing of others';
// registering again replaces a stale registration whole.
TEST_F(ContextMenuTest, UnregistrationKeepsWhatOthersRegistered) {
  const auto hkcr = win::RegistryRoot::kClassesRoot;
  const std::string clsidKey = std::string("CLSID\\") + kClsid;
  ASSERT_TRUE(win::RegistryKey::Create(hkcr, "*\\ShellEx\\ContextMenuHandlers\\Other"));
  ASSERT_TRUE(win::RegistryKey::Create(hkcr, "CLSID\\{00000000-0000-0000-0000-000000000001}"));
  ASSERT_TRUE(win::RegistryKey::Create(hkcr, clsidKey + "\\Stale"));
  Register();
  EXPECT_FALSE(win::RegistryKey::Open(hkcr, clsidKey + "\\Stale"));

  auto library = ServerLibrary::Load(handler_.string());
  ASSERT_TRUE(library);
  ASSERT_EQ(library->UnregisterServer(), S_OK);
  for (const char* gone : {"Shelvane.Contexa.1", "Shelvane.Contexa", "*\\ShellEx\\ContextMenuHandlers\\Quarnel",
                           "TypeLib\\{D0EBC5C7-97F4-4BE1-9FDA-271FBADEEE34}"})
    EXPECT_FALSE(win::RegistryKey::Open(hkcr, gone)) << gone;
  EXPECT_FALSE(win::RegistryKey::Open(hkcr, clsidKey));
  for (const char* kept : {"CLSID", "CLSID\\{00000000-0000-0000-0000-000000000001}", "*\\ShellEx\\ContextMenuHandlers",
                           "*\\ShellEx\\ContextMenuHandlers\\Other", "TypeLib"})
    EXPECT_TRUE(win::RegistryKey::Open(hkcr, kept)) << kept;
  EXPECT_TRUE(ContextMenu::Build({File("report.pdf").string()})->items().empty());
}

}  // namespace
