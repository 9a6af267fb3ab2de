#include "shellext/Contexa.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/win/Process.h"
#include "shellext/Shelvane.h"

using namespace shell;

namespace {

// The extension of a path as PathFindExtension sees it: from the last dot
// of the last component, unless a blank follows that dot; empty otherwise.
std::string FindExtension(const std::string& path) {
  size_t dot = std::string::npos;
  for (size_t i = 0; i < path.size(); ++i) {
    if (path[i] == '/' || path[i] == ' ')
      dot = std::string::npos;
    else if (path[i] == '.')
      dot = i;
  }
  return dot == std::string::npos ? std::string() : path.substr(dot);
}

// LoadImage of the bitmap resource at the menu's check-mark size, with the
// colour of its first pixel shown as the menu background (LR_LOADTRANSPARENT).
std::optional<imaging::Image> LoadMenuBitmap() {
  std::optional<imaging::Image> image = imaging::Image::Decode(MenuBitmapResource(), imaging::Format::kBmp);
  if (!image || !image->IncreaseBpp(24)) return std::nullopt;
  if ((image->GetWidth() != kMenuCheckSize || image->GetHeight() != kMenuCheckSize) &&
      !image->Resample(kMenuCheckSize, kMenuCheckSize))
    return std::nullopt;
  const imaging::Rgb key = image->GetPixelColor(0, 0);
  const imaging::Rgb background = imaging::Rgb::FromColorRef(kMenuBackgroundColor);
  for (int32_t y = 0; y < image->GetHeight(); ++y)
    for (int32_t x = 0; x < image->GetWidth(); ++x)
      if (image->GetPixelColor(x, y) == key) image->SetPixelColor(x, y, background);
  return image;
}

}  // namespace

CContexa::CContexa() { CShelvaneApp::Get().AddObject(); }

CContexa::~CContexa() { CShelvaneApp::Get().RemoveObject(); }

HRESULT CContexa::QueryInterface(const GUID& iid, void** out) {
  if (out == nullptr) return E_POINTER;
  if (iid == IUnknown::iid || iid == IShellExtInit::iid)
    *out = static_cast<IShellExtInit*>(this);
  else if (iid == IContextMenu::iid)
    *out = static_cast<IContextMenu*>(this);
  else {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

std::uint32_t CContexa::AddRef() { return ++m_refs; }

std::uint32_t CContexa::Release() {
  const std::uint32_t left = --m_refs;
  if (left == 0) delete this;
  return left;
}

HRESULT CContexa::Initialize(const char*, IDataObject* data, const win::RegistryKey*) {
  m_szFile.clear();
  std::vector<std::string> files;
  if (data == nullptr || Failed(data->GetDropFiles(&files))) return E_FAIL;
  // Only a single file whose extension is exactly ".pdf" gets the item.
  if (files.size() == 1 && !files[0].empty() && FindExtension(files[0]) == ".pdf") {
    m_szFile = files[0];
    return S_OK;
  }
  return E_FAIL;
}

HRESULT CContexa::QueryContextMenu(Menu& menu, unsigned indexMenu, unsigned idCmdFirst, unsigned, unsigned flags) {
  if (flags & CMF_DEFAULTONLY) return SuccessCode(0);
  if (!m_hMenuBitmap) m_hMenuBitmap = LoadMenuBitmap();
  menu.InsertItem(indexMenu, idCmdFirst, kMenuText);
  const imaging::Image* bitmap = m_hMenuBitmap ? &*m_hMenuBitmap : nullptr;
  menu.SetItemBitmaps(indexMenu, bitmap, bitmap);
  return SuccessCode(1);
}

HRESULT CContexa::InvokeCommand(const InvokeCommandInfo& info) {
  if (std::holds_alternative<std::string>(info.verb)) return E_INVALIDARG;
  if (std::get<unsigned>(info.verb) > 2) return S_OK;
  // The program beside this library, started directly (no shell sees the
  // path), with the path as its only argument. A failed start is silent.
  const std::string program = CShelvaneApp::Get().ModuleFolder() + "/" + kProgramName;
  win::StartProcess({program, m_szFile});
  return S_OK;
}

HRESULT CContexa::GetCommandString(std::uintptr_t, unsigned type, unsigned*, char* name, unsigned cchMax) {
  if (name == nullptr || cchMax == 0) return S_OK;
  const size_t length = std::min<size_t>(std::strlen(kHelpText), cchMax - 1);
  if (type == GCS_HELPTEXTA) {
    std::memcpy(name, kHelpText, length);
    name[length] = '\0';
  } else if (type == GCS_HELPTEXTW) {
    // The text is ASCII, so each character is one UTF-16 unit.
    char16_t* wide = reinterpret_cast<char16_t*>(name);
    for (size_t i = 0; i < length; ++i) wide[i] = static_cast<char16_t>(kHelpText[i]);
    wide[length] = u'\0';
  }
  return S_OK;
}
