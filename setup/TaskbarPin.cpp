#include "setup/TaskbarPin.h"

#include <windows.h>
#include <shlobj.h>
#include <shobjidl.h>

#include "core/ScopedHandle.h"
#include "core/WriteLogFile.h"
#include "setup/RegistryKey.h"

#define LOG_SOURCE L".\\TaskbarPin.cpp"

// The pin command is an Explorer command handler (IExplorerCommand), and it is driven here as the
// shell drives such a handler for one of its verbs: the selection handed over through
// IObjectWithSelection where the handler takes it, its state asked, then Invoke with the selection.
// The other way to reach it, a verb of the user's classes invoked through the shell (or
// IShellExtInit with IContextMenu on a handler found through those classes), has the shell read the
// command from registry keys the user can change while this elevated process waits on them.

namespace {

constexpr DWORD kHandlerCapacity = 260;

// The handler's class id from the machine's command store. Read as a GUID only: a name that is not
// one would be looked up as a program id, and such lookups go through the user's classes too.
bool ReadPinCommandHandler(CLSID& handler) {
  CRegistryKey command;
  if (command.Open(HKEY_LOCAL_MACHINE, kTaskbarPinCommandKey, KEY_READ) != ERROR_SUCCESS) return false;
  wchar_t text[kHandlerCapacity] = {};
  DWORD size = kHandlerCapacity;
  if (command.ReadString(kCommandHandlerValue, text, size) != ERROR_SUCCESS) return false;
  return text[0] == L'{' && SUCCEEDED(::IIDFromString(text, &handler));
}

bool IsOffered(IExplorerCommand* command, IShellItemArray* selection) {
  EXPCMDSTATE state = ECS_ENABLED;
  // A handler that cannot tell is asked to run all the same; one that says no is not.
  if (FAILED(command->GetState(selection, TRUE, &state))) return true;
  return (state & (ECS_HIDDEN | ECS_DISABLED)) == 0;
}

}  // namespace

std::wstring GetTaskbarFolder() {
  wchar_t appData[MAX_PATH] = {};
  if (!::SHGetSpecialFolderPathW(nullptr, appData, CSIDL_APPDATA, FALSE)) return std::wstring();
  return std::wstring(appData) + L"\\Microsoft\\Internet Explorer\\Quick Launch\\User Pinned\\TaskBar";
}

void PinToTaskbar(const std::wstring& path) {
  CLSID handler{};
  if (!ReadPinCommandHandler(handler)) {
    WRITE_LOG(L"taskbar pin: skipped, this Windows names no pin command");
    return;
  }
  // In-process only: the handler is the system's own library. Windows' COM leaves the user's own
  // class registrations out for an elevated process, so the library is the one the machine names.
  CScopedComPtr<IExplorerCommand> command;
  HRESULT result = ::CoCreateInstance(handler, nullptr, CLSCTX_INPROC_SERVER, IID_IExplorerCommand, command.ReceiveVoid());
  if (FAILED(result)) {
    WRITE_LOG(L"taskbar pin: skipped, the pin command's handler cannot be created (0x%08X)",
              static_cast<unsigned>(result));
    return;
  }
  CScopedComPtr<IShellItem> link;
  CScopedComPtr<IShellItemArray> selection;
  result = ::SHCreateItemFromParsingName(path.c_str(), nullptr, IID_IShellItem, link.ReceiveVoid());
  if (SUCCEEDED(result))
    result = ::SHCreateShellItemArrayFromShellItem(link.Get(), IID_IShellItemArray, selection.ReceiveVoid());
  if (FAILED(result)) {
    WRITE_LOG(L"taskbar pin: skipped, no link %s (0x%08X)", path.c_str(), static_cast<unsigned>(result));
    return;
  }
  CScopedComPtr<IObjectWithSelection> withSelection;
  if (SUCCEEDED(command->QueryInterface(IID_IObjectWithSelection, withSelection.ReceiveVoid())))
    (void)withSelection->SetSelection(selection.Get());
  if (!IsOffered(command.Get(), selection.Get())) {
    WRITE_LOG(L"taskbar pin: skipped, the pin command is not offered for %s", path.c_str());
    return;
  }
  result = command->Invoke(selection.Get(), nullptr);
  if (FAILED(result))
    WRITE_LOG(L"taskbar pin: the pin command failed for %s (0x%08X)", path.c_str(), static_cast<unsigned>(result));
}
