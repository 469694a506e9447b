# The bot records of every bot reply and the configure sheet's schema reply.
velmo_add_fuzzer(bot_records_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/BotRecordsFuzz.cpp LIBS velmo_bots_ui)
# The bot event stream, through the line parser into the store.
velmo_add_fuzzer(bot_stream_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/BotStreamFuzz.cpp LIBS velmo_bots)
