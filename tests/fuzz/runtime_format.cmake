# The bundle reader and the JSON parser read untrusted bytes: a downloaded bundle and the
# texts inside it.
velmo_add_fuzzer(bundle_read_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/BundleReadFuzz.cpp LIBS vesk_format)
velmo_add_fuzzer(json_parse_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/JsonParseFuzz.cpp LIBS vesk_json)
