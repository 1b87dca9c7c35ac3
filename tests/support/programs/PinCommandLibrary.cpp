// A stand-in for the system's taskbar pin command as a library the machine's class registrations name
// (in-process, any apartment), so that the setup's worker thread creates it as it would the real one.
// Each Invoke appends the file-system paths of its items, one line each, to C:\tovik-pin-record.txt.
#include <windows.h>
#include <shobjidl.h>

#include <atomic>
#include <string>

namespace {

// Records go to one fixed path as raw UTF-16 with no byte-order mark. Each Invoke appends, so
// lines from earlier calls stay until the file is removed.
constexpr wchar_t kRecordFile[] = L"C:\\tovik-pin-record.txt";
// The tests' own class id; tests/setup/InstallPipeline_test.cpp registers it.
constexpr CLSID kClassId = {0x7a5c4b2e, 0x0000, 0x4000, {0x80, 0x00, 0x74, 0x6f, 0x76, 0x69, 0x6b, 0x02}};

// Counts live CPinCommand objects; the static factory is not counted, so DllCanUnloadNow answers
// S_OK exactly when every command has been released.
std::atomic<long> g_objects{0};

// Writes nothing when the array is null or its count fails. An item without a file-system path
// still gives a line, "(no path)", so the line count matches the item count.
void Record(IShellItemArray* items) {
  DWORD count = 0;
  if (!items || FAILED(items->GetCount(&count))) return;
  HANDLE file = ::CreateFileW(kRecordFile, FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  for (DWORD i = 0; i < count; ++i) {
    IShellItem* item = nullptr;
    wchar_t* path = nullptr;
    std::wstring line = L"(no path)";
    if (SUCCEEDED(items->GetItemAt(i, &item)) && SUCCEEDED(item->GetDisplayName(SIGDN_FILESYSPATH, &path))) {
      line = path;
      ::CoTaskMemFree(path);
    }
    // Released whether or not GetDisplayName succeeded, since GetItemAt may hand out an item whose
    // path is then refused.
    if (item) item->Release();
    line += L"\n";
    DWORD written = 0;
    ::WriteFile(file, line.data(), static_cast<DWORD>(line.size() * sizeof(wchar_t)), &written, nullptr);
  }
  ::CloseHandle(file);
}

// Starts with one reference, held by its creator; the factory turns that reference into the
// caller's through QueryInterface and Release.
class CPinCommand : public IExplorerCommand {
 public:
  CPinCommand() { ++g_objects; }
  virtual ~CPinCommand() { --g_objects; }
  STDMETHODIMP QueryInterface(REFIID iid, void** object) override {
    if (iid != IID_IUnknown && iid != IID_IExplorerCommand) return *object = nullptr, E_NOINTERFACE;
    *object = static_cast<IExplorerCommand*>(this);
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++m_references; }
  STDMETHODIMP_(ULONG) Release() override {
    const ULONG left = --m_references;
    // left is a local copy taken before delete, so the return touches no freed member.
    if (left == 0) delete this;
    return left;
  }
  // Only GetState, GetFlags and Invoke succeed; the other queries null their output and return
  // E_NOTIMPL.
  STDMETHODIMP GetTitle(IShellItemArray*, LPWSTR* name) override { return *name = nullptr, E_NOTIMPL; }
  STDMETHODIMP GetIcon(IShellItemArray*, LPWSTR* icon) override { return *icon = nullptr, E_NOTIMPL; }
  STDMETHODIMP GetToolTip(IShellItemArray*, LPWSTR* tip) override { return *tip = nullptr, E_NOTIMPL; }
  STDMETHODIMP GetCanonicalName(GUID* name) override { return *name = GUID_NULL, E_NOTIMPL; }
  STDMETHODIMP GetState(IShellItemArray*, BOOL, EXPCMDSTATE* state) override {
    *state = ECS_ENABLED;
    return S_OK;
  }
  STDMETHODIMP Invoke(IShellItemArray* items, IBindCtx*) override {
    Record(items);
    return S_OK;
  }
  STDMETHODIMP GetFlags(EXPCMDFLAGS* flags) override {
    *flags = ECF_DEFAULT;
    return S_OK;
  }
  STDMETHODIMP EnumSubCommands(IEnumExplorerCommand** commands) override { return *commands = nullptr, E_NOTIMPL; }

 private:
  std::atomic<ULONG> m_references{1};
};

// A single static object: AddRef and Release return constants and never delete it, which is why
// QueryInterface hands it out without counting.
class CFactory : public IClassFactory {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void** object) override {
    if (iid != IID_IUnknown && iid != IID_IClassFactory) return *object = nullptr, E_NOINTERFACE;
    *object = static_cast<IClassFactory*>(this);
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP CreateInstance(IUnknown* outer, REFIID iid, void** object) override {
    *object = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    auto* command = new CPinCommand();
    // Worked: new gives a count of 1, a successful QueryInterface raises it to 2, and the Release
    // leaves 1, now the caller's. A refused interface goes from 1 to 0 at the Release, so the
    // command is deleted and *object stays null.
    const HRESULT result = command->QueryInterface(iid, object);
    command->Release();
    return result;
  }
  STDMETHODIMP LockServer(BOOL) override { return S_OK; }
};

CFactory g_factory;

}  // namespace

extern "C" __declspec(dllexport) HRESULT __stdcall DllGetClassObject(REFCLSID id, REFIID iid, void** object) {
  // Only kClassId is served; any other id gets a null object and CLASS_E_CLASSNOTAVAILABLE.
  if (!IsEqualCLSID(id, kClassId)) return *object = nullptr, CLASS_E_CLASSNOTAVAILABLE;
  return g_factory.QueryInterface(iid, object);
}

extern "C" __declspec(dllexport) HRESULT __stdcall DllCanUnloadNow() { return g_objects == 0 ? S_OK : S_FALSE; }
