# Cross-build for 64-bit Windows with Debian's mingw-w64 (posix threads).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TIRVON_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TIRVON_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TIRVON_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${TIRVON_MINGW_TRIPLE}-windres)

# The prefix is the one scripts/build-windows-deps fills: the same
# TIRVON_WINDOWS_DEPS_PREFIX override (cache variable or environment), else
# build/windows-deps/prefix of this checkout.
if(NOT TIRVON_WINDOWS_DEPS_PREFIX AND DEFINED ENV{TIRVON_WINDOWS_DEPS_PREFIX})
  set(TIRVON_WINDOWS_DEPS_PREFIX "$ENV{TIRVON_WINDOWS_DEPS_PREFIX}")
endif()
if(NOT TIRVON_WINDOWS_DEPS_PREFIX)
  get_filename_component(_tirvon_src "${CMAKE_CURRENT_LIST_DIR}/../.." ABSOLUTE)
  set(TIRVON_WINDOWS_DEPS_PREFIX "${_tirvon_src}/build/windows-deps/prefix")
endif()
# try_compile projects read this file again; they must see the same prefix.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TIRVON_WINDOWS_DEPS_PREFIX)

# Libraries come from the cross-built prefix (and mingw's own tree) only,
# never from the Linux host.
set(CMAKE_FIND_ROOT_PATH "${TIRVON_WINDOWS_DEPS_PREFIX};/usr/${TIRVON_MINGW_TRIPLE}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(ENV{PKG_CONFIG_LIBDIR} "${TIRVON_WINDOWS_DEPS_PREFIX}/lib/pkgconfig:${TIRVON_WINDOWS_DEPS_PREFIX}/share/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

# Tests of the Windows build run under Wine (see scripts/wine-run).
get_filename_component(_tirvon_root "${CMAKE_CURRENT_LIST_DIR}/../.." ABSOLUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR "${_tirvon_root}/scripts/wine-run")

# One self-contained executable per program: no runtime DLLs to ship next to it.
#
# --allow-multiple-definition: in C++23 GCC 12's <typeinfo> defines
# std::type_info::operator== inline, while the static libstdc++ of mingw
# (a target without weak symbols) also carries an out-of-line copy in the
# same object as the type_info destructor. Any program that compares
# typeid values (std::make_shared does) then fails to link with "multiple
# definition of std::type_info::operator==". Both copies compare the same
# way, so the linker may keep either. Genuine duplicate definitions in our
# own code still fail the Linux build.
#
# -B: the driver links through lld/collect2 beside this file, which hands the
# link to lld (see there).
find_program(TIRVON_LLD ld.lld REQUIRED)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-B${CMAKE_CURRENT_LIST_DIR}/lld/ -static -static-libgcc -static-libstdc++ -Wl,--allow-multiple-definition")
