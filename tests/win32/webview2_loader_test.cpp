// Our WebView2 loader and options object, against a stand-in for the run
// time's DLL (fake_engine.cpp) and against Wine's registry, which records
// no installed run time.

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "platform/win32/webview2_loader.hpp"

namespace {

using namespace tirvon::platform::win32;
using namespace tirvon::platform::win32::webview2;

std::wstring executable_folder() {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring folder(path);
  return folder.substr(0, folder.find_last_of(L"\\/"));
}

class Loader : public ::testing::Test {
 protected:
  void SetUp() override { SetEnvironmentVariableW(L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", nullptr); }
  void TearDown() override { SetEnvironmentVariableW(L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", nullptr); }

  HRESULT create(const std::wstring& folder, ICoreWebView2EnvironmentOptions* options) {
    auto handler = make_handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
                                HRESULT(HRESULT, ICoreWebView2Environment*)>(
        IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
        [this](HRESULT result, ICoreWebView2Environment* environment) {
          ++completions;
          completed_with = result;
          got_environment = environment != nullptr;
          return S_OK;
        });
    return create_environment_with_options(folder, L"C:\\profile\\com.erp-tirvonplus.app", options, handler.get());
  }

  int completions = 0;
  HRESULT completed_with = S_OK;
  bool got_environment = false;
};

TEST_F(Loader, WithoutAnyRuntimeFailsWithFileNotFoundAndCallsNoHandler) {
  auto options = create_environment_options();
  EXPECT_FALSE(find_runtime(L"").has_value());
  EXPECT_EQ(create(L"", options.get()), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(completions, 0);
}

TEST_F(Loader, AFixedFolderWithoutTheEngineIsNotReplacedByAnythingElse) {
  SetEnvironmentVariableW(L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", L"C:\\no\\such\\runtime");
  auto options = create_environment_options();
  EXPECT_EQ(create(L"", options.get()), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(completions, 0);
}

TEST_F(Loader, CallsTheEngineInTheFolderNamedByTheEnvironmentWithTheOptions) {
  const std::wstring folder = executable_folder() + L"\\fake-webview2";
  SetEnvironmentVariableW(L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", folder.c_str());
  const auto found = find_runtime(L"");
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->engine_dll, folder + L"\\EBWebView\\x64\\EmbeddedBrowserWebView.dll");

  auto options = create_environment_options();
  options->put_Language(L"de-DE");
  options->put_AdditionalBrowserArguments(L"--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection");
  EXPECT_EQ(create(L"", options.get()), S_OK);

  // The engine's verdict reaches the handler, once.
  EXPECT_EQ(completions, 1);
  EXPECT_EQ(completed_with, E_ACCESSDENIED);
  EXPECT_FALSE(got_environment);
  const HMODULE engine = GetModuleHandleW(found->engine_dll.c_str());
  ASSERT_NE(engine, nullptr);
  using Recorded = const wchar_t* (*)();
  const auto recorded = reinterpret_cast<Recorded>(reinterpret_cast<void*>(GetProcAddress(engine, "recorded_call")));
  ASSERT_NE(recorded, nullptr);
  // A fixed-version folder is run time type 1.
  EXPECT_STREQ(recorded(),
               L"1|1|C:\\profile\\com.erp-tirvonplus.app|de-DE|"
               L"--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection");
}

TEST(EnvironmentOptions, OffersOnlyTheFirstOptionsInterface) {
  auto options = create_environment_options();
  void* object = nullptr;
  EXPECT_EQ(options->QueryInterface(IID_ICoreWebView2EnvironmentOptions, &object), S_OK);
  static_cast<IUnknown*>(object)->Release();
  const GUID later = {0xff85c98a, 0x1ba7, 0x4a6b, {0x90, 0xc8, 0x2b, 0x75, 0x2c, 0x89, 0xe9, 0xe2}};
  EXPECT_EQ(options->QueryInterface(later, &object), E_NOINTERFACE);
  EXPECT_EQ(object, nullptr);

  LPWSTR version = nullptr;
  ASSERT_EQ(options->get_TargetCompatibleBrowserVersion(&version), S_OK);
  EXPECT_FALSE(take_co_text(version).empty());
  LPWSTR language = nullptr;
  ASSERT_EQ(options->get_Language(&language), S_OK);
  EXPECT_TRUE(take_co_text(language).empty());
}

}  // namespace
