# A secret typed at the terminal (the release tool's signing password).
if(TIRVON_PLATFORM_BACKEND STREQUAL "win32")
  target_sources(tirvon_os PRIVATE win32/terminal_win32.cpp)
else()
  target_sources(tirvon_os PRIVATE posix/terminal_posix.cpp)
endif()
