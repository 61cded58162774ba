// Our WebView2 loader and options object, against a stand-in for the run
// time's DLL (fake_engine.cpp) and against Wine's registry, which records
// no installed run time.

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/win32/webview2_loader.hpp"

namespace {

using namespace tirvon::platform::win32;
using namespace tirvon::platform::win32::webview2;

// Cuts the program's path before its last separator: "C:\t\tests.exe" gives "C:\t", without a
// trailing backslash, which is why callers add "\\" themselves.
std::wstring executable_folder() {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring folder(path);
  return folder.substr(0, folder.find_last_of(L"\\/"));
}

// Cleared before and after each Loader test. A variable that a new test sets has to be listed here
// too, or its value would carry over into the next test in the same process.
constexpr const wchar_t* variables[] = {L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", L"WEBVIEW2_USER_DATA_FOLDER",
                                        L"WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS",
                                        L"WEBVIEW2_RELEASE_CHANNEL_PREFERENCE", L"WEBVIEW2_CHANNEL_SEARCH_KIND"};

// The keys the tests write, all the current user's: the updater's record of
// each channel and the loader's policies.
const std::vector<std::wstring>& written_keys() {
  // Built on the first call and kept for the rest of the run, so the returned reference stays
  // valid.
  static const std::vector<std::wstring> keys = [] {
    std::vector<std::wstring> list;
    for (const auto channel : tirvon::platform::webview2_search::channels_most_stable_first) {
      const auto code = tirvon::platform::webview2_search::product_code(channel);
      // The code is widened character by character, which is correct for plain ASCII text.
      list.push_back(L"Software\\Microsoft\\EdgeUpdate\\Clients\\" + std::wstring(code.begin(), code.end()));
    }
    // Deleting this key as a tree also removes the BrowserExecutableFolder key beneath it, where
    // the policy test writes.
    list.push_back(L"Software\\Policies\\Microsoft\\Edge\\WebView2");
    return list;
  }();
  return keys;
}

// Passing nullptr removes a variable instead of leaving it empty. The result of RegDeleteTreeW is
// ignored because a key that does not exist is the normal case.
void clear_system() {
  for (const auto* variable : variables) SetEnvironmentVariableW(variable, nullptr);
  for (const auto& key : written_keys()) RegDeleteTreeW(HKEY_CURRENT_USER, key.c_str());
}

// Returns void because ASSERT_EQ needs that. A failed assertion leaves this function only; the
// calling test goes on with the failure recorded.
void set_registry_text(const std::wstring& key, const wchar_t* name, const std::wstring& value) {
  HKEY handle = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &handle, nullptr),
            ERROR_SUCCESS);
  // The size of a REG_SZ value is in bytes and includes the terminating null: "120.0.2210.91" has
  // 13 characters, so (13 + 1) * 2 = 28 bytes.
  RegSetValueExW(handle, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                 static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(handle);
}

// The system is cleared on both sides of a test: before, so that remains of an aborted run cannot
// matter, and after, so that nothing is left for other programs of the same user.
class Loader : public ::testing::Test {
 protected:
  void SetUp() override { clear_system(); }
  void TearDown() override { clear_system(); }

  // Two results have to be kept apart: the return value is the loader's own, while completed_with
  // is what the handler was told. The lambda writes to the fixture through `this`, so the handler
  // must not be called after the test has ended.
  HRESULT create(const std::wstring& folder, ICoreWebView2EnvironmentOptions* options) {
    auto handler = make_handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
                                HRESULT(HRESULT, ICoreWebView2Environment*)>(
        IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
        [this](HRESULT result, ICoreWebView2Environment* environment) {
          ++completions;
          completed_with = result;
          // Just the presence of the environment is noted; the pointer is not kept, as no
          // reference is taken on it.
          got_environment = environment != nullptr;
          return S_OK;
        });
    return create_environment_with_options(folder, L"C:\\profile\\com.erp-tirvonplus.app", options, handler.get());
  }

  int completions = 0;
  // Starts as S_OK, so a failure code found here can only have come through the handler.
  HRESULT completed_with = S_OK;
  bool got_environment = false;
};

// The failure is reported by the return value alone. A caller that waits for the handler after
// such a result would wait forever.
TEST_F(Loader, WithoutAnyRuntimeFailsWithFileNotFoundAndCallsNoHandler) {
  auto options = create_environment_options();
  EXPECT_FALSE(find_runtime(L"").has_value());
  EXPECT_EQ(create(L"", options.get()), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(completions, 0);
}

// A named folder that holds no engine gives the same error code as having no run time at all, and
// again no completion.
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
  // The caller names the root of a fixed version; the loader adds the EBWebView\x64 part and the
  // DLL's name.
  EXPECT_EQ(found->engine_dll, folder + L"\\EBWebView\\x64\\EmbeddedBrowserWebView.dll");

  // The options are filled in before the call, since the engine reads them during it.
  auto options = create_environment_options();
  options->put_Language(L"de-DE");
  options->put_AdditionalBrowserArguments(L"--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection");
  EXPECT_EQ(create(L"", options.get()), S_OK);

  // The engine's verdict reaches the handler, once.
  EXPECT_EQ(completions, 1);
  // The call itself returned S_OK, because the engine was found and started; its refusal arrives
  // separately, through the handler.
  EXPECT_EQ(completed_with, E_ACCESSDENIED);
  EXPECT_FALSE(got_environment);
  // GetModuleHandleW finds a DLL that is already loaded and never loads one, so a handle here
  // proves that the loader loaded this very path and has not unloaded it.
  const HMODULE engine = GetModuleHandleW(found->engine_dll.c_str());
  ASSERT_NE(engine, nullptr);
  using Recorded = const wchar_t* (*)();
  // The detour through void* avoids the warning some compilers give for a direct cast between
  // unrelated function pointer types.
  const auto recorded = reinterpret_cast<Recorded>(reinterpret_cast<void*>(GetProcAddress(engine, "recorded_call")));
  ASSERT_NE(recorded, nullptr);
  // A fixed-version folder is run time type 1.
  EXPECT_STREQ(recorded(),
               L"1|1|C:\\profile\\com.erp-tirvonplus.app|de-DE|"
               L"--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection");
}

// Gives a readable text instead of null when the engine or its export is absent, so the caller can
// build a std::wstring from the result and a failed comparison shows the reason.
const wchar_t* recorded_call_of(const std::wstring& engine_dll) {
  const HMODULE engine = GetModuleHandleW(engine_dll.c_str());
  if (!engine) return L"(not loaded)";
  using Recorded = const wchar_t* (*)();
  const auto recorded = reinterpret_cast<Recorded>(reinterpret_cast<void*>(GetProcAddress(engine, "recorded_call")));
  return recorded ? recorded() : L"(no record)";
}

// Each variable the loader's documentation names, one at a time.
TEST_F(Loader, TakesTheUserDataFolderAndAddedArgumentsOfTheEnvironment) {
  const std::wstring folder = executable_folder() + L"\\fake-webview2";
  SetEnvironmentVariableW(L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", folder.c_str());
  const std::wstring own = L"--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection";
  // A null `variable` marks the case that runs without an override.
  struct Case {
    const wchar_t* variable;
    const wchar_t* value;
    std::wstring recorded;
  };
  // The last three fields are user data folder, language and arguments; no language is set here,
  // hence the two adjacent bars. The folder variable replaces the path passed to create(), whereas
  // the arguments variable is appended to the program's own after a space.
  const std::vector<Case> cases = {
      {nullptr, nullptr, L"1|1|C:\\profile\\com.erp-tirvonplus.app||" + own},
      {L"WEBVIEW2_USER_DATA_FOLDER", L"D:\\shared\\profile", L"1|1|D:\\shared\\profile||" + own},
      {L"WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS", L"--lang=pt-BR",
       L"1|1|C:\\profile\\com.erp-tirvonplus.app||" + own + L" --lang=pt-BR"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.variable ? c.variable : L"none");
    if (c.variable) SetEnvironmentVariableW(c.variable, c.value);
    // Fresh options for each case, so that arguments added in one case cannot show up in the next.
    auto options = create_environment_options();
    options->put_AdditionalBrowserArguments(own.c_str());
    EXPECT_EQ(create(L"", options.get()), S_OK);
    EXPECT_EQ(std::wstring(recorded_call_of(folder + L"\\EBWebView\\x64\\EmbeddedBrowserWebView.dll")), c.recorded);
    // Takes the override away again, so the next case differs from the first by its own variable
    // alone.
    if (c.variable) SetEnvironmentVariableW(c.variable, nullptr);
  }
}

// The run time a folder of the test's own holds, recorded for the current
// user as the updater records a channel: <root>\<version>\EBWebView\x64.
class InstalledChannels : public Loader {
 protected:
  // Builds the folder, copies the fake engine into it and records it in the registry, then returns
  // the DLL path that find_runtime should report. The files stay on disk after the test; clearing
  // the registry is what makes the channel disappear for the next one.
  std::wstring install(tirvon::platform::webview2_search::Channel channel, const std::wstring& version) {
    const auto code = tirvon::platform::webview2_search::product_code(channel);
    const std::wstring name(code.begin(), code.end());
    const std::filesystem::path root = std::filesystem::path(executable_folder()) / L"channels" / name;
    const auto engine_folder = root / version / L"EBWebView" / L"x64";
    std::filesystem::create_directories(engine_folder);
    const auto source = std::filesystem::path(executable_folder()) / L"fake-webview2" / L"EBWebView" / L"x64" /
                        L"EmbeddedBrowserWebView.dll";
    // FALSE lets the copy overwrite one left by an earlier run. EXPECT_TRUE is used because
    // ASSERT_TRUE cannot be used in a function that returns a value.
    EXPECT_TRUE(CopyFileW(source.c_str(), (engine_folder / L"EmbeddedBrowserWebView.dll").c_str(), FALSE));
    const std::wstring key = L"Software\\Microsoft\\EdgeUpdate\\Clients\\" + name;
    set_registry_text(key, L"pv", version);
    // The location is the folder above the version, and the loader joins it with "pv": <root> and
    // "122.0.2365.8" lead to <root>\122.0.2365.8\EBWebView\x64.
    set_registry_text(key, L"location", root.wstring());
    return (engine_folder / L"EmbeddedBrowserWebView.dll").wstring();
  }
};

TEST_F(InstalledChannels, TheRunTimeFirstAPreviewChannelWhenItIsAloneAndTheReverseWhenPreferred) {
  using tirvon::platform::webview2_search::Channel;
  const std::wstring beta = install(Channel::Beta, L"122.0.2365.8");
  auto found = find_runtime(L"");
  ASSERT_TRUE(found.has_value()) << "only Beta installed";
  EXPECT_EQ(found->engine_dll, beta);

  // Beta stays installed and has the higher version, 122 against 120, so finding the run time here
  // shows that the channel's rank decides and not the version.
  const std::wstring runtime = install(Channel::Runtime, L"120.0.2210.91");
  found = find_runtime(L"");
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->engine_dll, runtime);

  // Either variable set to 1 reverses the search on its own; clearing it at the end of the pass
  // keeps the second from being helped by the first.
  for (const wchar_t* variable : {L"WEBVIEW2_RELEASE_CHANNEL_PREFERENCE", L"WEBVIEW2_CHANNEL_SEARCH_KIND"}) {
    SCOPED_TRACE(variable);
    SetEnvironmentVariableW(variable, L"1");
    found = find_runtime(L"");
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->engine_dll, beta);
    SetEnvironmentVariableW(variable, nullptr);
  }
}

TEST_F(InstalledChannels, ARunTimeOlderThanTheOldestAcceptedIsNotUsed) {
  using tirvon::platform::webview2_search::Channel;
  // The DLL and both registry values are in place, so the version is the one thing that can rule
  // this run time out.
  install(Channel::Runtime, L"85.0.564.40");
  EXPECT_FALSE(find_runtime(L"").has_value());
  auto options = create_environment_options();
  EXPECT_EQ(create(L"", options.get()), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(completions, 0);
}

// The policies: for this program by its file name, or for every program.
TEST_F(Loader, TakesTheBrowserFolderOfAPolicy) {
  const std::wstring folder = executable_folder() + L"\\fake-webview2";
  // Under this key the value's name is the program and its data is the folder.
  const std::wstring key = L"Software\\Policies\\Microsoft\\Edge\\WebView2\\BrowserExecutableFolder";
  // The first name has to equal the file name of this test program, so renaming the executable
  // means changing it here as well.
  for (const wchar_t* program : {L"webview2_loader_tests.exe", L"*"}) {
    SCOPED_TRACE(program);
    // Removes the policy of the previous pass; otherwise "*" would be tested with the program's
    // own entry still present.
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Policies\\Microsoft\\Edge\\WebView2");
    set_registry_text(key, program, folder);
    const auto found = find_runtime(L"");
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->engine_dll, folder + L"\\EBWebView\\x64\\EmbeddedBrowserWebView.dll");
  }
}

TEST_F(Loader, AFolderRelativeToTheProgramAndNeverABrowsersOwnInstallation) {
  // A relative folder is resolved against the program's own folder, not the current directory, as
  // the expected path below shows.
  SetEnvironmentVariableW(L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", L"fake-webview2");
  const auto found = find_runtime(L"");
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->engine_dll, executable_folder() + L"\\fake-webview2\\EBWebView\\x64\\EmbeddedBrowserWebView.dll");

  // A folder under Edge\Application is refused for what it is: the code is ERROR_NOT_SUPPORTED,
  // distinct from the ERROR_FILE_NOT_FOUND of a folder without an engine.
  SetEnvironmentVariableW(L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER",
                          L"C:\\Program Files (x86)\\Microsoft\\Edge\\Application\\120.0.2210.91");
  auto options = create_environment_options();
  EXPECT_EQ(create(L"", options.get()), HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED));
  EXPECT_EQ(completions, 0);
}

TEST(EnvironmentOptions, OffersOnlyTheFirstOptionsInterface) {
  auto options = create_environment_options();
  void* object = nullptr;
  EXPECT_EQ(options->QueryInterface(IID_ICoreWebView2EnvironmentOptions, &object), S_OK);
  // Balances the reference that a successful QueryInterface adds.
  static_cast<IUnknown*>(object)->Release();
  const GUID later = {0xff85c98a, 0x1ba7, 0x4a6b, {0x90, 0xc8, 0x2b, 0x75, 0x2c, 0x89, 0xe9, 0xe2}};
  EXPECT_EQ(options->QueryInterface(later, &object), E_NOINTERFACE);
  // COM requires a failed QueryInterface to set the result to null. `object` still held the
  // earlier pointer, so this shows that the call really wrote to it.
  EXPECT_EQ(object, nullptr);

  LPWSTR version = nullptr;
  ASSERT_EQ(options->get_TargetCompatibleBrowserVersion(&version), S_OK);
  // Options that nobody has filled in still name a target browser version, while the language
  // stays empty.
  EXPECT_FALSE(take_co_text(version).empty());
  LPWSTR language = nullptr;
  ASSERT_EQ(options->get_Language(&language), S_OK);
  EXPECT_TRUE(take_co_text(language).empty());
}

}  // namespace
