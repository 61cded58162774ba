# Temporary folder, child processes, installer start and process end.
if(TIRVON_PLATFORM_BACKEND STREQUAL "win32")
  # wide_text.cpp: the UTF-8/UTF-16 conversions, shared with the windowing
  # backend, which links this library.
  target_sources(tirvon_os PRIVATE win32/held_bootstrapper.cpp win32/process_win32.cpp win32/ui_language_win32.cpp
                                   win32/wide_text.cpp)
  # ShellExecuteW/ShellExecuteExW and the known folders, COM for the shell on
  # the calling thread, the registry and the token.
  target_link_libraries(tirvon_os PUBLIC shell32 ole32 advapi32)
else()
  target_sources(tirvon_os PRIVATE posix/process_posix.cpp posix/ui_language_posix.cpp)
endif()
target_sources(tirvon_platform_fake PRIVATE fake/process_fake.cpp)

# The application's identity for the taskbar and the notifications, set at
# the start of main (the installers give their shortcuts the same one).
if(TIRVON_PLATFORM_BACKEND STREQUAL "win32")
  target_sources(tirvon_os PRIVATE win32/win32_app_identity.cpp)
else()
  target_sources(tirvon_os PRIVATE posix/app_identity_posix.cpp)
endif()

# Whose signature a downloaded WebView2 bootstrapper must carry; portable.
# A test build also accepts the signer its tests sign stand-ins as.
target_sources(tirvon_os PRIVATE bootstrapper_signer.cpp)
if(TIRVON_TEST_BUILD)
  set_source_files_properties(bootstrapper_signer.cpp PROPERTIES
    COMPILE_DEFINITIONS "TIRVON_TEST_BOOTSTRAPPER_SIGNER=\"Tirvon test bootstrapper signer\"")
endif()
