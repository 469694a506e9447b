# The account-state records decode every reply of the platform.
velmo_add_fuzzer(records_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/RecordsFuzz.cpp LIBS velmo_core)
