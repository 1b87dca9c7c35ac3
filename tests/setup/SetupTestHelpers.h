// Small checks shared by the setup tests: registry keys and values, shell link targets.
#pragma once

#include <windows.h>
#include <objbase.h>
#include <objidl.h>
#include <shlobj.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <cwchar>
#include <map>
#include <string>

#include "core/ScopedHandle.h"
#include "setup/ClientContract.h"
#include "setup/MessageBoxEx.h"
#include "setup/ProductIdentity.h"
#include "tests/support/TestSupport.h"

namespace setup_test {

// Gives everybody every right on the folder, as a user's own "D:\Games" has them; set through the
// folder itself, the one way Wine takes an access list (as mode bits).
inline void OpenToEverybody(const std::wstring& path) {
  CScopedFile folder(::CreateFileW(path.c_str(), READ_CONTROL | WRITE_DAC, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  ASSERT_TRUE(folder.IsValid());
  PSECURITY_DESCRIPTOR open = nullptr;
  ASSERT_TRUE(::ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:(A;OICI;FA;;;WD)", SDDL_REVISION_1, &open,
                                                                      nullptr));
  EXPECT_TRUE(::SetKernelObjectSecurity(folder.Get(), DACL_SECURITY_INFORMATION, open));
  ::LocalFree(open);
}

inline bool KeyExists(HKEY root, const std::wstring& path, REGSAM view = 0) {
  CScopedRegKey key;
  return ::RegOpenKeyExW(root, path.c_str(), 0, KEY_READ | view, key.Receive()) == ERROR_SUCCESS;
}

inline bool CreateKey(HKEY root, const std::wstring& path, REGSAM view = 0) {
  CScopedRegKey key;
  return ::RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | view, nullptr, key.Receive(), nullptr) ==
         ERROR_SUCCESS;
}

inline void DeleteKeyTree(HKEY root, const std::wstring& path, REGSAM view = 0) {
  CScopedRegKey key;
  if (::RegOpenKeyExW(root, path.c_str(), 0, KEY_ALL_ACCESS | view, key.Receive()) != ERROR_SUCCESS) return;
  ::RegDeleteTreeW(key.Get(), nullptr);
  key.Reset();
  ::RegDeleteKeyExW(root, path.c_str(), view, 0);
}

// The REG_SZ value as stored; "<missing>" when it cannot be read.
inline std::wstring ReadStringValue(HKEY root, const std::wstring& path, const std::wstring& name) {
  wchar_t data[2048] = {};
  DWORD size = sizeof(data) - sizeof(wchar_t);
  DWORD type = 0;
  if (::RegGetValueW(root, path.c_str(), name.c_str(), RRF_RT_ANY, &type, data, &size) != ERROR_SUCCESS ||
      type != REG_SZ)
    return L"<missing>";
  return data;
}

// Every value of a key: name -> type number, a colon and the raw data. Empty when the key is missing.
inline std::map<std::wstring, std::string> KeyValues(HKEY root, const std::wstring& path) {
  std::map<std::wstring, std::string> values;
  CScopedRegKey key;
  if (::RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, key.Receive()) != ERROR_SUCCESS) return values;
  for (DWORD index = 0;; ++index) {
    wchar_t name[256];
    BYTE data[4096];
    DWORD nameLength = 256, dataSize = sizeof(data), type = 0;
    if (::RegEnumValueW(key.Get(), index, name, &nameLength, nullptr, &type, data, &dataSize) != ERROR_SUCCESS) break;
    values[name] = std::to_string(type) + ":" + std::string(reinterpret_cast<const char*>(data), dataSize);
  }
  return values;
}

// The target a saved link resolves to, as the shell resolves it (through the link's item list);
// empty when the link cannot be loaded.
inline std::wstring LinkTarget(const std::wstring& linkPath) {
  CScopedComPtr<IShellLinkW> link;
  if (FAILED(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, link.ReceiveVoid())))
    return std::wstring();
  CScopedComPtr<IPersistFile> file;
  if (FAILED(link->QueryInterface(IID_IPersistFile, file.ReceiveVoid()))) return std::wstring();
  if (FAILED(file->Load(linkPath.c_str(), STGM_READ))) return std::wstring();
  wchar_t target[MAX_PATH * 2] = {};
  LPITEMIDLIST items = nullptr;
  if (SUCCEEDED(link->GetIDList(&items)) && items) {
    BOOL named = ::SHGetPathFromIDListW(items, target);
    ::CoTaskMemFree(items);
    if (named) return target;
  }
  if (FAILED(link->GetPath(target, MAX_PATH * 2, nullptr, SLGP_RAWPATH))) return std::wstring();
  return target;
}

inline std::wstring ReadProfileValue(const std::wstring& file, const wchar_t* section, const wchar_t* key) {
  wchar_t value[1024] = {};
  ::GetPrivateProfileStringW(section, key, L"<missing>", value, 1024, file.c_str());
  return value;
}

// Files and folders below a folder: each file's relative path with its bytes, each folder's with
// "<folder>".
using FileTree = std::map<std::wstring, std::string>;

// Everything below a folder.
inline FileTree SnapshotTree(const std::wstring& folder, const std::wstring& relative = std::wstring()) {
  FileTree tree;
  WIN32_FIND_DATAW entry;
  CScopedFind find(::FindFirstFileW((folder + L"\\" + relative + L"*").c_str(), &entry));
  if (!find) return tree;
  do {
    std::wstring name = entry.cFileName;
    if (name == L"." || name == L"..") continue;
    std::wstring path = relative + name;
    if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      tree[path] = "<folder>";
      FileTree below = SnapshotTree(folder, path + L"\\");
      tree.insert(below.begin(), below.end());
    } else {
      tree[path] = testing_support::ReadFileBytes(folder + L"\\" + path);
    }
  } while (::FindNextFileW(find.Get(), &entry));
  return tree;
}

// Writes each file below a folder, making the folders on the way.
inline bool PlantTree(const std::wstring& folder, const FileTree& tree) {
  for (const auto& item : tree) {
    std::wstring path = folder + L"\\" + item.first;
    bool isFolder = item.second == "<folder>";
    std::wstring parent = isFolder ? path : path.substr(0, path.find_last_of(L'\\'));
    ::SHCreateDirectoryExW(nullptr, parent.c_str(), nullptr);
    if (!isFolder && !testing_support::WriteFileBytes(path, item.second)) return false;
  }
  return true;
}

// True while another handle keeps the file from being opened for reading.
inline bool IsFileHeld(const std::wstring& path) {
  CScopedFile file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, 0, nullptr));
  return !file && ::GetLastError() == ERROR_SHARING_VIOLATION;
}

// Starts the stand-in product process named "tvgate.exe" that holds the file open without sharing
// for holdMs and then ends by itself with exit code 0. Returns its process handle once the file is
// held, or null.
inline CScopedHandle StartFileHolder(const std::wstring& file, DWORD holdMs) {
  std::wstring program = testing_support::TestProgramFolder() + L"holder\\tvgate.exe";
  std::wstring commandLine = L"\"" + program + L"\" \"" + file + L"\" " + std::to_wstring(holdMs);
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION info = {};
  if (!::CreateProcessW(program.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info))
    return CScopedHandle();
  ::CloseHandle(info.hThread);
  CScopedHandle process(info.hProcess);
  bool held = testing_support::WaitFor([&] { return IsFileHeld(file) || ::WaitForSingleObject(info.hProcess, 0) == WAIT_OBJECT_0; }, 10000);
  if (!held || !IsFileHeld(file)) {
    ::TerminateProcess(process.Get(), 1);
    return CScopedHandle();
  }
  return process;
}

// The uninstall entry of a finished install into folder of the package the product API announced as
// version: the values Apps & Features shows and deployment tools compare, with the size of the files
// in folder now (within 1 %: the client may have written a few bytes since) and today's date (or
// yesterday's, for an install that ran over midnight).
inline void ExpectUninstallEntryDescribes(const std::wstring& folder, const std::wstring& version) {
  const wchar_t* key = ClientContract::kUninstallKey;
  EXPECT_EQ(version, ReadStringValue(HKEY_LOCAL_MACHINE, key, L"DisplayVersion"));
  EXPECT_EQ(ProductIdentity::kCompanyName, ReadStringValue(HKEY_LOCAL_MACHINE, key, L"Publisher"));
  EXPECT_EQ(folder, ReadStringValue(HKEY_LOCAL_MACHINE, key, L"InstallLocation"));
  EXPECT_EQ(ProductWebSiteUrl(), ReadStringValue(HKEY_LOCAL_MACHINE, key, L"URLInfoAbout"));
  auto dword = [key](const wchar_t* name) {
    DWORD value = 0, size = sizeof(value);
    return ::RegGetValueW(HKEY_LOCAL_MACHINE, key, name, RRF_RT_REG_DWORD, nullptr, &value, &size) == ERROR_SUCCESS
               ? value
               : MAXDWORD;
  };
  EXPECT_EQ(1u, dword(L"NoModify"));
  EXPECT_EQ(1u, dword(L"NoRepair"));
  unsigned long long bytes = 0;
  for (const auto& item : SnapshotTree(folder))
    if (item.second != "<folder>") bytes += item.second.size();
  const double kb = static_cast<double>(dword(L"EstimatedSize"));
  EXPECT_GT(bytes, 0u);
  EXPECT_NEAR(bytes / 1024.0, kb, bytes / 1024.0 / 100) << "EstimatedSize against " << bytes << " bytes of files";

  SYSTEMTIME now = {};
  ::GetLocalTime(&now);
  FILETIME time = {};
  ::SystemTimeToFileTime(&now, &time);
  ULARGE_INTEGER ticks = {{time.dwLowDateTime, time.dwHighDateTime}};
  ticks.QuadPart -= 24ULL * 3600 * 10000000;
  time = {ticks.LowPart, ticks.HighPart};
  SYSTEMTIME yesterday = {};
  ::FileTimeToSystemTime(&time, &yesterday);
  const std::wstring date = ReadStringValue(HKEY_LOCAL_MACHINE, key, L"InstallDate");
  wchar_t today[16] = {}, dayBefore[16] = {};
  swprintf(today, 16, L"%04u%02u%02u", now.wYear, now.wMonth, now.wDay);
  swprintf(dayBefore, 16, L"%04u%02u%02u", yesterday.wYear, yesterday.wMonth, yesterday.wDay);
  EXPECT_TRUE(date == today || date == dayBefore) << testing_support::WideToUtf8Text(date);
}

}  // namespace setup_test
