// The process's application user model id, read back from the system after
// the application has set it. Wine keeps none (its Get answers E_NOTIMPL),
// so there the test says so and stops; Windows runs it whole.

#include <windows.h>
#include <shobjidl.h>

#include <gtest/gtest.h>

#include "platform/app_identity.hpp"

namespace tirvon::platform {
namespace {

bool keeps_identity() {
  wchar_t* identity = nullptr;
  const HRESULT read = ::GetCurrentProcessExplicitAppUserModelID(&identity);
  ::CoTaskMemFree(identity);
  return read != E_NOTIMPL;
}

std::wstring current_identity() {
  wchar_t* identity = nullptr;
  if (FAILED(::GetCurrentProcessExplicitAppUserModelID(&identity)) || identity == nullptr) return {};
  std::wstring text = identity;
  ::CoTaskMemFree(identity);
  return text;
}

TEST(ApplicationIdentity, IsTheProcesssExplicitAppUserModelId) {
  set_application_identity("com.erp-tirvonplus.app");
  if (!keeps_identity()) GTEST_SKIP() << "this system keeps no explicit application user model id";
  EXPECT_EQ(current_identity(), L"com.erp-tirvonplus.app");
  // Text that is not UTF-8 changes nothing.
  set_application_identity("\xff");
  EXPECT_EQ(current_identity(), L"com.erp-tirvonplus.app");
}

}  // namespace
}  // namespace tirvon::platform
