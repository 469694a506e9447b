# The platform's outside input as the transport layer reads it: event-stream
# lines and reply envelopes under both reply mappings.
velmo_add_fuzzer(stream_line_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/StreamLineFuzz.cpp LIBS velmo_core)
velmo_add_fuzzer(envelope_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/EnvelopeFuzz.cpp LIBS velmo_core)
# The candle reply's streaming reader, checked against the tree decoder.
velmo_add_fuzzer(candle_reply_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/CandleReplyFuzz.cpp LIBS velmo_core)
# The typed-number reader behind every number field.
velmo_add_fuzzer(typed_number_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/TypedNumberFuzz.cpp LIBS velmo_core)
# The register of requests in doubt kept in the state folder between runs.
velmo_add_fuzzer(doubt_file_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/DoubtFileFuzz.cpp LIBS velmo_core)
