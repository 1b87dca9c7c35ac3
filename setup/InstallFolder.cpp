#include "setup/InstallFolder.h"

#include <windows.h>

#include <cwctype>

const wchar_t kInstallSubfolder[] = L"tovik";

namespace {

std::wstring Trim(const std::wstring& text) {
  size_t first = 0, last = text.size();
  while (first < last && std::iswspace(text[first])) ++first;
  while (last > first && std::iswspace(text[last - 1])) --last;
  return text.substr(first, last - first);
}

bool IsDrivePath(const std::wstring& path) {
  return path.size() >= 3 && std::iswalpha(path[0]) && path[1] == L':' && path[2] == L'\\';
}

bool HasForbiddenCharacter(const std::wstring& path) {
  for (size_t i = 2; i < path.size(); ++i) {  // past the drive's own colon
    const wchar_t c = path[i];
    if (c < 32 || c == L'<' || c == L'>' || c == L':' || c == L'"' || c == L'|' || c == L'?' || c == L'*')
      return true;
  }
  return false;
}

// Windows opens these names as devices in any folder, whatever extension follows them ("NUL.log"),
// and blanks before the extension do not change that.
bool IsDeviceName(const std::wstring& part) {
  std::wstring base = part.substr(0, part.find(L'.'));
  while (!base.empty() && base.back() == L' ') base.pop_back();
  for (wchar_t& c : base) c = static_cast<wchar_t>(std::towupper(c));
  static const wchar_t* const kNames[] = {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"};
  for (const wchar_t* name : kNames)
    if (base == name) return true;
  if (base.size() != 4 || (base.compare(0, 3, L"COM") != 0 && base.compare(0, 3, L"LPT") != 0)) return false;
  const wchar_t digit = base[3];
  return (digit >= L'0' && digit <= L'9') || digit == L'\u00B9' || digit == L'\u00B2' || digit == L'\u00B3';
}

// Every part as typed, before Windows resolves the path: it drops a trailing blank or dot from a part
// while it does, so "C:\a.\b" would quietly become "C:\a\b".
bool HasUnsoundPart(const std::wstring& path) {
  size_t start = 3;
  while (start <= path.size()) {
    size_t end = path.find(L'\\', start);
    if (end == std::wstring::npos) end = path.size();
    const std::wstring part = path.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == L"." || part == L"..") continue;
    if (part.back() == L' ' || part.back() == L'.' || IsDeviceName(part)) return true;
  }
  return false;
}

}  // namespace

bool NormaliseLocalPath(const std::wstring& typed, std::wstring& normalised) {
  normalised.clear();
  std::wstring path = Trim(typed);
  for (wchar_t& c : path)
    if (c == L'/') c = L'\\';
  // A network path is another machine's to change, and a device path ("\\?\", "\\.\") skips the
  // rules that make a path mean what it reads.
  if (!IsDrivePath(path) || HasForbiddenCharacter(path) || HasUnsoundPart(path)) return false;
  wchar_t full[MAX_PATH * 2] = {};
  const DWORD length = ::GetFullPathNameW(path.c_str(), MAX_PATH * 2, full, nullptr);
  if (length == 0 || length >= MAX_PATH * 2) return false;
  std::wstring result(full, length);
  while (result.size() > 3 && (result.back() == L'\\')) result.pop_back();
  if (result.size() == 2 && result[1] == L':') result += L'\\';
  if (!IsDrivePath(result)) return false;
  normalised = result;
  return true;
}

bool NormaliseInstallFolder(const std::wstring& typed, std::wstring& normalised) {
  return NormaliseLocalPath(typed, normalised);
}

bool IsVolumeRoot(const std::wstring& normalised) { return IsDrivePath(normalised) && normalised.size() == 3; }

std::wstring InstallTargetFolder(const std::wstring& chosen, bool holdsFiles, bool holdsClient) {
  // An empty drive today holds everything the user puts on it tomorrow, and an uninstaller that
  // removes its folder must never take the drive's root with it.
  const bool root = IsVolumeRoot(chosen);
  if (!root && (!holdsFiles || holdsClient)) return chosen;
  const bool separated = !chosen.empty() && chosen.back() == L'\\';
  return chosen + (separated ? L"" : L"\\") + kInstallSubfolder;
}
