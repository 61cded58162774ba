#pragma once
// The shell's taskbar list, declared here from its public reference: the
// class and the version 3 interface whose progress calls the progress
// window makes, in vtable order after IUnknown's three slots. Only the
// slots up to the last one called are declared.

#include <unknwn.h>
#include <windows.h>

namespace tirvon::platform::win32::taskbar {

// CLSID_TaskbarList {56fdf344-fd6d-11d0-958a-006097c9a090}
inline constexpr GUID CLSID_TaskbarList = {
    0x56fdf344, 0xfd6d, 0x11d0, {0x95, 0x8a, 0x00, 0x60, 0x97, 0xc9, 0xa0, 0x90}};

// ITaskbarList3 {ea1afb91-9e28-4b86-90e9-9e9f8a5eefaf}
inline constexpr GUID IID_ITaskbarList3 = {
    0xea1afb91, 0x9e28, 0x4b86, {0x90, 0xe9, 0x9e, 0x9f, 0x8a, 0x5e, 0xef, 0xaf}};

// The button's progress states (TBPFLAG).
enum class ProgressState : int {
  None = 0x0,
  Indeterminate = 0x1,
  Normal = 0x2,
  Error = 0x4,
};

struct ITaskbarList3 : public IUnknown {
  // ITaskbarList
  virtual HRESULT STDMETHODCALLTYPE HrInit() = 0;                   // 3
  virtual HRESULT STDMETHODCALLTYPE AddTab(HWND window) = 0;        // 4
  virtual HRESULT STDMETHODCALLTYPE DeleteTab(HWND window) = 0;     // 5
  virtual HRESULT STDMETHODCALLTYPE ActivateTab(HWND window) = 0;   // 6
  virtual HRESULT STDMETHODCALLTYPE SetActiveAlt(HWND window) = 0;  // 7
  // ITaskbarList2
  virtual HRESULT STDMETHODCALLTYPE MarkFullscreenWindow(HWND window, BOOL fullscreen) = 0;  // 8
  // ITaskbarList3
  virtual HRESULT STDMETHODCALLTYPE SetProgressValue(HWND window, ULONGLONG completed, ULONGLONG total) = 0;  // 9
  virtual HRESULT STDMETHODCALLTYPE SetProgressState(HWND window, ProgressState state) = 0;                   // 10
};

}  // namespace tirvon::platform::win32::taskbar
