# The C interface opens downloaded bundles and takes input values as JSON text.
velmo_add_fuzzer(chart_open_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/ChartOpenFuzz.cpp LIBS vesk_capi)
# The calculation and the reply it builds, over bars of any count and any arrays left out,
# within the bundle's limits.
velmo_add_fuzzer(chart_calculate_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/ChartCalculateFuzz.cpp ${CMAKE_CURRENT_LIST_DIR}/RunWatch.cpp
                 LIBS vesk_capi vesk_vm bundle_writer)
list(APPEND VELMO_FUZZ_UNCOVERED ${CMAKE_CURRENT_LIST_DIR}/ChartCalculateFuzz.cpp)
