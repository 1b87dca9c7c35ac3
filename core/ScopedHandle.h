// Move-only owners for Win32 handles. One template serves every handle kind; the traits say what
// "no handle" is and how one is released.
#pragma once

#include <windows.h>

#include <utility>

// Owns one value of Traits::Type and hands it to Traits::Close when the owner is destroyed or
// reset, unless the value equals Traits::Invalid(), which stands for holding nothing.
template <class Traits>
class CScopedObject {
 public:
  using Type = typename Traits::Type;

  CScopedObject() = default;
  // Takes over value as it is; passing Traits::Invalid() gives an empty owner, and nothing is
  // checked or duplicated.
  explicit CScopedObject(Type value) : m_value(value) {}
  ~CScopedObject() { Reset(); }

  CScopedObject(const CScopedObject&) = delete;
  CScopedObject& operator=(const CScopedObject&) = delete;
  // The source is left holding Traits::Invalid(), so only one of the two owners ever closes the
  // value.
  CScopedObject(CScopedObject&& other) noexcept : m_value(other.Take()) {}
  CScopedObject& operator=(CScopedObject&& other) noexcept {
    if (this != &other) Reset(other.Take());
    return *this;
  }

  Type Get() const { return m_value; }
  bool IsValid() const { return m_value != Traits::Invalid(); }
  explicit operator bool() const { return IsValid(); }

  // Gives up ownership without releasing.
  [[nodiscard]] Type Take() { return std::exchange(m_value, Traits::Invalid()); }

  void Reset(Type value = Traits::Invalid()) {
    // The new value is stored before the old one is closed, so the owner never holds a value that
    // Close has already been given.
    Type old = std::exchange(m_value, value);
    if (old != Traits::Invalid()) Traits::Close(old);
  }

  // For APIs that fill a handle through an out-parameter; releases what was held first.
  Type* Receive() {
    // What was held is released before the pointer goes out, so an API that overwrites the slot
    // cannot leak the earlier handle.
    Reset();
    return &m_value;
  }

 private:
  Type m_value = Traits::Invalid();
};

// For handles whose failure value is null (events, processes, threads, mutexes); a handle that
// fails as INVALID_HANDLE_VALUE would count as valid here and reach CloseHandle.
struct HandleTraits {
  using Type = HANDLE;
  static Type Invalid() { return nullptr; }
  static void Close(Type h) { ::CloseHandle(h); }
};

struct FileHandleTraits {
  using Type = HANDLE;
  // CreateFile reports failure as INVALID_HANDLE_VALUE rather than null, so file handles need
  // these traits.
  static Type Invalid() { return INVALID_HANDLE_VALUE; }
  static void Close(Type h) { ::CloseHandle(h); }
};

struct FindHandleTraits {
  using Type = HANDLE;
  static Type Invalid() { return INVALID_HANDLE_VALUE; }
  // Search handles from FindFirstFile must be closed with FindClose, not CloseHandle.
  static void Close(Type h) { ::FindClose(h); }
};

struct ServiceHandleTraits {
  using Type = SC_HANDLE;
  static Type Invalid() { return nullptr; }
  static void Close(Type h) { ::CloseServiceHandle(h); }
};

struct RegKeyTraits {
  using Type = HKEY;
  static Type Invalid() { return nullptr; }
  static void Close(Type h) { ::RegCloseKey(h); }
};

struct ModuleTraits {
  using Type = HMODULE;
  static Type Invalid() { return nullptr; }
  static void Close(Type h) { ::FreeLibrary(h); }
};

struct CertStoreTraits {
  using Type = HCERTSTORE;
  static Type Invalid() { return nullptr; }
  // With flags 0 the store is not forced shut: certificate contexts still drawn from it stay
  // usable until they are freed themselves.
  static void Close(Type h) { ::CertCloseStore(h, 0); }
};

struct CertContextTraits {
  using Type = PCCERT_CONTEXT;
  static Type Invalid() { return nullptr; }
  static void Close(Type h) { ::CertFreeCertificateContext(h); }
};

struct CertChainTraits {
  using Type = PCCERT_CHAIN_CONTEXT;
  static Type Invalid() { return nullptr; }
  static void Close(Type h) { ::CertFreeCertificateChain(h); }
};

// Memory the system hands out with LocalAlloc (security descriptors, SID texts).
struct LocalMemoryTraits {
  using Type = HLOCAL;
  static Type Invalid() { return nullptr; }
  static void Close(Type h) { ::LocalFree(h); }
};

// One traits template per GDI handle type keeps bitmaps, fonts, brushes and regions as distinct
// owner types, though all are deleted with DeleteObject.
template <class T>
struct GdiObjectTraits {
  using Type = T;
  static Type Invalid() { return nullptr; }
  static void Close(Type h) { ::DeleteObject(h); }
};

using CScopedHandle = CScopedObject<HandleTraits>;
using CScopedFile = CScopedObject<FileHandleTraits>;
using CScopedFind = CScopedObject<FindHandleTraits>;
using CScopedRegKey = CScopedObject<RegKeyTraits>;
using CScopedServiceHandle = CScopedObject<ServiceHandleTraits>;
using CScopedModule = CScopedObject<ModuleTraits>;
using CScopedCertStore = CScopedObject<CertStoreTraits>;
using CScopedCertContext = CScopedObject<CertContextTraits>;
using CScopedCertChain = CScopedObject<CertChainTraits>;
using CScopedLocal = CScopedObject<LocalMemoryTraits>;
using CScopedBitmap = CScopedObject<GdiObjectTraits<HBITMAP>>;
using CScopedFont = CScopedObject<GdiObjectTraits<HFONT>>;
using CScopedBrush = CScopedObject<GdiObjectTraits<HBRUSH>>;
using CScopedRegion = CScopedObject<GdiObjectTraits<HRGN>>;

// COM pointer owner: releases on destruction, never AddRefs what it is given.
template <class T>
class CScopedComPtr {
 public:
  CScopedComPtr() = default;
  // The reference p carries becomes this owner's; a caller that goes on using p after this owner
  // releases it must have added a reference of its own.
  explicit CScopedComPtr(T* p) : m_p(p) {}
  ~CScopedComPtr() { Reset(); }
  CScopedComPtr(const CScopedComPtr&) = delete;
  CScopedComPtr& operator=(const CScopedComPtr&) = delete;
  CScopedComPtr(CScopedComPtr&& o) noexcept : m_p(std::exchange(o.m_p, nullptr)) {}
  CScopedComPtr& operator=(CScopedComPtr&& o) noexcept {
    if (this != &o) Reset(std::exchange(o.m_p, nullptr));
    return *this;
  }
  T* Get() const { return m_p; }
  T* operator->() const { return m_p; }
  explicit operator bool() const { return m_p != nullptr; }
  void Reset(T* p = nullptr) {
    T* old = std::exchange(m_p, p);
    if (old) old->Release();
  }
  // For calls that fill a T** out-parameter; the earlier pointer is released first so that it does
  // not leak.
  T** Receive() {
    Reset();
    return &m_p;
  }
  // For calls that fill a void** out-parameter (QueryInterface, CoCreateInstance).
  void** ReceiveVoid() { return reinterpret_cast<void**>(Receive()); }

 private:
  T* m_p = nullptr;
};

// COM for the current thread, for as long as the object lives.
class CComInitializer {
 public:
  // S_FALSE (COM already set up on this thread) also counts as success and is balanced by
  // CoUninitialize; a failure such as a clashing apartment model is not.
  explicit CComInitializer(DWORD model = COINIT_APARTMENTTHREADED) : m_hr(::CoInitializeEx(nullptr, model)) {}
  ~CComInitializer() {
    if (SUCCEEDED(m_hr)) ::CoUninitialize();
  }
  CComInitializer(const CComInitializer&) = delete;
  CComInitializer& operator=(const CComInitializer&) = delete;
  bool Succeeded() const { return SUCCEEDED(m_hr); }
  HRESULT Result() const { return m_hr; }

 private:
  HRESULT m_hr;
};

// A recursive lock (a Windows critical section is re-entrant on its owning thread).
class CCriticalSection {
 public:
  // Not copyable: a CRITICAL_SECTION must stay at the address it was initialised at.
  CCriticalSection() { ::InitializeCriticalSection(&m_cs); }
  ~CCriticalSection() { ::DeleteCriticalSection(&m_cs); }
  CCriticalSection(const CCriticalSection&) = delete;
  CCriticalSection& operator=(const CCriticalSection&) = delete;
  void Enter() { ::EnterCriticalSection(&m_cs); }
  void Leave() { ::LeaveCriticalSection(&m_cs); }

 private:
  CRITICAL_SECTION m_cs;
};

// Enters the section for the life of the object, so every way out of the scope leaves it; the
// section must outlive the lock.
class CAutoLock {
 public:
  explicit CAutoLock(CCriticalSection& cs) : m_cs(cs) { m_cs.Enter(); }
  ~CAutoLock() { m_cs.Leave(); }
  CAutoLock(const CAutoLock&) = delete;
  CAutoLock& operator=(const CAutoLock&) = delete;

 private:
  CCriticalSection& m_cs;
};
