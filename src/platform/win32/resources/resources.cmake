# A Windows program's resources, compiled by windres: icon group 32512
# (generated at build time from assets/icon-256.png in nine sizes), the
# version record and the manifest.
#
#   tirvon_windows_resources(<target> VERSION x.y.z [DESCRIPTION text])
#
# DESCRIPTION is the file description Explorer and Task Manager show; the
# product name by default. The original file name is the target's.
set(_tirvon_resources_dir ${CMAKE_CURRENT_LIST_DIR})
set(TIRVON_COMPANY_NAME "${TIRVON_PRODUCT_NAME}" CACHE STRING "The company the version records of the Windows programs name")
set(TIRVON_LEGAL_COPYRIGHT "Copyright © ${TIRVON_PRODUCT_NAME}" CACHE STRING
  "The copyright notice of the version records of the Windows programs")

function(tirvon_windows_resources target)
  cmake_parse_arguments(ARG "" "VERSION;DESCRIPTION" "" ${ARGN})
  string(REPLACE "." ";" version_parts "${ARG_VERSION}")
  list(GET version_parts 0 major)
  list(GET version_parts 1 minor)
  list(GET version_parts 2 patch)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}-resources)
  set(TIRVON_ICON_FILE ${out}/erp-tirvon.ico)
  set(TIRVON_MANIFEST_FILE ${_tirvon_resources_dir}/erp-tirvon.manifest)
  # The text form is the version as written (1.0.3); the numeric fields
  # hold four numbers (1.0.3.0). The name comes from the project.
  set(TIRVON_VERSION_TEXT "${major}.${minor}.${patch}")
  set(TIRVON_VERSION_COMMAS "${major},${minor},${patch},0")
  set(TIRVON_FILE_DESCRIPTION "${TIRVON_PRODUCT_NAME}")
  if(ARG_DESCRIPTION)
    set(TIRVON_FILE_DESCRIPTION "${ARG_DESCRIPTION}")
  endif()
  get_target_property(output_name ${target} OUTPUT_NAME)
  if(NOT output_name)
    set(output_name ${target})
  endif()
  set(TIRVON_INTERNAL_NAME "${output_name}")
  set(TIRVON_ORIGINAL_FILENAME "${output_name}.exe")

  add_custom_command(
    OUTPUT ${TIRVON_ICON_FILE}
    COMMAND ${Python3_EXECUTABLE} ${_tirvon_resources_dir}/make_ico.py ${PROJECT_SOURCE_DIR}/assets/icon-256.png
            ${TIRVON_ICON_FILE}
    DEPENDS ${PROJECT_SOURCE_DIR}/assets/icon-256.png ${_tirvon_resources_dir}/make_ico.py
            ${PROJECT_SOURCE_DIR}/cmake/png_to_rgba.py
    COMMENT "Building the application icon"
    VERBATIM)
  configure_file(${_tirvon_resources_dir}/erp-tirvon.rc.in ${out}/erp-tirvon.rc @ONLY)
  # windres reads the icon and manifest when it compiles the script.
  set_source_files_properties(${out}/erp-tirvon.rc PROPERTIES
    OBJECT_DEPENDS "${TIRVON_ICON_FILE};${TIRVON_MANIFEST_FILE}")
  target_sources(${target} PRIVATE ${out}/erp-tirvon.rc ${TIRVON_ICON_FILE})
endfunction()
