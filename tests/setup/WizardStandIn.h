// A stand-in for the wizard window in tests: a hidden window whose procedure hands the dispatch
// wake-ups to g_mainWnd, and a view that records what the window was asked to do (all on the
// window's thread, which is the test's thread).
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "setup/MainWnd.h"

namespace setup_test {

class CRecordingView : public IWizardView {
 public:
  void RestartProgressTimer(int periodMs) override { Record(L"timer " + std::to_wstring(periodMs)); }
  void StopProgressTimer() override { Record(L"stop"); }
  bool ShowErrorBox(const std::wstring& text, bool offerRetry) override {
    Record(L"box " + text);
    errors.push_back(text);
    retryOffered.push_back(offerRetry);
    return offerRetry && answerRetry && answerRetry();
  }
  void EndSetup() override {
    Record(L"end");
    ended = true;
  }

  // Forgets everything recorded so far.
  void Reset() { *this = CRecordingView(); }

  // When the call was first recorded, as a file time (comparable with process times); 0 if never.
  uint64_t TimeOf(const std::wstring& call) const {
    for (size_t i = 0; i < calls.size(); ++i) {
      if (calls[i] == call) return times[i];
    }
    return 0;
  }

  std::vector<std::wstring> calls;
  std::vector<std::wstring> errors;
  // Per error box: whether it offered the retry.
  std::vector<bool> retryOffered;
  // The user's answer to a box that offers the retry: true presses it. Null: never.
  std::function<bool()> answerRetry;
  std::vector<DWORD> threads;
  std::vector<uint64_t> times;
  bool ended = false;

 private:
  void Record(const std::wstring& call) {
    calls.push_back(call);
    threads.push_back(::GetCurrentThreadId());
    FILETIME now;
    ::GetSystemTimeAsFileTime(&now);
    times.push_back((static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime);
  }
};

class CStandInWindow {
 public:
  CStandInWindow() {
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = &Procedure;
    windowClass.hInstance = ::GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"TovikSetupTestsWizard";
    ::RegisterClassW(&windowClass);
    m_window = ::CreateWindowExW(0, windowClass.lpszClassName, L"", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                                 windowClass.hInstance, nullptr);
  }
  ~CStandInWindow() { ::DestroyWindow(m_window); }
  CStandInWindow(const CStandInWindow&) = delete;
  CStandInWindow& operator=(const CStandInWindow&) = delete;
  HWND Get() const { return m_window; }

 private:
  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (g_mainWnd && g_mainWnd->GetHWND() == window && g_mainWnd->HandleDispatchMessage(message)) return 0;
    return ::DefWindowProcW(window, message, wParam, lParam);
  }
  HWND m_window = nullptr;
};

}  // namespace setup_test
