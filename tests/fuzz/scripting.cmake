# The indicators' stored chart state and per-bundle settings.
velmo_add_fuzzer(vesk_state_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/VeskStateFuzz.cpp LIBS velmo_scripting)
