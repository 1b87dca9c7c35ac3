#include "setup/ShellLinks.h"

#include <objbase.h>
#include <objidl.h>
#include <shlobj.h>

#include "core/HeldFolder.h"
#include "core/ScopedHandle.h"
#include "setup/ClientContract.h"

namespace {

constexpr size_t kPathCapacity = 1024;
// More than any link to a program takes; a larger one is no link of ours.
constexpr SIZE_T kMaxLinkBytes = 64 * 1024;

struct ItemIdListTraits {
  using Type = LPITEMIDLIST;
  static Type Invalid() { return nullptr; }
  static void Close(Type list) { ::CoTaskMemFree(list); }
};
using CScopedItemIdList = CScopedObject<ItemIdListTraits>;

// The link's bytes, as the shell would save them to a file.
bool BuildLink(const std::wstring& target, std::string& bytes) {
  CScopedComPtr<IShellLinkW> link;
  if (FAILED(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, link.ReceiveVoid())))
    return false;
  if (FAILED(link->SetPath(target.c_str()))) return false;
  CScopedComPtr<IPersistStream> persist;
  CScopedComPtr<IStream> stream;
  if (FAILED(link->QueryInterface(IID_IPersistStream, persist.ReceiveVoid())) ||
      FAILED(::CreateStreamOnHGlobal(nullptr, TRUE, stream.Receive())) || FAILED(persist->Save(stream.Get(), TRUE)))
    return false;
  HGLOBAL memory = nullptr;
  if (FAILED(::GetHGlobalFromStream(stream.Get(), &memory))) return false;
  STATSTG stat = {};
  if (FAILED(stream->Stat(&stat, STATFLAG_NONAME)) || stat.cbSize.QuadPart > kMaxLinkBytes) return false;
  const void* data = ::GlobalLock(memory);
  if (!data) return false;
  bytes.assign(static_cast<const char*>(data), static_cast<size_t>(stat.cbSize.QuadPart));
  ::GlobalUnlock(memory);
  return !bytes.empty();
}

// Writes the link file through the held folder: the file itself, checked to be a plain file really
// at folder\name before a byte is written, never one reached through a link.
bool WriteLinkFile(const CHeldFolder& folder, const std::wstring& name, const std::string& bytes) {
  CScopedFile file = folder.OpenEntry(name, GENERIC_WRITE | FILE_READ_ATTRIBUTES, 0, FILE_OPEN_IF,
                                      FILE_NON_DIRECTORY_FILE);
  BY_HANDLE_FILE_INFORMATION info = {};
  // A second name for the file would be a way to write wherever that name is.
  if (!file || !::GetFileInformationByHandle(file.Get(), &info) || info.nNumberOfLinks > 1 ||
      !::SetEndOfFile(file.Get()))
    return false;
  DWORD written = 0;
  return ::WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
         written == bytes.size();
}

bool SaveLink(const std::wstring& target, const CHeldFolder& folder, const std::wstring& name) {
  std::string bytes;
  return BuildLink(target, bytes) && WriteLinkFile(folder, name, bytes);
}

// The product's folder in the start menu, made where it is missing; held, like the start menu above
// it, as a plain folder that really is where the shell names it.
bool HoldStartMenuProductFolder(CHeldFolder& product) {
  wchar_t path[kPathCapacity] = {};
  if (!::SHGetSpecialFolderPathW(nullptr, path, CSIDL_STARTMENU, FALSE)) return false;
  CHeldFolder startMenu;
  if (!startMenu.Open(path)) return false;
  if (product.OpenBelow(startMenu, kStartMenuFolderName)) return true;
  return ::GetLastError() == ERROR_FILE_NOT_FOUND && product.MakeBelow(startMenu, kStartMenuFolderName, nullptr);
}

}  // namespace

bool CreateShortcut(const std::wstring& target, const std::wstring& linkPath) {
  const size_t cut = linkPath.find_last_of(L'\\');
  if (cut == std::wstring::npos || cut + 1 == linkPath.size()) return false;
  // A drive's root keeps its backslash.
  const std::wstring folderPath = linkPath.substr(0, cut == 2 ? 3 : cut);
  CHeldFolder folder;
  return folder.Open(folderPath) && SaveLink(target, folder, linkPath.substr(cut + 1));
}

std::wstring GetDesktopFolder() {
  CScopedItemIdList list;
  if (FAILED(::SHGetSpecialFolderLocation(nullptr, CSIDL_DESKTOP, list.Receive())) || !list) return std::wstring();
  wchar_t path[kPathCapacity] = {};
  if (!::SHGetPathFromIDListW(list.Get(), path)) return std::wstring();
  return path;
}

bool CreateDesktopShortcut(const std::wstring& installFolder, std::wstring& desktopLinkPath) {
  std::wstring target = installFolder + L"\\" + ClientContract::kClientExe;
  if (target.size() >= kPathCapacity) return false;
  std::wstring desktop = GetDesktopFolder();
  if (desktop.empty()) return false;
  std::wstring linkPath = desktop + L"\\" + kDesktopLinkName;
  // The uninstall entry names this path, so it is recorded only for a link that exists.
  if (!CreateShortcut(target, linkPath)) return false;
  desktopLinkPath = linkPath;
  return true;
}

std::wstring GetStartMenuProductFolder() {
  wchar_t path[kPathCapacity] = {};
  if (!::SHGetSpecialFolderPathW(nullptr, path, CSIDL_STARTMENU, FALSE)) return std::wstring();
  return std::wstring(path) + L"\\" + kStartMenuFolderName;
}

std::wstring GetStartMenuClientLinkPath() {
  const std::wstring folder = GetStartMenuProductFolder();
  return folder.empty() ? folder : folder + L"\\" + kStartMenuClientLinkName;
}

bool CreateStartMenuShortcuts(const std::wstring& clientPath, const std::wstring& uninstallerPath) {
  CHeldFolder product;
  if (!HoldStartMenuProductFolder(product)) return false;
  const bool client = SaveLink(clientPath, product, kStartMenuClientLinkName);
  const bool uninstaller = SaveLink(uninstallerPath, product, kStartMenuUninstallLinkName);
  return client && uninstaller;
}
