#pragma once
// Small COM helpers: an owning interface pointer, and a handler object
// whose Invoke forwards to a C++ callable. Main thread only, like every
// COM object of the single-threaded apartment they live in.

#include <windows.h>
#include <objbase.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <utility>

namespace tirvon::platform::win32 {

template <typename Interface>
class ComPtr {
 public:
  ComPtr() = default;
  ComPtr(const ComPtr& other) : pointer_(other.pointer_) {
    if (pointer_) pointer_->AddRef();
  }
  ComPtr(ComPtr&& other) noexcept : pointer_(std::exchange(other.pointer_, nullptr)) {}
  ComPtr& operator=(ComPtr other) noexcept {
    std::swap(pointer_, other.pointer_);
    return *this;
  }
  ~ComPtr() { reset(); }

  // Takes a reference the caller already owns (an out parameter's).
  [[nodiscard]] static ComPtr adopt(Interface* pointer) {
    ComPtr owned;
    owned.pointer_ = pointer;
    return owned;
  }

  void reset() {
    if (pointer_) std::exchange(pointer_, nullptr)->Release();
  }
  // For out parameters: releases what is held first.
  [[nodiscard]] Interface** put() {
    reset();
    return &pointer_;
  }
  [[nodiscard]] Interface* get() const { return pointer_; }
  Interface* operator->() const { return pointer_; }
  explicit operator bool() const { return pointer_ != nullptr; }

  // The same object through an interface it derives from, with a
  // reference of its own.
  template <typename Base>
  [[nodiscard]] ComPtr<Base> as() const {
    if (pointer_) pointer_->AddRef();
    return ComPtr<Base>::adopt(pointer_);
  }

  template <typename Other>
  [[nodiscard]] ComPtr<Other> query(const GUID& iid) const {
    ComPtr<Other> result;
    if (pointer_) pointer_->QueryInterface(iid, reinterpret_cast<void**>(result.put()));
    return result;
  }

 private:
  Interface* pointer_ = nullptr;
};

// A reference-counted COM object implementing a handler interface whose
// only method is Invoke with the given signature; the call goes to a
// std::function. Made with a reference count of 1 that the maker owns.
template <typename Interface, typename Signature>
class Handler;

template <typename Interface, typename... Arguments>
class Handler<Interface, HRESULT(Arguments...)> final : public Interface {
 public:
  using Callback = std::function<HRESULT(Arguments...)>;

  Handler(const GUID& iid, Callback callback) : iid_(iid), callback_(std::move(callback)) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, iid_)) {
      *object = static_cast<Interface*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE Invoke(Arguments... arguments) override {
    return callback_ ? callback_(arguments...) : S_OK;
  }

  // Drops the callback (and what it captured) while the run time may
  // still hold a reference to the handler.
  void disarm() { callback_ = nullptr; }

 private:
  const GUID iid_;
  Callback callback_;
  std::atomic<ULONG> references_{1};
};

template <typename Interface, typename Signature>
[[nodiscard]] ComPtr<Handler<Interface, Signature>> make_handler(
    const GUID& iid, typename Handler<Interface, Signature>::Callback callback) {
  return ComPtr<Handler<Interface, Signature>>::adopt(new Handler<Interface, Signature>(iid, std::move(callback)));
}

// Takes a CoTaskMemAlloc'ed text that the callee handed over.
[[nodiscard]] inline std::wstring take_co_text(LPWSTR text) {
  std::wstring taken = text ? std::wstring(text) : std::wstring();
  if (text) CoTaskMemFree(text);
  return taken;
}

// A CoTaskMemAlloc'ed copy, for texts that COM callers free.
[[nodiscard]] inline LPWSTR co_text_copy(const std::wstring& text) {
  const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  auto* copy = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
  if (copy) std::memcpy(copy, text.c_str(), bytes);
  return copy;
}

}  // namespace tirvon::platform::win32
