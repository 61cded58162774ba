# One running copy per profile folder, where copies of the web engine do not
# share a profile (WebKitGTK). The lock and socket need no windowing, so the
# mechanism sits with the other OS services and is tested on its own.
if(NOT TIRVON_PLATFORM_BACKEND STREQUAL "win32")
  target_sources(tirvon_os PRIVATE posix/single_instance_posix.cpp)
endif()
