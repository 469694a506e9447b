# Inter with tabular default figures ("Inter Tabular"), derived at build time
# from Debian's Inter faces and built into velmo_design as Qt resources under
# :/velmo/fonts. Qt 6.4 cannot switch on a font feature, so the digits are
# pointed at their tabular glyphs in the face itself.
set(velmo_inter_dir /usr/share/fonts/opentype/inter)
set(velmo_tabular_weights Regular Medium SemiBold Bold ExtraBold)

# The interpreter that has fontTools (Debian's python3-fonttools), which may
# not be the first python3 on the PATH.
if(NOT VELMO_FONT_PYTHON)
  foreach(candidate /usr/bin/python3 python3)
    find_program(velmo_python_candidate NAMES ${candidate} NO_CACHE)
    if(velmo_python_candidate)
      execute_process(COMMAND ${velmo_python_candidate} -c "import fontTools"
                      RESULT_VARIABLE velmo_fonttools_missing OUTPUT_QUIET ERROR_QUIET)
      if(NOT velmo_fonttools_missing)
        set(VELMO_FONT_PYTHON ${velmo_python_candidate} CACHE FILEPATH "Python with fontTools")
        break()
      endif()
    endif()
    unset(velmo_python_candidate)
  endforeach()
endif()
if(NOT VELMO_FONT_PYTHON)
  message(FATAL_ERROR "Deriving the tabular-figure face needs Python's fontTools: run scripts/setup "
                      "(Debian package python3-fonttools)")
endif()

set(velmo_tabular_script ${CMAKE_CURRENT_SOURCE_DIR}/fonts/tabular_face.py)
set(velmo_tabular_dir ${CMAKE_CURRENT_BINARY_DIR}/fonts)
set(velmo_tabular_faces)
foreach(weight IN LISTS velmo_tabular_weights)
  set(source ${velmo_inter_dir}/Inter-${weight}.otf)
  if(NOT EXISTS ${source})
    message(FATAL_ERROR "${source} is missing: run scripts/setup (Debian package fonts-inter)")
  endif()
  set(face ${velmo_tabular_dir}/InterTabular-${weight}.otf)
  add_custom_command(
    OUTPUT ${face}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${velmo_tabular_dir}
    COMMAND ${VELMO_FONT_PYTHON} ${velmo_tabular_script} ${source} ${face} "Inter Tabular"
    DEPENDS ${source} ${velmo_tabular_script}
    COMMENT "Deriving InterTabular-${weight}.otf"
    VERBATIM)
  list(APPEND velmo_tabular_faces ${face})
endforeach()
set_source_files_properties(${velmo_tabular_faces} PROPERTIES GENERATED TRUE)

qt_add_resources(velmo_design velmo_tabular_faces
  PREFIX /velmo/fonts
  BASE ${velmo_tabular_dir}
  FILES ${velmo_tabular_faces})
