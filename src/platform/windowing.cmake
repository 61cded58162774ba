# Event loop, windows, web views, known folders, DPI and colour mode.
#
# `tirvon_platform_api` holds the interfaces and their shared, OS-free part;
# the window and app layers build on it alone, so they link against the
# real backend (`tirvon_platform`) or the fake one (`tirvon_platform_fake`).
add_library(tirvon_platform_api STATIC
  debug_quote.cpp
  event_loop.cpp
  geometry.cpp
  main_thread.cpp
  native_window.cpp
  platform.cpp
  platform_error.cpp
  web_view.cpp
  xdg_data_home.cpp
)
target_link_libraries(tirvon_platform_api PUBLIC tirvon_core)
target_link_libraries(tirvon_platform PUBLIC tirvon_platform_api)
target_link_libraries(tirvon_platform_fake PUBLIC tirvon_platform_api)

target_sources(tirvon_platform_fake PRIVATE
  fake/fake_event_loop.cpp
  fake/fake_native_window.cpp
  fake/fake_platform.cpp
  fake/fake_web_view.cpp
)

if(TIRVON_PLATFORM_BACKEND STREQUAL "gtk")
  target_sources(tirvon_platform PRIVATE
    gtk/gtk_event_loop.cpp
    gtk/gtk_native_window.cpp
    gtk/gtk_platform.cpp
    gtk/gtk_web_view.cpp
  )
  target_link_libraries(tirvon_platform PUBLIC tirvon::gtk tirvon::webkit)
else()
  # Until the Win32 + WebView2 backend lands, every start fails with a clear fatal error.
  target_sources(tirvon_platform PRIVATE win32/unbuilt_platform.cpp)
endif()
