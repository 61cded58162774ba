# Temporary folder, child processes, installer start and process end.
if(TIRVON_PLATFORM_BACKEND STREQUAL "win32")
  target_sources(tirvon_platform PRIVATE win32/process_win32.cpp)
  # ShellExecuteW, and COM for the shell on the calling thread.
  target_link_libraries(tirvon_platform PUBLIC shell32 ole32)
else()
  target_sources(tirvon_platform PRIVATE gtk/process_posix.cpp)
endif()
target_sources(tirvon_platform_fake PRIVATE fake/process_fake.cpp)
