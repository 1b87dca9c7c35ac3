/*
 * Holds a registry key handle together with the WOW64 view bits of the access mask it was opened
 * with, so that later deletes act in the same 32- or 64-bit view. Open and Create keep a key only
 * on success, through Keep. ReadString checks the value's type and terminator in scratch memory
 * before it copies anything. DeleteTree removes the children depth-first before the key itself.
 * Close gives the handle back and forgets the view.
 */
#include "setup/RegistryKey.h"

#include <cstring>
#include <cwchar>
#include <vector>

namespace {

// Only these bits choose the view; other rights are not kept. For example, KEY_READ |
// KEY_WOW64_32KEY keeps KEY_WOW64_32KEY.
constexpr REGSAM kViewMask = KEY_WOW64_64KEY | KEY_WOW64_32KEY;
// Registry key names are at most 255 characters.
constexpr DWORD kKeyNameCapacity = 256;

}  // namespace

void CRegistryKey::Keep(HKEY key, REGSAM access) {
  m_key.Reset(key);
  m_view = access & kViewMask;
}

LONG CRegistryKey::Open(HKEY parent, const wchar_t* subKey, REGSAM access) {
  HKEY key = nullptr;
  LONG status = ::RegOpenKeyExW(parent, subKey, 0, access, &key);
  if (status == ERROR_SUCCESS) Keep(key, access);
  return status;
}

LONG CRegistryKey::Create(HKEY parent, const wchar_t* subKey, wchar_t* keyClass, DWORD options, REGSAM access,
                          SECURITY_ATTRIBUTES* security, DWORD* disposition) {
  HKEY key = nullptr;
  DWORD created = 0;
  LONG status = ::RegCreateKeyExW(parent, subKey, 0, keyClass, options, access, security, &key, &created);
  if (status != ERROR_SUCCESS) return status;
  Keep(key, access);
  if (disposition) *disposition = created;
  return status;
}

LONG CRegistryKey::ReadString(const wchar_t* name, wchar_t* buffer, DWORD& size) const {
  if (!buffer) return ERROR_INVALID_PARAMETER;
  // Read into scratch space first: the caller's buffer changes only for a value that passes.
  std::vector<wchar_t> scratch(size > 0 ? size : 1);
  DWORD type = REG_NONE;
  // size counts characters and the query wants bytes, so a size of 10 allows 20 bytes. A longer
  // value ends in ERROR_MORE_DATA and leaves the caller's buffer untouched.
  DWORD bytes = size * sizeof(wchar_t);
  LONG status = ::RegQueryValueExW(m_key.Get(), name, nullptr, &type, reinterpret_cast<BYTE*>(scratch.data()), &bytes);
  if (status != ERROR_SUCCESS) return status;
  if (type != REG_SZ && type != REG_EXPAND_SZ) return ERROR_INVALID_DATA;
  // An empty value comes back as the empty string, one character long, so it still needs room for
  // one character.
  if (bytes == 0) {
    if (size == 0) return ERROR_MORE_DATA;
    buffer[0] = L'\0';
    size = 1;
    return ERROR_SUCCESS;
  }
  // Without its terminator the text would run on into whatever follows it.
  if (bytes % sizeof(wchar_t) != 0 || scratch[bytes / sizeof(wchar_t) - 1] != L'\0') return ERROR_INVALID_DATA;
  // size counts the terminator too: "abc" is 8 bytes and comes back as 4.
  size = bytes / sizeof(wchar_t);
  std::memcpy(buffer, scratch.data(), bytes);
  return ERROR_SUCCESS;
}

LONG CRegistryKey::WriteString(const wchar_t* name, const wchar_t* text, DWORD type) const {
  if (!text) return ERROR_INVALID_DATA;
  // The terminator is written with the text, as ReadString requires of the values it accepts.
  DWORD bytes = static_cast<DWORD>((std::wcslen(text) + 1) * sizeof(wchar_t));
  return ::RegSetValueExW(m_key.Get(), name, 0, type, reinterpret_cast<const BYTE*>(text), bytes);
}

LONG CRegistryKey::WriteDword(const wchar_t* name, DWORD value) const {
  return ::RegSetValueExW(m_key.Get(), name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
}

LONG CRegistryKey::DeleteSubKey(const wchar_t* name) const {
  // The program targets systems that all have RegDeleteKeyExW, the call that honours the view.
  return ::RegDeleteKeyExW(m_key.Get(), name, m_view, 0);
}

LONG CRegistryKey::DeleteTree(const wchar_t* name) const {
  CRegistryKey subKey;
  // Opened in this key's view, with read rights to list its children and write rights to delete
  // them.
  LONG status = subKey.Open(m_key.Get(), name, m_view | KEY_READ | KEY_WRITE);
  if (status != ERROR_SUCCESS) return status;
  for (;;) {
    wchar_t child[kKeyNameCapacity] = {};
    DWORD length = kKeyNameCapacity;
    // Always the first remaining child: deleting shifts the indexes of the rest.
    if (::RegEnumKeyExW(subKey.Get(), 0, child, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    status = subKey.DeleteTree(child);
    if (status != ERROR_SUCCESS) return status;
  }
  subKey.Close();
  return DeleteSubKey(name);
}

LONG CRegistryKey::Close() {
  LONG status = ERROR_SUCCESS;
  if (m_key.IsValid()) status = ::RegCloseKey(m_key.Take());
  // Cleared, so a reused object takes the view of its next Open or Create only.
  m_view = 0;
  return status;
}
