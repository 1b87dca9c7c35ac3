// Imports the libraries the setup imports, touches each once and ends: the baseline of what the
// system's own libraries load while a program with the setup's import table starts. (Under Wine,
// for one, the built-in user32 imports version.dll, which Windows' user32 does not.) The planted-
// library test compares the setup against it; it checks that this import table covers the setup's.
#include <winsock2.h>
#include <windows.h>
#include <winternl.h>

#include <commctrl.h>
#include <imm.h>
#include <objbase.h>
#include <oleauto.h>
#include <shellapi.h>
#include <shlwapi.h>

int wmain() {
  ::InitCommonControls();                                             // comctl32
  ::GetStockObject(DEFAULT_GUI_FONT);                                 // gdi32
  ::ImmIsIME(::GetKeyboardLayout(0));                                 // imm32, user32
  ::CoTaskMemFree(nullptr);                                           // ole32
  ::SysFreeString(nullptr);                                           // oleaut32
  int count = 0;
  ::LocalFree(::CommandLineToArgvW(L"x", &count));                    // shell32
  ::PathFindFileNameW(L"x");                                          // shlwapi
  ::RegCloseKey(nullptr);                                             // advapi32
  ::WSASetLastError(0);                                               // ws2_32
  ::RtlNtStatusToDosError(0);                                         // ntdll
  return 0;
}
