// Notifications on Windows: a toast through the Windows Runtime, from our
// own declarations (toast_abi.hpp). It runs on the calling thread, which
// the caller gives it for this alone; every failure, including a system
// without the toast service, ends quietly, since nobody waits for the outcome.

#include <filesystem>
#include <iostream>
#include <string>

#include "platform/win32/com_support.hpp"
#include "platform/win32/toast_abi.hpp"
#include "platform/win32/wide_text.hpp"
#include "platform/win32/win32_backend.hpp"

namespace tirvon::platform::win32 {

namespace {

// Entry points of the Windows Runtime, null until found. The other code calls them without further
// checks, so complete() must have returned true first.
struct RunTime {
  toast::RoInitializeFunction initialize = nullptr;
  toast::RoUninitializeFunction uninitialize = nullptr;
  toast::RoGetActivationFactoryFunction factory = nullptr;
  toast::RoActivateInstanceFunction activate = nullptr;
  toast::WindowsCreateStringFunction create_string = nullptr;
  toast::WindowsDeleteStringFunction delete_string = nullptr;

  [[nodiscard]] bool complete() const {
    return initialize && uninitialize && factory && activate && create_string && delete_string;
  }
};

template <typename Function>
Function find(HMODULE library, const char* name) {
  // An export that is absent gives null, which complete() later reports. The step through void*
  // keeps compilers from warning about a cast between unrelated function types.
  return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(library, name)));
}

// Looked up at run time: systems older than the Windows Runtime have none.
RunTime load_run_time() {
  RunTime run_time;
  // The library stays loaded for the life of the process, because the pointers taken from it are
  // kept in a static.
  HMODULE library = LoadLibraryW(L"combase.dll");
  if (!library) return run_time;
  run_time.initialize = find<toast::RoInitializeFunction>(library, "RoInitialize");
  run_time.uninitialize = find<toast::RoUninitializeFunction>(library, "RoUninitialize");
  run_time.factory = find<toast::RoGetActivationFactoryFunction>(library, "RoGetActivationFactory");
  run_time.activate = find<toast::RoActivateInstanceFunction>(library, "RoActivateInstance");
  run_time.create_string = find<toast::WindowsCreateStringFunction>(library, "WindowsCreateString");
  run_time.delete_string = find<toast::WindowsDeleteStringFunction>(library, "WindowsDeleteString");
  return run_time;
}

// A run-time string that lives for one scope.
class RunTimeString {
 public:
  // Keeps a reference to run_time, which must outlive the string. A failed creation leaves a null
  // handle, but so does empty text, for which null is the regular run-time string.
  RunTimeString(const RunTime& run_time, const std::wstring& text) : run_time_(run_time) {
    if (FAILED(run_time.create_string(text.c_str(), static_cast<UINT32>(text.size()), &handle_))) handle_ = nullptr;
  }
  ~RunTimeString() {
    if (handle_) run_time_.delete_string(handle_);
  }
  // A copy would hold the same handle and delete it a second time.
  RunTimeString(const RunTimeString&) = delete;
  RunTimeString& operator=(const RunTimeString&) = delete;
  [[nodiscard]] toast::HString get() const { return handle_; }

 private:
  const RunTime& run_time_;
  toast::HString handle_ = nullptr;
};

// Builds the toast in the order the runtime needs: an XML document, its content, the notification
// made from it, then a notifier to show it. Any failed step returns early. All interfaces and
// strings are locals, so they are released before notify_impl leaves the apartment.
void show_toast(const RunTime& run_time, const Notification& notification) {
  const RunTimeString document_class(run_time, L"Windows.Data.Xml.Dom.XmlDocument");
  ComPtr<toast::IInspectable> document;
  if (!document_class.get() || FAILED(run_time.activate(document_class.get(), document.put()))) return;
  // Two views of the same document object: one loads the text, the other is what the notification
  // factory accepts.
  const auto document_io = document.query<toast::IXmlDocumentIO>(toast::IID_IXmlDocumentIO);
  const auto xml_document = document.query<toast::IXmlDocument>(toast::IID_IXmlDocument);
  if (!document_io || !xml_document) return;
  const RunTimeString xml(run_time, widen(toast_xml(notification)));
  if (FAILED(document_io->LoadXml(xml.get()))) return;

  const RunTimeString notification_class(run_time, L"Windows.UI.Notifications.ToastNotification");
  ComPtr<toast::IToastNotificationFactory> factory;
  // Unlike the document, which is activated directly, a notification needs its XML at creation, so
  // it comes from the class's factory interface.
  if (FAILED(run_time.factory(notification_class.get(), toast::IID_IToastNotificationFactory,
                              reinterpret_cast<void**>(factory.put())))) {
    return;
  }
  ComPtr<toast::IToastNotification> toast_notification;
  if (FAILED(factory->CreateToastNotification(xml_document.get(), toast_notification.put()))) return;

  const RunTimeString manager_class(run_time, L"Windows.UI.Notifications.ToastNotificationManager");
  ComPtr<toast::IToastNotificationManagerStatics> manager;
  // The manager is used only through its static methods, which are reached through the activation
  // factory too; no manager object is created.
  if (FAILED(run_time.factory(manager_class.get(), toast::IID_IToastNotificationManagerStatics,
                              reinterpret_cast<void**>(manager.put())))) {
    return;
  }
  wchar_t executable[MAX_PATH]{};
  GetModuleFileNameW(nullptr, executable, MAX_PATH);
  ComPtr<toast::IToastNotifier> notifier;
  // The explicit id is used only outside development builds. Without an id, or in a development
  // build, the notifier is created without one and the system goes by the identity of the process.
  if (notification.app_id && !runs_from_development_build(std::filesystem::path(executable))) {
    const RunTimeString app_id(run_time, widen(*notification.app_id));
    if (FAILED(manager->CreateToastNotifierWithId(app_id.get(), notifier.put()))) return;
  } else if (FAILED(manager->CreateToastNotifier(notifier.put()))) {
    return;
  }
  (void)notifier->Show(toast_notification.get());
}

}  // namespace

void Win32Platform::notify_impl(const Notification& notification) {
  static const RunTime run_time = load_run_time();
  if (!run_time.complete()) return;
  const HRESULT initialised = run_time.initialize(toast::ro_init_multithreaded);
  // Another apartment already set up on this thread serves as well.
  if (FAILED(initialised) && initialised != RPC_E_CHANGED_MODE) return;
  Notification shown = notification;
  if (shown.icon) {
    auto source = toast_icon_source(*shown.icon);
    if (source) {
      shown.icon = std::move(*source);
    } else {
      // The toast still shows, with the application's own logo.
      std::cerr << "notification image left out: " << source.error() << std::endl;
      shown.icon.reset();
    }
  }
  show_toast(run_time, shown);
  if (SUCCEEDED(initialised)) run_time.uninitialize();
}

}  // namespace tirvon::platform::win32
