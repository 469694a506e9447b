# The chart's stored settings and drawings, read back at every launch.
velmo_add_fuzzer(chart_settings_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/ChartSettingsFuzz.cpp LIBS velmo_chart_model)
