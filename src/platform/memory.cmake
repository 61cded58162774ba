# Reserved address space with pages committed on demand (the package
# buffer of the update download).
if(TIRVON_PLATFORM_BACKEND STREQUAL "win32")
  target_sources(tirvon_os PRIVATE win32/memory_win32.cpp)
else()
  target_sources(tirvon_os PRIVATE posix/memory_posix.cpp)
endif()
