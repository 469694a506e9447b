# The C interface opens downloaded bundles and takes input values as JSON text.
velmo_add_fuzzer(chart_open_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/ChartOpenFuzz.cpp LIBS vesk_capi)
# The calculation and the reply it builds, over bars of any count and any arrays left out.
velmo_add_fuzzer(chart_calculate_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/ChartCalculateFuzz.cpp LIBS vesk_capi)
