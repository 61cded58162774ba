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
  message_bound.cpp
  native_window.cpp
  notification.cpp
  platform.cpp
  platform_error.cpp
  progress_model.cpp
  profile_folder.cpp
  site_permissions.cpp
  web_view.cpp
  webview2_search.cpp
  xdg_data_home.cpp
)
target_link_libraries(tirvon_platform_api PUBLIC tirvon_core)
target_link_libraries(tirvon_platform PUBLIC tirvon_platform_api)
target_link_libraries(tirvon_platform_fake PUBLIC tirvon_platform_api)

target_sources(tirvon_platform_fake PRIVATE
  fake/fake_event_loop.cpp
  fake/fake_native_window.cpp
  fake/fake_platform.cpp
  fake/fake_progress_window.cpp
  fake/fake_web_view.cpp
)

if(TIRVON_PLATFORM_BACKEND STREQUAL "gtk")
  target_sources(tirvon_platform PRIVATE
    gtk/gtk_ask_dialog.cpp
    gtk/gtk_channel.cpp
    gtk/gtk_downloads.cpp
    gtk/gtk_event_loop.cpp
    gtk/gtk_fatal_dialog.cpp
    gtk/gtk_frame_notices.cpp
    gtk/gtk_load_problems.cpp
    gtk/gtk_native_window.cpp
    gtk/gtk_notification.cpp
    gtk/gtk_page_features.cpp
    gtk/gtk_page_loads.cpp
    gtk/gtk_platform.cpp
    gtk/gtk_popup_window.cpp
    gtk/gtk_progress_window.cpp
    gtk/gtk_script_dialogs.cpp
    gtk/gtk_shell_open.cpp
    gtk/gtk_site_permissions.cpp
    gtk/gtk_web_view.cpp
  )
  target_link_libraries(tirvon_platform PUBLIC tirvon::gtk tirvon::webkit)
else()
  # Win32 windows and the WebView2 engine, through our own COM declarations
  # and loader (webview2_abi.hpp, webview2_loader.cpp): no SDK is needed.
  target_sources(tirvon_platform PRIVATE
    win32/dpi.cpp
    win32/win32_ask_dialog.cpp
    win32/webview2_loader.cpp
    win32/webview2_start.cpp
    win32/webview2_web_view.cpp
    win32/webview2_navigation.cpp
    win32/webview2_keys.cpp
    win32/win32_event_loop.cpp
    win32/win32_fatal_dialog.cpp
    win32/win32_native_window.cpp
    win32/win32_platform.cpp
    win32/win32_progress_window.cpp
    win32/win32_runtime_setup.cpp
    win32/win32_taskbar_progress.cpp
    win32/win32_shell_open.cpp
    win32/win32_toast.cpp
    win32/win32_window_appearance.cpp
    win32/win32_window_state.cpp
  )
  target_link_libraries(tirvon_platform PUBLIC user32 gdi32 advapi32 ole32 shell32 shlwapi comctl32 uxtheme dwmapi)
endif()
