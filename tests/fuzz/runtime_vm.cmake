# The interpreter runs downloaded bytecode: every instruction, operand and host call of a
# mutated program must end in a value or a runtime error, within the run's limits.
velmo_add_fuzzer(interpreter_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/InterpreterFuzz.cpp ${CMAKE_CURRENT_LIST_DIR}/RunWatch.cpp
                 LIBS vesk_vm vesk_format bundle_writer)
list(APPEND VELMO_FUZZ_UNCOVERED ${CMAKE_CURRENT_LIST_DIR}/InterpreterFuzz.cpp)
