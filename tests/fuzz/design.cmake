# The SVG readers of the design module: path data and glyph markup. Built from
# their sources so the fuzzer needs Qt Gui only.
velmo_add_fuzzer(svg_path_fuzz
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/SvgPathFuzz.cpp
          ${PROJECT_SOURCE_DIR}/design/SVGParser.cpp
          ${PROJECT_SOURCE_DIR}/design/SVGNumber.cpp
          ${PROJECT_SOURCE_DIR}/design/SVGPath.cpp
          ${PROJECT_SOURCE_DIR}/design/SVG.cpp
          ${PROJECT_SOURCE_DIR}/design/RoundedRect.cpp
  LIBS Qt6::Gui)
target_include_directories(svg_path_fuzz PRIVATE ${PROJECT_SOURCE_DIR})
