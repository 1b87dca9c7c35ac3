/*
 * Unpacks every item of a ZIP package into a target folder, taking the package either as a path or
 * as a handle the caller keeps open. Both ExtractAll overloads check their arguments and create
 * the folder chain. They then open the archive through the facade under a CScopedZip and pass it
 * to ExtractEveryItem. ExtractEveryItem points the facade at the target folder, reads the item
 * count and unpacks items in archive order. CreateFolderPath builds the folder one path component
 * at a time.
 */
#include "archive/ZipExtractor.h"

#include <windows.h>

#include "archive/ZipFacade.h"
#include "core/WriteLogFile.h"

#define LOG_SOURCE L"..\\archive\\ZipExtractor.cpp"

namespace {

bool IsFolder(const std::wstring& path) {
  DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool IsFile(const std::wstring& path) {
  DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool ExtractEveryItem(ZipHandle zip, const std::wstring& packageName, const std::wstring& targetFolder) {
  ZipItemInfo info;
  if (ZipSetTargetFolder(zip, targetFolder.c_str()) != ZipOk || ZipItemAt(zip, -1, &info) != ZipOk)
    return false;
  // Index -1 left the item count in info.index, and the loop reuses info for each item, so the
  // count is copied out first.
  int count = info.index;
  for (int index = 0; index < count; ++index) {
    ZipResult result = ZipItemAt(zip, index, &info);
    // The item's own name is the target, so it resolves below the folder set through
    // ZipSetTargetFolder.
    if (result == ZipOk) result = ZipUnpackToFile(zip, index, info.name);
    // A failed description or unpack ends the whole extraction, and items already written stay on
    // disk.
    if (result != ZipOk) {
      WRITE_LOG(L"zip: item %d [%s] of %s failed: 0x%x", index, info.name, packageName.c_str(),
                static_cast<unsigned>(result));
      return false;
    }
  }
  return true;
}

}  // namespace

bool ZipExtractor::ExtractAll(const std::wstring& packagePath, const std::wstring& targetFolder,
                              const char* password) {
  if (packagePath.empty() || targetFolder.empty() || !IsFile(packagePath)) {
    WRITE_LOG(L"zip: nothing to extract from [%s]", packagePath.c_str());
    return false;
  }
  CreateFolderPath(targetFolder);
  // CScopedZip closes the handle on every return path, and a null handle makes the next line
  // return false.
  CScopedZip zip(ZipOpenFile(packagePath.c_str(), password));
  return zip && ExtractEveryItem(zip.Get(), packagePath, targetFolder);
}

bool ZipExtractor::ExtractAll(HANDLE package, const std::wstring& packageName, const std::wstring& targetFolder,
                              const char* password) {
  if (!package || package == INVALID_HANDLE_VALUE || targetFolder.empty()) {
    WRITE_LOG(L"zip: nothing to extract from [%s]", packageName.c_str());
    return false;
  }
  CreateFolderPath(targetFolder);
  CScopedZip zip(ZipOpenFileHandle(package, password));
  return zip && ExtractEveryItem(zip.Get(), packageName, targetFolder);
}

bool ZipExtractor::CreateFolderPath(const std::wstring& folder) {
  if (IsFolder(folder)) return true;
  if (folder.empty() || folder.size() >= MAX_PATH) return false;
  std::wstring path;
  size_t start = 0;
  // Using <= lets the text after the last separator count as a component: for "C:\a\b" the loop
  // sees "C:", "a" and "b", then start passes the size.
  while (start <= folder.size()) {
    size_t end = folder.find_first_of(L"\\/", start);
    if (end == std::wstring::npos) end = folder.size();
    std::wstring component = folder.substr(start, end - start);
    start = end + 1;
    // Empty components (a leading separator, doubled or trailing separators) add nothing to create.
    if (component.empty()) {
      // Keeps a leading separator, so "\a" becomes "\a\" on the current drive rather than the
      // relative "a\".
      if (path.empty() && end == 0) path = L"\\";
      continue;
    }
    path += component + L"\\";
    // Folders that already exist, such as the drive root "C:\", are passed over, and only the
    // missing ones are created.
    if (IsFolder(path)) continue;
    if (!::CreateDirectoryW(path.c_str(), nullptr)) {
      WRITE_LOG(L"zip: cannot create folder %s (error %u)", path.c_str(), static_cast<unsigned>(::GetLastError()));
      return false;
    }
  }
  return true;
}
