#pragma once
// The Windows Runtime pieces a toast notification needs, declared here
// from the public API reference: the run time's string and activation
// functions (looked up in combase.dll at run time) and the interfaces of
// the toast manager, notifier, notification factory and XML document, each
// in its vtable order after IInspectable's six slots.

#include <unknwn.h>
#include <windows.h>

#include <cstdint>

namespace tirvon::platform::win32::toast {

using HString = struct HStringHandle*;

struct IInspectable : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetIids(ULONG* count, IID** iids) = 0;   // 3
  virtual HRESULT STDMETHODCALLTYPE GetRuntimeClassName(HString* name) = 0;  // 4
  virtual HRESULT STDMETHODCALLTYPE GetTrustLevel(int* level) = 0;           // 5
};

// Windows.Data.Xml.Dom.IXmlDocument; only passed on, never called.
// {f7f3a506-1e87-42d6-bcfb-b8c809fa5494}
inline constexpr GUID IID_IXmlDocument = {0xf7f3a506, 0x1e87, 0x42d6, {0xbc, 0xfb, 0xb8, 0xc8, 0x09, 0xfa, 0x54, 0x94}};
struct IXmlDocument : public IInspectable {};

// Windows.Data.Xml.Dom.IXmlDocumentIO
// {6cd0e74e-ee65-4489-9ebf-ca43e87ba637}
inline constexpr GUID IID_IXmlDocumentIO = {
    0x6cd0e74e, 0xee65, 0x4489, {0x9e, 0xbf, 0xca, 0x43, 0xe8, 0x7b, 0xa6, 0x37}};
struct IXmlDocumentIO : public IInspectable {
  virtual HRESULT STDMETHODCALLTYPE LoadXml(HString xml) = 0;                                   // 6
  virtual HRESULT STDMETHODCALLTYPE LoadXmlWithSettings(HString xml, IUnknown* settings) = 0;   // 7
  virtual HRESULT STDMETHODCALLTYPE SaveToFileAsync(IUnknown* file, IUnknown** operation) = 0;  // 8
};

// Windows.UI.Notifications.IToastNotification; only passed on.
struct IToastNotification : public IInspectable {};

// Windows.UI.Notifications.IToastNotificationFactory
// {04124b20-82c6-4229-b109-fd9ed4662b53}
inline constexpr GUID IID_IToastNotificationFactory = {
    0x04124b20, 0x82c6, 0x4229, {0xb1, 0x09, 0xfd, 0x9e, 0xd4, 0x66, 0x2b, 0x53}};
struct IToastNotificationFactory : public IInspectable {
  virtual HRESULT STDMETHODCALLTYPE CreateToastNotification(IXmlDocument* content,
                                                            IToastNotification** notification) = 0;  // 6
};

// Windows.UI.Notifications.IToastNotifier
// {75927b93-03f3-41ec-91d3-6e5bac1b38e7}
struct IToastNotifier : public IInspectable {
  virtual HRESULT STDMETHODCALLTYPE Show(IToastNotification* notification) = 0;  // 6
};

// Windows.UI.Notifications.IToastNotificationManagerStatics
// {50ac103f-d235-4598-bbef-98fe4d1a3ad4}
inline constexpr GUID IID_IToastNotificationManagerStatics = {
    0x50ac103f, 0xd235, 0x4598, {0xbb, 0xef, 0x98, 0xfe, 0x4d, 0x1a, 0x3a, 0xd4}};
struct IToastNotificationManagerStatics : public IInspectable {
  virtual HRESULT STDMETHODCALLTYPE CreateToastNotifier(IToastNotifier** notifier) = 0;  // 6
  virtual HRESULT STDMETHODCALLTYPE CreateToastNotifierWithId(HString application_id,
                                                              IToastNotifier** notifier) = 0;  // 7
  virtual HRESULT STDMETHODCALLTYPE GetTemplateContent(int type, IXmlDocument** content) = 0;  // 8
};

// RO_INIT_MULTITHREADED
inline constexpr int ro_init_multithreaded = 1;

using RoInitializeFunction = HRESULT(WINAPI*)(int type);
using RoUninitializeFunction = void(WINAPI*)();
using RoGetActivationFactoryFunction = HRESULT(WINAPI*)(HString class_id, REFIID iid, void** factory);
using RoActivateInstanceFunction = HRESULT(WINAPI*)(HString class_id, IInspectable** instance);
using WindowsCreateStringFunction = HRESULT(WINAPI*)(const wchar_t* text, UINT32 length, HString* string);
using WindowsDeleteStringFunction = HRESULT(WINAPI*)(HString string);

}  // namespace tirvon::platform::win32::toast
