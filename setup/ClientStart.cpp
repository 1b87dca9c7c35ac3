/*
 * Starts the client either through the shell, which inherits the setup's elevation, or through
 * CreateProcessAsUserW with a token that UnelevatedToken derives from the setup's own. That token
 * is built in order: the process token is opened, restricted with Administrators as deny-only and
 * privileges cut, then labelled medium integrity. Any failing step yields an empty handle, and
 * StartClientProcess then returns false.
 */
#include "setup/ClientStart.h"

#include <windows.h>
#include <shellapi.h>

#include "core/ScopedHandle.h"

namespace {

// The setup's token with the administrators taken out.
CScopedHandle UnelevatedToken() {
  CScopedHandle token;
  if (!::OpenProcessToken(::GetCurrentProcess(),
                          TOKEN_DUPLICATE | TOKEN_QUERY | TOKEN_ASSIGN_PRIMARY | TOKEN_ADJUST_DEFAULT, token.Receive()))
    return CScopedHandle();
  BYTE administrators[SECURITY_MAX_SID_SIZE];
  DWORD size = sizeof(administrators);
  if (!::CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, administrators, &size)) return CScopedHandle();
  SID_AND_ATTRIBUTES denyOnly = {administrators, 0};
  CScopedHandle restricted;
  // DISABLE_MAX_PRIVILEGE removes all privileges but change-notify, and LUA_TOKEN marks the result
  // as a limited user token.
  if (!::CreateRestrictedToken(token.Get(), DISABLE_MAX_PRIVILEGE | LUA_TOKEN, 1, &denyOnly, 0, nullptr, 0, nullptr,
                               restricted.Receive()))
    return CScopedHandle();
  BYTE medium[SECURITY_MAX_SID_SIZE];
  size = sizeof(medium);
  if (!::CreateWellKnownSid(WinMediumLabelSid, nullptr, medium, &size)) return CScopedHandle();
  TOKEN_MANDATORY_LABEL label = {};
  label.Label.Sid = medium;
  label.Label.Attributes = SE_GROUP_INTEGRITY;
  // The length covers the structure plus the SID it points to, which lies outside it.
  if (!::SetTokenInformation(restricted.Get(), TokenIntegrityLevel, &label, sizeof(label) + ::GetLengthSid(medium)))
    return CScopedHandle();
  return restricted;
}

}  // namespace

bool StartClientProcess(const std::wstring& clientPath, const std::wstring& arguments, bool elevated) {
  if (elevated) {
    // ShellExecuteW reports success with a value above 32; lower values are error codes.
    return reinterpret_cast<INT_PTR>(
               ::ShellExecuteW(nullptr, L"open", clientPath.c_str(), arguments.c_str(), L"", SW_SHOWNORMAL)) > 32;
  }
  CScopedHandle token = UnelevatedToken();
  if (!token) return false;
  // Quoting keeps a path with blanks as one argument in the child's command line.
  std::wstring commandLine = L"\"" + clientPath + L"\" " + arguments;
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION info = {};
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_SHOWNORMAL;
  // CreateProcessAsUserW may write into the command line, hence the writable buffer rather than
  // c_str().
  if (!::CreateProcessAsUserW(token.Get(), clientPath.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr,
                              nullptr, &startup, &info))
    return false;
  // Both handles are taken only to be closed on return; the client is not waited for.
  CScopedHandle process(info.hProcess), thread(info.hThread);
  return true;
}
