# Broker logo images from the brokers' reply. Built from the cache's source so
# the fuzzer needs the core and Qt only.
velmo_add_fuzzer(broker_logo_fuzz
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/BrokerLogoFuzz.cpp ${PROJECT_SOURCE_DIR}/accounts/BrokerLogoCache.cpp
          ${PROJECT_SOURCE_DIR}/accounts/BrokerLogoCache.h
  LIBS velmo_core Qt6::Gui Qt6::Network)
set_target_properties(broker_logo_fuzz PROPERTIES AUTOMOC ON)
