# Broker logo images from the brokers' reply.
velmo_add_fuzzer(broker_logo_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/BrokerLogoFuzz.cpp LIBS velmo_accounts)
