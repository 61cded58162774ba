# A folder only its owner may enter: the web engine's profile on Linux. On
# Windows the profile lies in the user's local application-data folder and
# inherits its access list, which admits the user, the system and the
# administrators alone, so nothing is added there.
if(NOT TIRVON_PLATFORM_BACKEND STREQUAL "win32")
  target_sources(tirvon_os PRIVATE posix/private_folder.cpp)
endif()
