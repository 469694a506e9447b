# Build helpers shared by every module.

# Adds each listed folder that holds a CMakeLists.txt.
macro(velmo_add_modules)
  foreach(_dir ${ARGN})
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${_dir}/CMakeLists.txt)
      add_subdirectory(${_dir})
    endif()
  endforeach()
endmacro()

# Adds every direct subfolder that holds a CMakeLists.txt, in name order.
macro(velmo_add_subfolders)
  file(GLOB _children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT _children)
  foreach(_child ${_children})
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${_child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${_child}/CMakeLists.txt)
      add_subdirectory(${_child})
    endif()
  endforeach()
endmacro()

# Unity builds: a target compiles its sources in batches of up to 16 files per
# translation unit, so the Qt, QCoro, gtest and JSON headers that dominate a
# file's compile are parsed once per batch. Batches are cut in file-name order
# and shift as files are added, so any two files of a target may meet. Within a
# target, therefore:
# - no two files may define the same file-local name (anonymous namespace,
#   static, file-scope constant or type): name such helpers after the file
#   (kTicketCardPadding, sheetRender), or share one in a header;
# - a file-scope `using namespace` or macro also reaches the files after it,
#   and a file may find Qt's `slots`/`signals`/`emit` macros already defined;
# - every file still includes what it uses.
# A clash shows as a redefinition or ambiguity error naming both files.
# The runtime (runtime/, tests/runtime/) opts out: without Qt its files parse
# little, and its test files share helper names. Fuzz targets keep one file per
# unit: some compile a module's sources again with options of their own. The
# fuzz preset batches the modules like every other build; scripts/fuzz builds
# only the fuzz targets and what they link (velmo_fuzzers).
# VELMO_UNITY_BUILD=OFF builds one file per unit everywhere (to tell a clash
# from a fault, or for per-file compile commands).
#
# GCC treats every file but the unit's own as a header, so in a unity unit its
# subobject-linkage warning (meant for types in headers) fires on every
# file-local type a class or coroutine frame holds: it is off for unity
# targets only.
option(VELMO_UNITY_BUILD "Compile targets in unity batches" ON)
if(VELMO_UNITY_BUILD)
  set(CMAKE_UNITY_BUILD ON)
  set(CMAKE_UNITY_BUILD_BATCH_SIZE 16)
  add_compile_options($<$<AND:$<CXX_COMPILER_ID:GNU>,$<BOOL:$<TARGET_PROPERTY:UNITY_BUILD>>>:-Wno-subobject-linkage>)
endif()

# velmo_add_test_suite(<name> [QT] [LAUNCHER <command>] SOURCES ... LIBS ...)
# One executable per module; ctest sees each GoogleTest case, run through the
# launcher when one is given. A folder that sets VELMO_SUITE_GROUP makes
# <group>_tests build its suites. QT suites get a
# QApplication on the offscreen platform, zero-length animations and a private
# config folder (see tests/support/TestMain.cpp). Test code is built for
# compile time, not run time: optimised builds compile it at -O0, while
# production code keeps -O3, so -Werror still sees it as the release compiler does.
function(velmo_add_test_suite name)
  cmake_parse_arguments(ARG "QT" "LAUNCHER" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  if(ARG_LAUNCHER)
    # The test listing and every case run through it (set before discovery, which reads it).
    set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "${ARG_LAUNCHER}")
  endif()
  target_compile_options(${name} PRIVATE $<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-O0>)
  if(ARG_QT)
    target_link_libraries(${name} PRIVATE velmo_test_main ${ARG_LIBS})
  else()
    target_link_libraries(${name} PRIVATE GTest::gtest_main GTest::gmock ${ARG_LIBS})
  endif()
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  # Each case is labelled with its suite, so one suite can be run alone (-L).
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT ${VELMO_TEST_TIMEOUT} LABELS ${name} ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  if(VELMO_SUITE_GROUP)
    add_dependencies(${VELMO_SUITE_GROUP}_tests ${name})
  endif()
endfunction()

# velmo_add_fuzzer(<name> SOURCES ... LIBS ...): a libFuzzer target (fuzz preset only).
function(velmo_add_fuzzer name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES UNITY_BUILD OFF)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  add_dependencies(velmo_fuzzers ${name})
endfunction()

# velmo_write_module_links(<file>): writes each library of the source tree as
# "<folder>: <folders of the in-tree libraries it links directly>", one line
# per library, for the module_edges test. Call after every module is added.
function(velmo_write_module_links file)
  set(_folders "${PROJECT_SOURCE_DIR}")
  set(_libraries "")
  while(_folders)
    list(POP_FRONT _folders _folder)
    get_property(_children DIRECTORY ${_folder} PROPERTY SUBDIRECTORIES)
    list(APPEND _folders ${_children})
    get_property(_targets DIRECTORY ${_folder} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(_target ${_targets})
      get_target_property(_type ${_target} TYPE)
      if(_type MATCHES "^(STATIC|SHARED|OBJECT|INTERFACE)_LIBRARY$")
        list(APPEND _libraries ${_target})
      endif()
    endforeach()
  endwhile()
  set(_text "")
  foreach(_target ${_libraries})
    get_target_property(_dir ${_target} SOURCE_DIR)
    file(RELATIVE_PATH _dir ${PROJECT_SOURCE_DIR} ${_dir})
    get_target_property(_links ${_target} LINK_LIBRARIES)
    set(_linked "")
    foreach(_link ${_links})
      # Generator expressions wrapping a target name ($<LINK_LIBRARY:WHOLE_ARCHIVE,x>).
      string(REGEX REPLACE "^\\$<[A-Z_]+:([A-Z_]+,)?([^>]+)>$" "\\2" _link "${_link}")
      if(TARGET ${_link})
        get_target_property(_imported ${_link} IMPORTED)
        if(NOT _imported)
          get_target_property(_link_dir ${_link} SOURCE_DIR)
          file(RELATIVE_PATH _link_dir ${PROJECT_SOURCE_DIR} ${_link_dir})
          list(APPEND _linked ${_link_dir})
        endif()
      endif()
    endforeach()
    list(JOIN _linked " " _linked)
    string(APPEND _text "${_dir}: ${_linked}\n")
  endforeach()
  file(WRITE ${file} "${_text}")
endfunction()

