# The C interface opens downloaded bundles and takes input values as JSON text.
velmo_add_fuzzer(chart_open_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/ChartOpenFuzz.cpp LIBS vesk_capi)
